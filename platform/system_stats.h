// platform/system_stats.h: what the disk and load commands need of the operating system.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quillane {

struct Usage {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    std::uint64_t free = 0;  // available to an unprivileged user
    double percent = 0;      // used / (used + free), one decimal
};

// Mount points of the mounts whose file-system type the kernel lists without "nodev", in
// the order of the mount table (a mount point mounted twice appears twice).
// Throws std::system_error when the tables cannot be read.
std::vector<std::string> physical_mount_points();

// Throws std::system_error carrying the errno of statvfs.
Usage usage_of(const std::string& mount_point);

// System-wide CPU busy share over the interval, one decimal; sleeps interruptibly meanwhile.
// Throws std::system_error when /proc/stat cannot be read.
double cpu_percent_over(std::chrono::milliseconds interval);

// Share of physical memory in use, (MemTotal - MemAvailable) / MemTotal, one decimal.
double memory_percent();

// The pieces above as pure functions of the kernel's texts.
std::vector<std::string> physical_file_system_types(const std::string& proc_filesystems);
struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};
CpuTimes parse_cpu_times(const std::string& proc_stat);
double busy_percent(const CpuTimes& before, const CpuTimes& after);
double memory_percent_of(const std::string& proc_meminfo);
double round_to_tenth(double value);

}  // namespace quillane
