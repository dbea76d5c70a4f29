/*
 * Measures disk, CPU and memory use from statvfs and the text files under /proc. The functions
 * that read /proc pass its text to parsers taking a plain string, so parsing and arithmetic can
 * run on sample text. CPU counters are cumulative, so a load figure needs two samples with a wait
 * between them, while memory and disk use come from a single reading.
 */
#include "platform/system_stats.h"

#include <mntent.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/interrupt.h"

namespace quillane {
namespace {

std::string read_proc_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    // Streams need not set errno on failure, so a zero is replaced by a plausible code; error code
    // 0 would mean success.
    if (!file) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw std::system_error(errno ? errno : EIO, std::generic_category(), path);
    return text;
}

struct MountTableCloser {
    void operator()(FILE* table) const { endmntent(table); }
};

// The number after "Key:" in /proc/meminfo (kB), or nothing.
std::optional<std::uint64_t> meminfo_value(const std::string& text, std::string_view key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The colon must come straight after the key, so a longer name that merely starts with the
        // key does not match.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ':') {
            std::istringstream value(line.substr(key.size() + 1));
            std::uint64_t number = 0;
            if (value >> number) return number;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

double round_to_tenth(double value) { return std::round(value * 10.0) / 10.0; }

std::vector<std::string> physical_file_system_types(const std::string& proc_filesystems) {
    std::vector<std::string> types;
    std::istringstream lines(proc_filesystems);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        // "nodev proc" fills both fields and is skipped; a line holding just "ext4" leaves the
        // second empty and is kept.
        if (!first.empty() && second.empty()) types.push_back(first);  // "nodev" would be the first of two
    }
    return types;
}

std::vector<std::string> physical_mount_points() {
    const std::vector<std::string> types = physical_file_system_types(read_proc_file("/proc/filesystems"));
    std::unique_ptr<FILE, MountTableCloser> table(setmntent("/proc/self/mounts", "r"));
    if (!table) throw std::system_error(errno, std::generic_category(), "/proc/self/mounts");
    std::vector<std::string> mount_points;
    mntent entry{};
    char strings[4096];
    while (getmntent_r(table.get(), &entry, strings, sizeof strings)) {
        if (std::find(types.begin(), types.end(), entry.mnt_type) != types.end()) {
            // The entry's strings live in the `strings` buffer, which the next getmntent_r call
            // overwrites, so the path is copied here.
            mount_points.emplace_back(entry.mnt_dir);
        }
    }
    return mount_points;
}

Usage usage_of(const std::string& mount_point) {
    struct statvfs stats {};
    if (statvfs(mount_point.c_str(), &stats) != 0) throw std::system_error(errno, std::generic_category());
    // statvfs counts blocks in f_frsize units; f_bsize stands in only when that is zero.
    const std::uint64_t unit = stats.f_frsize ? stats.f_frsize : stats.f_bsize;
    Usage usage;
    usage.total = std::uint64_t{stats.f_blocks} * unit;
    usage.free = std::uint64_t{stats.f_bavail} * unit;
    usage.used = (std::uint64_t{stats.f_blocks} - std::uint64_t{stats.f_bfree}) * unit;
    // Blocks reserved for root count neither as used nor as free, as df shows them.
    const double in_reach = static_cast<double>(usage.used) + static_cast<double>(usage.free);
    // With 100 blocks, 20 free and 15 of those available to ordinary users, used is 80 and the
    // result is 80 / 95, or 84.2. A file system without blocks gives 0 instead of dividing by
    // zero.
    usage.percent = in_reach > 0 ? round_to_tenth(static_cast<double>(usage.used) / in_reach * 100.0) : 0.0;
    return usage;
}

CpuTimes parse_cpu_times(const std::string& proc_stat) {
    std::istringstream lines(proc_stat);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // The exact match takes the sum over all processors and passes over lines such as "cpu0".
        if (name != "cpu") continue;
        std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        fields >> user >> nice >> system >> idle;
        // The first four counters are required; leaving the loop here leads to the throw below.
        if (!fields) break;
        fields >> iowait >> irq >> softirq >> steal;  // absent on old kernels: zero
        CpuTimes times;
        // Guest time, listed after steal, is already part of user and nice, so adding it would
        // count it twice.
        times.busy = user + nice + system + irq + softirq + steal;
        times.total = times.busy + idle + iowait;
        return times;
    }
    throw std::system_error(EINVAL, std::generic_category(), "/proc/stat has no cpu line");
}

double busy_percent(const CpuTimes& before, const CpuTimes& after) {
    // Also keeps the unsigned subtraction below from wrapping when the counters stand still or go
    // back.
    if (after.total <= before.total) return 0.0;
    const double busy = after.busy >= before.busy ? static_cast<double>(after.busy - before.busy) : 0.0;
    const double total = static_cast<double>(after.total - before.total);
    // Busy going from 100 to 130 while the total goes from 1000 to 1200 gives 30 / 200, or 15.0.
    return round_to_tenth(std::min(100.0, busy / total * 100.0));
}

double cpu_percent_over(std::chrono::milliseconds interval) {
    const CpuTimes before = parse_cpu_times(read_proc_file("/proc/stat"));
    sleep_interruptibly(interval);
    const CpuTimes after = parse_cpu_times(read_proc_file("/proc/stat"));
    return busy_percent(before, after);
}

double memory_percent_of(const std::string& proc_meminfo) {
    const auto total = meminfo_value(proc_meminfo, "MemTotal");
    const auto available = meminfo_value(proc_meminfo, "MemAvailable");
    if (!total || !available || *total == 0) {
        throw std::system_error(EINVAL, std::generic_category(), "/proc/meminfo lacks MemTotal or MemAvailable");
    }
    // The values are unsigned, so available memory at or above the total must give 0, not a
    // wrapped difference. A total of 16000 with 4000 available gives 75.0.
    const double in_use = *available < *total ? static_cast<double>(*total - *available) : 0.0;
    return round_to_tenth(in_use / static_cast<double>(*total) * 100.0);
}

double memory_percent() { return memory_percent_of(read_proc_file("/proc/meminfo")); }

}  // namespace quillane
