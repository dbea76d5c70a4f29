/*
 * Shows a one-level folder tree, a table of disk usage and a line with processor and memory load.
 * show_tree resolves the folder's name for the heading, then turns each sorted entry into a line
 * through tree_line. show_disk_usage builds its rows with disk_row and prints the table once all
 * mount points have been tried. Problems with single entries or disks are handled on the spot, so
 * the rest of the output still appears.
 */
#include "tools/system_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>

#include "console/console.h"
#include "platform/folder_listing.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/interrupt.h"
#include "platform/unicode_text.h"
#include "tools/text_search.h"

namespace quillane {
namespace {

constexpr std::size_t kTreeEntryLimit = 100;
// Units are powers of two: a terabyte here is 1024 of the gigabytes below.
constexpr std::uint64_t kTerabyte = 1ULL << 40;
constexpr std::uint64_t kGigabyte = 1ULL << 30;
constexpr double kLoadThreshold = 85.0;

std::string with_decimals(double value, int decimals) {
    // snprintf never writes past this buffer; a longer number would be cut.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string size_cell(std::uint64_t bytes, std::uint64_t unit, const char* label) {
    // Both sides become double first, since integer division would lose the fraction: 1610612736
    // bytes over kGigabyte gives "1.50 GB".
    return with_decimals(static_cast<double>(bytes) / static_cast<double>(unit), 2) + " " + label;
}

bool is_folder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string current_folder() {
    std::vector<char> buffer(4096);
    // ERANGE means the buffer is too small, so it doubles from 4096 to 8192 and so on. Other
    // errors, such as a current folder that has been deleted, are thrown.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) throw std::system_error(errno, std::generic_category(), "getcwd");
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}


// One tree line per entry; the entries that count toward the limit say so.
struct TreeLine {
    std::string label;
    // False for entries that could not be examined: they are shown but do not use up the limit.
    bool counts;
};

TreeLine tree_line(const std::string& folder, const std::string& name) {
    const std::string item = escape(name);
    struct stat status {};
    // stat follows links, so a link to a folder is shown as a folder.
    if (::stat(join_path(folder, name).c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return {"📁 [blue]" + item + "[/blue]", true};
        return {"📄 [green]" + item + "[/green]", true};
    }
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {"📄 [green]" + item + "[/green]", true};  // a dangling link
    if (error == EACCES || error == EPERM) return {"🚫 [red]" + item + " (Access Denied)[/red]", false};
    return {"❓ [orange]" + item + " (Error: " + escape(std::system_category().message(error)) + ")[/orange]", false};
}

}  // namespace

// Works on the text alone: links are not resolved and the path need not exist. With the current
// folder "/home/a", the path "../b/./c" is joined to "/home/a/../b/./c" and becomes "/home/b/c".
std::string absolute_normalised(const std::string& path, const std::string& current) {
    const std::string joined = !path.empty() && path[0] == '/' ? path : current + "/" + path;
    std::vector<std::string_view> steps;
    // The steps are views into the joined string, which must stay alive and unchanged until the
    // result is built.
    const std::string_view text = joined;
    // After the last piece, start is one past the size and the loop ends. Doubled or trailing
    // slashes only yield empty steps, which are dropped.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view step = text.substr(start, end - start);
        if (step == "..") {
            // A ".." at the root has nothing to remove and is ignored, so "/.." gives "/".
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::string normalised;
    for (std::string_view step : steps) {
        normalised += '/';
        normalised += step;
    }
    return normalised.empty() ? "/" : normalised;
}

std::vector<std::string> disk_row(const std::string& mount_point, const Usage& usage) {
    // Strictly greater, so a disk of exactly one terabyte is shown as "1024.00 GB". All three
    // sizes share the unit chosen from the total.
    const bool in_terabytes = usage.total > kTerabyte;
    const std::uint64_t unit = in_terabytes ? kTerabyte : kGigabyte;
    const char* label = in_terabytes ? "TB" : "GB";
    // A use of exactly 85 percent is still green.
    const std::string style = usage.percent > kLoadThreshold ? "bold red" : "bold green";
    return {escape(mount_point), size_cell(usage.total, unit, label), size_cell(usage.used, unit, label),
            size_cell(usage.free, unit, label),
            "[" + style + "]" + with_decimals(usage.percent, 1) + "%[/" + style + "]"};
}

void show_tree() {
    const std::string path(trim(console().ask(msg("tree_prompt", "[cyan]Enter the path to inspect[/cyan]"),
                                              {.default_answer = "."})));
    if (!is_folder(path)) {
        console().print(fill(msg("tree_error_not_dir", "[red]Error: Directory '{path}' does not exist.[/red]"),
                             {{"path", escape(path)}}));
        return;
    }
    // The heading shows the absolute path, while the listing below keeps using the path as typed.
    Tree tree{"📁 [bold blue]" + escape(absolute_normalised(path, current_folder())) + "[/bold blue]", {}};
    try {
        std::vector<std::string> names = list_folder(path);
        std::sort(names.begin(), names.end());  // byte order of UTF-8 is code-point order
        std::size_t count = 0;
        for (const std::string& name : names) {
            throw_if_interrupted();
            // Tested before an entry is added, so 100 countable entries fit and the "too many"
            // line appears only if another name follows.
            if (count == kTreeEntryLimit) {
                tree.children.emplace_back("[grey50]... (too many items) ...[/grey50]");
                break;
            }
            TreeLine line = tree_line(path, name);
            tree.children.push_back(std::move(line.label));
            if (line.counts) ++count;
        }
    } catch (const std::system_error& error) {
        // Drops lines gathered before the failure; the tree is still printed afterwards, with its
        // heading alone.
        tree.children.clear();
        console().print(fill(msg("tree_error_generic", "[red]An error occurred: {e}[/red]"),
                             {{"e", escape(error.code().message())}}));
    }
    console().print(tree);
}

void show_disk_usage() {
    Table table{msg("disk_title", "💿 Disk Usage"),
                "yellow",
                "bold blue",
                {Column{msg("disk_col_device", "Device")},
                 Column{msg("disk_col_total", "Total"), Justify::right},
                 Column{msg("disk_col_used", "Used"), Justify::right},
                 Column{msg("disk_col_free", "Free"), Justify::right},
                 Column{msg("disk_col_percent", "Percentage"), Justify::center}},
                {}};
    // Mount points that already have a row, so one listed twice appears once.
    std::vector<std::string> shown;
    for (const std::string& mount_point : physical_mount_points()) {
        throw_if_interrupted();
        if (std::find(shown.begin(), shown.end(), mount_point) != shown.end()) continue;
        Usage usage;
        try {
            usage = usage_of(mount_point);
        } catch (const std::system_error& error) {
            const int code = error.code().value();
            // Disks that are closed to this user or have vanished are passed over silently. Other
            // failures print a line, which comes out above the table.
            if (code != EACCES && code != EPERM && code != ENOENT) {
                console().print("[orange]Skipping " + escape(mount_point) + ": " + escape(error.code().message()) +
                                "[/orange]");
            }
            continue;  // not shown, so a later entry of the same mount point is tried again
        }
        table.rows.push_back(disk_row(mount_point, usage));
        shown.push_back(mount_point);
    }
    console().print(table);
}

void show_system_info() {
    try {
        // Both readings are taken before anything is printed, so a failure of either shows only
        // the error line.
        const double cpu = cpu_percent_over(std::chrono::seconds(1));
        const double ram = memory_percent();
        console().print(fill(msg("sys_info", "CPU: {cpu}% | RAM: {ram}%"),
                             {{"cpu", with_decimals(cpu, 1)}, {"ram", with_decimals(ram, 1)}}));
    } catch (const std::exception& error) {
        console().print("[red]Error getting system info: " + escape(error.what()) + "[/red]");
    }
}

}  // namespace quillane
