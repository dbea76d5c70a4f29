/*
 * Checks the parsing of system status texts and the readings taken from the running machine. The
 * parsers are given fixed texts, so their results are exact; the live readings are held only to
 * ranges that fit any load.
 */
#include "platform/system_stats.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace quillane {
namespace {

// A line without nodev starts with a tab, which must not end up in the name.
TEST(SystemStats, PhysicalTypesAreThoseWithoutNodev) {
    const std::string text = "nodev\tsysfs\nnodev\ttmpfs\n\text4\nnodev\tproc\n\tvfat\n\tfuseblk\nnodev\tfuse\n";
    EXPECT_EQ(physical_file_system_types(text), (std::vector<std::string>{"ext4", "vfat", "fuseblk"}));
}

// Idle and iowait are not busy: 100 + 50 = 150 of 1000 before, 130 + 60 = 190 of 1100 after. The 7
// in guest is left out of the total, and the cpu0 line is ignored. Two equal readings give 0
// instead of a division by zero.
TEST(SystemStats, CpuBusyShareOverTwoReadings) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    const CpuTimes before = parse_cpu_times("cpu  100 0 50 800 50 0 0 0 0 0\ncpu0 1 2 3 4\n");
    const CpuTimes after = parse_cpu_times("cpu  130 0 60 850 60 0 0 0 7 0\ncpu0 1 2 3 4\n");
    EXPECT_EQ(before.busy, 150u);
    EXPECT_EQ(before.total, 1000u);
    EXPECT_DOUBLE_EQ(busy_percent(before, after), 40.0);  // 40 busy of 100
    EXPECT_DOUBLE_EQ(busy_percent(after, after), 0.0);
    EXPECT_THROW(parse_cpu_times("intr 1 2 3\n"), std::system_error);
}

// The used share is (1000 - 366) / 1000 = 63.4 %. MemFree plays no part, and a text without
// MemAvailable throws.
TEST(SystemStats, MemoryShareFromTotalAndAvailable) {
    EXPECT_DOUBLE_EQ(memory_percent_of("MemTotal:       1000 kB\nMemFree:  10 kB\nMemAvailable:    366 kB\n"), 63.4);
    EXPECT_DOUBLE_EQ(memory_percent_of("MemTotal: 800 kB\nMemAvailable: 704 kB\n"), 12.0);
    EXPECT_THROW(memory_percent_of("MemTotal: 800 kB\n"), std::system_error);
}

// The inputs lie on either side of 85.05, so no case depends on how a tie is rounded.
TEST(SystemStats, RoundsToOneDecimal) {
    EXPECT_DOUBLE_EQ(round_to_tenth(85.04), 85.0);
    EXPECT_DOUBLE_EQ(round_to_tenth(85.06), 85.1);
    EXPECT_DOUBLE_EQ(round_to_tenth(12.0), 12.0);
}

TEST(SystemStats, ThisMachine) {
    const std::vector<std::string> mounts = physical_mount_points();
    ASSERT_FALSE(mounts.empty());  // the root file system at least
    EXPECT_NE(std::find(mounts.begin(), mounts.end(), "/"), mounts.end());
    const Usage root = usage_of("/");
    EXPECT_GT(root.total, 0u);
    EXPECT_LE(root.used, root.total);
    EXPECT_GE(root.percent, 0.0);
    EXPECT_LE(root.percent, 100.0);
    const double memory = memory_percent();
    EXPECT_GT(memory, 0.0);
    EXPECT_LE(memory, 100.0);
    const double cpu = cpu_percent_over(std::chrono::milliseconds(100));
    EXPECT_GE(cpu, 0.0);
    EXPECT_LE(cpu, 100.0);
}

TEST(SystemStats, UsageOfMissingFolderCarriesNotFound) {
    try {
        usage_of("/no/such/mount/point");
        // Without this, a call that returned normally would let the test pass.
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

}  // namespace
}  // namespace quillane
