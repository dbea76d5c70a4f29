/*
 * Checks the text of a disk table row and the making of absolute paths. Both functions get their
 * input as arguments, so the expected values do not depend on the disks or the current folder of
 * the machine.
 */
#include "tools/system_info.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

constexpr std::uint64_t kTiB = 1ULL << 40;
constexpr std::uint64_t kGiB = 1ULL << 30;

// The total picks one unit for the three sizes, and TB needs more than 2^40 bytes. The percentage
// is printed as given, not worked out again: 85 of 100 GB with percent 85.1 still shows 85.1 and
// turns red.
TEST(SystemInfo, DiskRowUnitsAndColours) {
    const struct {
        const char* name;
        Usage usage;
        std::vector<std::string> row;
    } cases[] = {
        {"exactly 2^40 stays in GB", {kTiB, kTiB / 2, kTiB / 2, 50.0},
         {"/", "1024.00 GB", "512.00 GB", "512.00 GB", "[bold green]50.0%[/bold green]"}},
        {"one byte more is TB for all three", {kTiB + 1, kTiB / 4, kTiB / 2, 33.3},
         {"/", "1.00 TB", "0.25 TB", "0.50 TB", "[bold green]33.3%[/bold green]"}},
        {"85.0 is green", {100 * kGiB, 85 * kGiB, 15 * kGiB, 85.0},
         {"/", "100.00 GB", "85.00 GB", "15.00 GB", "[bold green]85.0%[/bold green]"}},
        {"85.1 is red", {100 * kGiB, 85 * kGiB, 14 * kGiB, 85.1},
         {"/", "100.00 GB", "85.00 GB", "14.00 GB", "[bold red]85.1%[/bold red]"}},
        {"two decimals to the nearest hundredth, no grouping", {500107862016, 0, 500107862016, 0.0},
         {"/", "465.76 GB", "0.00 GB", "465.76 GB", "[bold green]0.0%[/bold green]"}},
    };
    for (const auto& c : cases) EXPECT_EQ(disk_row("/", c.usage), c.row) << c.name;
}

// The row carries markup such as [bold green], so a bracket in a folder name gets a backslash to
// be shown as text.
TEST(SystemInfo, DiskRowEscapesTheMountPoint) {
    EXPECT_EQ(disk_row("/media/[usb]", {kGiB, 0, kGiB, 0.0})[0], "/media/\\[usb]");
}

// An empty path means the base folder, and going up past the root stays at "/".
TEST(SystemInfo, AbsoluteNormalisedPaths) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {".", "/home/ana"},          {"", "/home/ana"},           {"docs", "/home/ana/docs"},
        {"./docs/../music", "/home/ana/music"}, {"docs//notes/", "/home/ana/docs/notes"},
        {"../../..", "/"},           {"/etc/./x/..", "/etc"},   {"//srv///data", "/srv/data"},
    };
    for (const auto& c : cases) EXPECT_EQ(absolute_normalised(c.path, "/home/ana"), c.expected) << c.path;
}

}  // namespace
}  // namespace quillane
