/*
 * Asks for a text and a folder, walks the folder depth first and prints each matching line as it
 * is found. The walk lists one folder at a time, tests its files by name, kind and size, and hands
 * those that pass to a line searcher as open descriptors. One running hit count serves the whole
 * walk: it puts the heading before the first hit and tells the command at the end whether to
 * report that nothing was found. Folders and files that cannot be opened are passed over without a
 * message.
 */
#include "tools/text_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <system_error>
#include <vector>

#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/interrupt.h"
#include "platform/line_search.h"
#include "platform/unique_fd.h"
#include "platform/unicode_text.h"

namespace quillane {
namespace {

// Entries must be lower case: only the file name's side is folded before the comparison.
constexpr std::array<std::string_view, 12> kSearchedExtensions = {
    ".txt", ".py", ".md", ".json", ".html", ".css", ".js", ".log", ".csv", ".xml", ".ini", ".cfg"};
// Applied to sub-folders at every depth, but not to the folder the user typed, which goes straight
// to the walk.
constexpr std::array<std::string_view, 7> kExcludedFolders = {
    ".git", "__pycache__", "build", "dist", "venv", ".venv", "node_modules"};

// Folds A to Z only, so the bytes of non-ASCII names pass unchanged whatever the locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }


// The names are copies, because a later readdir may overwrite the entry they came from.
struct FolderListing {
    std::vector<std::string> files;    // everything that is not a real folder, links included
    std::vector<std::string> folders;  // real folders, never links to them
};

// A folder opened for listing; its descriptor also serves to open the files in it.
class OpenFolder {
public:
    // Takes over the descriptor. When fdopendir fails it leaves the descriptor open, hence the
    // close here; a negative one from a failed open just gives a folder that is not open.
    explicit OpenFolder(int fd) : folder_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
        if (folder_ == nullptr && fd >= 0) ::close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() {
        if (folder_ != nullptr) ::closedir(folder_);
    }
    bool is_open() const { return folder_ != nullptr; }
    // Borrowed: closedir closes it, so it must not be closed separately or used after this object
    // is gone. Requires is_open().
    int fd() const { return ::dirfd(folder_); }

