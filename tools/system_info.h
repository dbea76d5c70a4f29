// tools/system_info.h: `tree`, `disk` and `sys`: one folder's entries, the partitions' usage,
// the CPU and memory load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_stats.h"

namespace quillane {

void show_tree();
void show_disk_usage();
void show_system_info();

// The disk table's cells for one partition: mount point, total, used, free (in TB above
// 2^40 bytes, else GB) and the share, red above 85 %.
std::vector<std::string> disk_row(const std::string& mount_point, const Usage& usage);

// The path made absolute against the current folder and normalised ("." and ".." steps and
// doubled separators removed), without resolving links.
std::string absolute_normalised(const std::string& path, const std::string& current_folder);

}  // namespace quillane
