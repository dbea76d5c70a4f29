/*
 * Moves the files lying directly in one folder into sub-folders named after their extensions.
 * organize_files checks the typed folder, lists it and passes each name to organize_entry, which
 * skips it or creates the destination and moves the file. The shared Counters collect the outcome,
 * so one failed file does not stop the rest. extension_of serves twice, for the destination's name
 * and for the protection rule.
 */
#include "tools/organizer.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "console/console.h"
#include "platform/folder_listing.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/file_moves.h"
#include "platform/interrupt.h"
#include "platform/unicode_text.h"
#include "tools/text_search.h"

namespace quillane {
namespace {

bool ends_with(std::string_view text, std::string_view ending) {
    // The size test must come first: with a shorter text the unsigned subtraction would wrap round
    // and substr would throw.
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

bool is_folder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// stat follows links, so a link to a regular file counts as one.
bool is_regular_file(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// lstat does not follow links, so a dangling link counts as existing. So does a path that fails
// for a reason other than ENOENT; no folder is then created and the move has to report the
// problem.
bool entry_exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}


struct Counters {
    int moved = 0;
    int errors = 0;
};

void organize_entry(const std::string& folder, const std::string& name, Counters& counters) {
    const std::string path = join_path(folder, name);
    // Sub-folders are skipped here, including those made earlier in the same run; skipped names
    // touch neither counter.
    if (!is_regular_file(path) || is_protected_file(name)) return;
    const std::string dest_dir = join_path(folder, extension_of(name));
    // EEXIST is accepted because something else may create the folder between the test and mkdir.
    // The mode 0777 is narrowed by the process's umask.
    if (!entry_exists(dest_dir) && ::mkdir(dest_dir.c_str(), 0777) != 0 && errno != EEXIST) {
        const std::string error = std::system_category().message(errno);
        console().print("[red]Error creating dir " + escape(dest_dir) + ": " + escape(error) + "[/red]");
        ++counters.errors;
        return;
    }
    const std::string target = join_path(dest_dir, name);
    try {
        move_without_replacing(path, target);
        ++counters.moved;
    } catch (const std::system_error& error) {
        // A name already taken in the destination gets its own text with the full target path, and
        // the file stays where it was.
        const std::string text = error.code() == std::errc::file_exists
                                     ? "Destination path '" + target + "' already exists"
                                     : error.code().message();
        console().print("[red]Error moving " + escape(name) + ": " + escape(text) + "[/red]");
        ++counters.errors;
    }
}

}  // namespace

std::string extension_of(std::string_view name) {
    // The last dot counts: "a.tar.GZ" gives "gz" and ".bashrc" gives "bashrc".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "no_extension";
    return to_lower(name.substr(dot + 1));
}

bool is_protected_file(std::string_view name) {
    // substr shortens itself for names under six characters. "A.EXE" matches because extension_of
    // lowers the case first. A final dot would give an empty folder name.
    return name.substr(0, 6) == "Torvek" || ends_with(name, ".py") || ends_with(name, ".log") ||
           extension_of(name) == "exe" || ends_with(name, ".");
}

void organize_files() {
    const std::string folder(
        trim(console().ask(msg("org_prompt", "[cyan]Enter the path of the directory to organize[/cyan]"))));
    // An empty answer ends here too, since stat fails on an empty path.
    if (!is_folder(folder)) {
        console().print(fill(msg("org_error_not_dir", "[red]This directory does not exist: {path}[/red]"),
                             {{"path", escape(folder)}}));
        return;
    }
    Counters counters;
    {
        const StatusLine status = console().status(msg("org_status", "[bold green]Organizing files...[/bold green]"));
        for (const std::string& name : list_folder(folder)) {
            // Checked between files; those already moved stay moved after an interrupt.
            throw_if_interrupted();
            organize_entry(folder, name, counters);
        }
    }
    if (counters.errors > 0) {
        console().print("[orange]Completed with " + std::to_string(counters.errors) + " errors.[/orange]");
    }
    console().print(fill(msg("org_success", "\n[bold green]✅ Organized {count} file(s) in '{path}'![/bold green]"),
                         {{"count", counters.moved}, {"path", escape(folder)}}));
}

}  // namespace quillane