    // The entries in the order the file system gives them; nothing when the listing fails
    // part way, as a folder that cannot be listed is passed over whole.
    FolderListing list() {
        FolderListing listing;
        for (;;) {
            // readdir returns null both at the end and on failure; only an errno cleared
            // beforehand tells them apart, and fstatat below may have set it in the previous
            // round.
            errno = 0;
            const dirent* entry = ::readdir(folder_);
            if (entry == nullptr) {
                if (errno != 0) listing = {};
                return listing;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            bool is_folder = entry->d_type == DT_DIR;
            // Some file systems do not report the type, so it is looked up without following
            // links. A failed lookup counts as a file, which search_file then tests for itself.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status {};
                is_folder = ::fstatat(fd(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
            }
            (is_folder ? listing.folders : listing.files).emplace_back(name);
        }
    }

private:
    DIR* folder_;
};

class Search {
public:
    explicit Search(std::string_view text) : text_(text) {}

    std::uint64_t hits() const { return hits_; }

    // Depth first: a folder's own files, then each sub-folder with everything below it.
    void walk(const std::string& path, int folder_fd) {
        throw_if_interrupted();
        FolderListing listing;
        {
            // This block closes the folder before the descent, so deep trees do not hold one open
            // descriptor per level. Its files are searched inside the block because they are
            // opened relative to that descriptor.
            OpenFolder folder(folder_fd);
            if (!folder.is_open()) return;
            listing = folder.list();
            for (const std::string& name : listing.files) search_file(folder.fd(), path, name);
        }
        for (const std::string& name : listing.folders) {
            if (is_excluded_folder(name)) continue;
            const std::string folder_path = join_path(path, name);
            // O_NOFOLLOW and O_DIRECTORY make the open fail if the folder was replaced by a link
            // or a file since the listing. The resulting -1 is passed on, and the nested walk
            // returns at once.
            walk(folder_path, ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
    }

private:
    void search_file(int folder_fd, const std::string& folder_path, const std::string& name) {
        throw_if_interrupted();
        if (!is_searched_name(name)) return;
        const std::string path = join_path(folder_path, name);
        try {
            // The kind is tested before opening: opening a FIFO would wait for a writer.
            struct stat status {};
            // With flags 0 links are followed, so a link to a regular file is searched, although
            // links to folders are never entered.
            if (::fstatat(folder_fd, name.c_str(), &status, 0) != 0) return;
            if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > kSearchSizeLimit) return;
            // O_NONBLOCK keeps the open from hanging if a FIFO took the file's place after the
            // test above.
            UniqueFd file(::openat(folder_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (file.get() < 0) return;
            if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;  // swapped meanwhile
            // Escaped once, at the file's first hit, so files without hits skip that work.
            std::string shown_path;
            searcher_.search(file.get(), text_, [&](std::uint64_t line_number, std::string_view line) {
                if (shown_path.empty()) shown_path = escape(path);
                print_hit(shown_path, line_number, line);
            }, static_cast<std::uint64_t>(status.st_size));
        } catch (const std::system_error&) {
            // A file that cannot be read is passed over; its hits so far stay.
        } catch (const std::exception& error) {
            // std::system_error is itself a std::exception, so its silent handler has to stay
            // ahead of this one.
            console().print("[orange]Skipping " + escape(path) + ": " + escape(error.what()) + "[/orange]");
        }
    }

    // The count is raised last, so it is still 0 when the first hit of the whole walk asks for the
    // heading.
    void print_hit(const std::string& shown_path, std::uint64_t line_number, std::string_view line) {
        if (hits_ == 0) console().print(msg("search_results_header", "\n[bold green]--- Found Results ---[/bold green]"));
        console().print("📄 [blue]" + shown_path + "[/blue]:[yellow]" + std::to_string(line_number) + "[/yellow]");
        console().print(HighlightedLine{std::string(trim(line)), std::string(text_)});
        ++hits_;
    }

    // A view, not a copy: the string given to the constructor must outlive the search.
    std::string_view text_;
    LineSearcher searcher_;
    std::uint64_t hits_ = 0;
};

// Follows links, so a typed link to a folder is accepted, and the open in search_in_files follows
// it too.
bool is_folder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

// For "NOTES.TXT" the last four characters fold to ".txt" and match; "data.json5" ends in none of
// the extensions. A name that is nothing but an extension, such as ".md", also matches.
bool is_searched_name(std::string_view name) {
    for (std::string_view extension : kSearchedExtensions) {
        if (name.size() < extension.size()) continue;
        const std::string_view ending = name.substr(name.size() - extension.size());
        bool same = true;
        for (std::size_t i = 0; i < ending.size() && same; ++i) same = ascii_lower(ending[i]) == extension[i];
        if (same) return true;
    }
    return false;
}

bool is_excluded_folder(std::string_view name) {
    for (std::string_view excluded : kExcludedFolders) {
        if (name == excluded) return true;
    }
    return false;
}

// "src" and "a.py" give "src/a.py", "/" and "a.py" give "/a.py"; an empty folder gives the bare
// name.
std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

void search_in_files() {
    const std::string text(trim(console().ask(msg("search_prompt_term", "[cyan]Text to search for[/cyan]"))));
    const std::string folder(trim(console().ask(msg("search_prompt_dir", "[cyan]Directory to search in[/cyan]"),
                                                {.default_answer = "."})));
    // Checked here because the walk returns silently on a folder it cannot open, and a mistyped
    // name would then look like a search without hits.
    if (!is_folder(folder)) {
        console().print(fill(msg("search_dir_not_found", "[red]Directory '{dir}' not found.[/red]"),
                             {{"dir", escape(folder)}}));
        return;
    }
    Search search(text);
    {
        // The inner block destroys the status line before the closing message is printed.
        const StatusLine status = console().status(
            fill(msg("search_searching", "[yellow]Searching for '{term}'...[/yellow]"), {{"term", escape(text)}}));
        // The walk takes over this descriptor and closes it.
        search.walk(folder, ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (search.hits() == 0) console().print(msg("search_no_results", "[yellow]No results found.[/yellow]"));
}

}  // namespace quillane
