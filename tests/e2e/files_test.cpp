// search, tree, disk, sys and org as a user sees them: the input typed, the lines printed,
// the files left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/quillane_run.h"

namespace quillane::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Splits at '\n' and drops the break itself. A break at the very end adds no empty last line,
// while an empty line in the middle is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Text after the last break still counts as a line. When the text ends with a break, start
    // equals its size and nothing is added.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A hit as printed: the heading "📄 path:line" and the line under it.
struct Hit {
    std::string heading;
    std::string line;
    bool operator==(const Hit&) const = default;
};

// Lets a failed expectation print a hit in readable form.
std::ostream& operator<<(std::ostream& out, const Hit& hit) { return out << hit.heading << " | " << hit.line; }

// Pairs a heading with the line below it. Whatever stands before the marker on its line, such as a
// prompt, is cut off, and a heading on the very last line is ignored because it has no text to go
// with.
std::vector<Hit> hits_of(const std::string& output) {
    const std::vector<std::string> lines = lines_of(output);
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find("📄 ");
        if (at != std::string::npos && i + 1 < lines.size()) {
            hits.push_back({lines[i].substr(at + std::string("📄 ").size()), lines[i + 1]});
            // Steps over the text line just taken, so a matched line that itself holds the marker
            // is not read as another heading.
            ++i;
        }
    }
    return hits;
}

// Keeps order and duplicates, which the walk-order and count checks depend on.
std::vector<std::string> headings_of(const std::vector<Hit>& hits) {
    std::vector<std::string> headings;
    for (const Hit& hit : hits) headings.push_back(hit.heading);
    return headings;
}

// Fixture for the file commands. A test lays out files with file(), starts the program in `work`
// through run() or search(), then compares the output and the folder with what it expects.
class Files : public ::testing::Test {
protected:
    // The expected messages are the English ones, hence the language. The folder must exist before
    // a run because the program is started in it.
    void SetUp() override {
        sandbox.set_language("en");
        work = sandbox.root() + "/work";
        fs::create_directories(work);
    }

    // Creates the parent folders first, so a test can name "d/sub/.git/y.txt" without building the
    // folders itself.
    void file(const std::string& relative, std::string_view contents) const {
        fs::create_directories(fs::path(work + "/" + relative).parent_path());
        write_file(work + "/" + relative, contents);
    }

    // Adds the quit command after the input. The input must therefore end with a line break, or
    // the "q" would be glued to the last answer. The time limit turns a hanging program into a
    // result with timed_out set.
    RunResult run(const std::string& input) const {
        RunOptions options;
        options.working_dir = work;
        options.timeout = std::chrono::seconds(20);
        return sandbox.run(input + "q\n", options);
    }

    // Answers the two questions of the command, text first. An empty folder is still sent as an
    // empty line, which is how the default folder is tested.
    RunResult search(const std::string& text, const std::string& folder) const {
        return run("search\n" + text + "\n" + folder + "\n");
    }

    Sandbox sandbox;
    // Absolute path of the working folder, set in SetUp; the tree tests compare printed root
    // labels with it.
    std::string work;
};

TEST_F(Files, SearchWalkRules) {
    file("d/a.txt", "needle plain\n");
    file("d/Report.TXT", "needle upper-case extension\n");
    file("d/.txt", "needle name that is only the extension\n");
    file("d/report.txt.bak", "needle other ending\n");
    file("d/image.png", "needle not a text file\n");
    file("d/node_modules/pkg/x.js", "needle excluded\n");
    file("d/sub/.git/y.txt", "needle excluded deeper\n");
    file("d/sub/__pycache__/c.py", "needle excluded\n");
    file("d/Build/b.txt", "needle folder named like an excluded one but capitalised\n");
    file("d/[brackets]/[x].md", "needle [bold]kept[/bold]\n");
    file("outside/z.txt", "needle reached only through links\n");
    // A relative link target is resolved from the folder that holds the link, so "../outside"
    // under d means work/outside. That folder lies beside d, and the walk of d can get there
    // through a link alone.
    fs::create_directory_symlink("../outside", work + "/d/folder_link");
    fs::create_symlink("../outside/z.txt", work + "/d/file_link.txt");
    fs::create_symlink("nowhere.txt", work + "/d/dangling.txt");
    // Opening a FIFO for reading blocks until something opens it for writing. Nothing does here,
    // so a program that opened it would run into the time limit.
    ASSERT_EQ(::mkfifo((work + "/d/pipe.txt").c_str(), 0644), 0);
    // 5 × 1024 × 1024 bytes, the largest size that is still read.
    std::string exact(5'242'880, 'x');
    exact.replace(0, 7, "needle\n");
    file("d/exact_limit.txt", exact);
    file("d/over_limit.txt", exact + "x");

    const RunResult result = search("needle", "d");
    ASSERT_FALSE(result.timed_out) << "the FIFO must not be opened";
    // Only the headings are compared in the table; the text of the bracket file is checked
    // separately below.
    const std::vector<std::string> headings = headings_of(hits_of(result.output));
    const struct {
        const char* name;
        const char* heading;
        bool found;
    } cases[] = {
        {"plain text file", "d/a.txt:1", true},
        {"extension tested in lower case", "d/Report.TXT:1", true},
        {"a name that is just the extension", "d/.txt:1", true},
        {"another ending", "d/report.txt.bak:1", false},
        {"not a searched extension", "d/image.png:1", false},
        {"node_modules pruned", "d/node_modules/pkg/x.js:1", false},
        {".git pruned at depth", "d/sub/.git/y.txt:1", false},
        {"__pycache__ pruned", "d/sub/__pycache__/c.py:1", false},
        {"Build is entered", "d/Build/b.txt:1", true},
        {"brackets in names kept", "d/[brackets]/[x].md:1", true},
        {"link to a folder not followed", "d/folder_link/z.txt:1", false},
        {"link to a file followed", "d/file_link.txt:1", true},
        {"file of exactly the limit read", "d/exact_limit.txt:1", true},
        {"file one byte over the limit not read", "d/over_limit.txt:1", false},
    };
    // Rows with found set to false matter as much as the others: they fail when a heading turns up
    // that should not.
    for (const auto& c : cases) {
        const bool found = std::find(headings.begin(), headings.end(), c.heading) != headings.end();
        EXPECT_EQ(found, c.found) << c.name << ": " << c.heading << "\n" << result.output;
    }
    // The table has seven rows marked true. The total also catches files without a row, such as
    // dangling.txt and pipe.txt.
    EXPECT_EQ(headings.size(), 7u) << result.output;
    EXPECT_TRUE(contains(result.output, "needle [bold]kept[/bold]")) << "the line is plain text";
    // std::find stops at the first match, so a repeated heading needs a count.
    EXPECT_EQ(std::count(headings.begin(), headings.end(), "d/a.txt:1"), 1);
}

TEST_F(Files, SearchLineEndingsAndInvalidBytes) {
    file("t/lf.txt", "first\nhit\nlast\n");
    file("t/crlf.txt", "first\r\nhit\r\nlast\r\n");
    file("t/cr.txt", "first\rhit\rlast\r");
    file("t/no_final_break.txt", "first\nhit");
    file("t/blank_lines.txt", "\r\n\rhit\n");
    // 0xFF never occurs in UTF-8, 0xC3 lacks its second byte before the t, and 0xE2 0x82 lacks its
    // third. Dropping them leaves "hit", two spaces and "café", whose é is a valid pair. The
    // search text matches only once the bytes are gone.
    file("t/invalid.txt", "first\nh\xff" "i\xc3t \xe2\x82 caf\xc3\xa9\n");
    file("t/trimmed.txt", "  \t hit with spaces \t \n");
    const std::vector<Hit> hits = hits_of(search("hit", "t").output);
    const struct {
        const char* name;
        Hit expected;
    } cases[] = {
        {"LF", {"t/lf.txt:2", "hit"}},
        {"CR LF", {"t/crlf.txt:2", "hit"}},
        {"lone CR", {"t/cr.txt:2", "hit"}},
        {"no final line break", {"t/no_final_break.txt:2", "hit"}},
        {"CR LF then a lone CR", {"t/blank_lines.txt:3", "hit"}},
        {"invalid bytes dropped before the test and from the line", {"t/invalid.txt:2", "hit  café"}},
        {"white space trimmed from the line shown", {"t/trimmed.txt:1", "hit with spaces"}},
    };
    // Hits are looked up by heading and text together, wherever they stand, so the order in which
    // the files are visited plays no part here.
    for (const auto& c : cases) {
        EXPECT_NE(std::find(hits.begin(), hits.end(), c.expected), hits.end()) << c.name << ": " << c.expected;
    }
    // One hit per file, so the neighbouring lines "first" and "last" must not show up.
    EXPECT_EQ(hits.size(), std::size(cases));
}

TEST_F(Files, SearchHeaderOnceThenHitsInWalkOrder) {
    // Two hits around a line without one check that the line number counts lines, not hits: 1 and
    // 3.
    file("w/z.txt", "hit one\nno\nhit two\n");
    file("w/a/x.txt", "hit three\n");
    file("w/a/deep/y.txt", "hit four\n");
    file("w/b/v.txt", "hit five\n");
    const RunResult result = search("hit", "w");
    const std::vector<std::string> headings = headings_of(hits_of(result.output));
    ASSERT_EQ(headings.size(), 5u) << result.output;
    EXPECT_EQ(headings[0], "w/z.txt:1") << "a folder's own files come first";
    EXPECT_EQ(headings[1], "w/z.txt:3");
    // Index of a heading in the output. A missing heading gives the size of the list.
    const auto at = [&](const char* heading) { return std::find(headings.begin(), headings.end(), heading) - headings.begin(); };
    // With y.txt directly after x.txt, the hit from w/b cannot fall between them. Whether a or b
    // is visited first is left open.
    EXPECT_EQ(at("w/a/deep/y.txt:1"), at("w/a/x.txt:1") + 1) << "a sub-folder is done whole before the next";
    EXPECT_EQ(count_of(result.output, "--- Found Results ---"), 1u);
    // find returns first positions, so the header must stand before the first hit.
    EXPECT_LT(result.output.find("--- Found Results ---"), result.output.find("📄"));
    EXPECT_FALSE(contains(result.output, "No results found."));
}

TEST_F(Files, SearchAnswers) {
    // The second break closes an empty third line, which the empty search text must match as well.
    // No fourth line is counted after it.
    file("notes/a.txt", "An Error here\nan error there\n\n");
    // Holds the lower-case spelling only, so the default-folder row, which looks for "Error",
    // expects no hit here. The file serves the row that types build itself.
    file("build/inside.txt", "an error in build\n");
    const struct {
        const char* name;
        std::string text;
        std::string folder;
        std::vector<std::string> headings;
        const char* message;  // printed instead, or nothing
    } cases[] = {
        {"default folder is the current one", "Error", "", {"./notes/a.txt:1"}, nullptr},
        {"case-sensitive", "error", "notes", {"notes/a.txt:2"}, nullptr},
        {"text trimmed", "  Error  ", "notes", {"notes/a.txt:1"}, nullptr},
        {"folder trimmed; a trailing separator kept single", "Error", "  notes/  ", {"notes/a.txt:1"}, nullptr},
        {"empty text matches every line, empty ones too", "", "notes", {"notes/a.txt:1", "notes/a.txt:2", "notes/a.txt:3"}, nullptr},
        {"the typed folder is walked whatever its name", "error", "build", {"build/inside.txt:1"}, nullptr},
        {"no hit", "absent", "notes", {}, "No results found."},
        {"a file is not a folder", "x", "notes/a.txt", {}, "Directory 'notes/a.txt' not found."},
        {"spaces only are not the default", "x", "   ", {}, "Directory '' not found."},
        {"brackets in the answer shown as typed", "x", "[missing]", {}, "Directory '[missing]' not found."},
    };
    for (const auto& c : cases) {
        const RunResult result = search(c.text, c.folder);
        // The whole list is compared, so a surplus hit fails as well as a missing one.
        EXPECT_EQ(headings_of(hits_of(result.output)), c.headings) << c.name << "\n" << result.output;
        if (c.message != nullptr) {
            EXPECT_TRUE(contains(result.output, c.message)) << c.name << "\n" << result.output;
        }
        // The header belongs to hits; neither an empty search nor a refused folder may print it.
        if (c.headings.empty()) {
            EXPECT_FALSE(contains(result.output, "Found Results")) << c.name;
        }
    }
}

TEST_F(Files, SearchUnlistableFolderGivesNoResults) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    file("locked/a.txt", "hit\n");
    // Without any rights the folder cannot be listed, although it does contain a matching file.
    fs::permissions(work + "/locked", fs::perms::none);
    const RunResult result = search("hit", "locked");
    // The rights come back before the check, so the folder can be listed and its file removed
    // again afterwards.
    fs::permissions(work + "/locked", fs::perms::owner_all);
    EXPECT_TRUE(contains(result.output, "No results found.")) << result.output;
}

// The lines of the printed tree, from its root label on.
std::vector<std::string> tree_lines(const std::string& output) {
    std::vector<std::string> lines = lines_of(output);
    // The root label is an absolute path and so starts with a slash. Entries are printed by bare
    // name, which keeps a sub-folder from being taken for the root.
    const auto root = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return contains(line, "📁 /"); });
    // Without a root label the result is empty, and the comparison in the calling test fails.
    if (root == lines.end()) return {};
    std::vector<std::string> tree = {root->substr(root->find("📁 /"))};  // after the prompt on its line
    // The tree ends where the next prompt appears.
    for (auto it = root + 1; it != lines.end() && !contains(*it, ">>>"); ++it) tree.push_back(*it);
    return tree;
}

TEST_F(Files, TreeSortsByCodePointAndMarksLinks) {
    fs::create_directories(work + "/t/a");
    file("t/b", "");
    file("t/A", "");
    file("t/é", "");
    file("t/[x]", "");
    fs::create_symlink("nowhere", work + "/t/dangling");
    // Folders and files are sorted together: A is 65, [ is 91, a is 97, b is 98, d is 100 and é is
    // 233. The dangling link is listed like a file.
    const std::vector<std::string> lines = tree_lines(run("tree\nt\n").output);
    const std::vector<std::string> expected = {
        "📁 " + work + "/t", "├── 📄 A", "├── 📄 [x]", "├── 📁 a", "├── 📄 b", "├── 📄 dangling", "└── 📄 é"};
    EXPECT_EQ(lines, expected);
}

TEST_F(Files, TreeShowsOneHundredEntriesThenTheMarker) {
    // Names run from f1000 to f1099. The equal number of digits makes name order the same as
    // number order.
    for (int i = 0; i < 100; ++i) file("hundred/f" + std::to_string(1000 + i), "");
    std::vector<std::string> lines = tree_lines(run("tree\nhundred\n").output);
    // The root label and 100 entries, with no marker: exactly one hundred is not yet too many.
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines.back(), "└── 📄 f1099");

    fs::create_symlink("a_loop", work + "/hundred/a_loop");  // an error line, which does not count
    lines = tree_lines(run("tree\nhundred\n").output);
    // Root label, error line and 100 files. Had the link counted, the last file would have given
    // way to the marker.
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[1], "├── ❓ a_loop (Error: Too many levels of symbolic links)");
    EXPECT_EQ(lines.back(), "└── 📄 f1099");

    file("hundred/f1100", "");
    lines = tree_lines(run("tree\nhundred\n").output);
    // Root label, error line, 100 files and the marker, which stands in for the 101st file.
    ASSERT_EQ(lines.size(), 103u);
    // Index 0 is the root and 1 the link, so the files take 2 to 101. The last file now has the
    // branch sign of a middle entry because the marker follows it.
    EXPECT_EQ(lines[101], "├── 📄 f1099");
    EXPECT_EQ(lines.back(), "└── ... (too many items) ...");
}

TEST_F(Files, TreeAnswers) {
    fs::create_directories(work + "/d/sub");
    file("d/f.txt", "");
    const struct {
        const char* name;
        const char* answer;
        // The two folder rows end with a line break, so a label that goes on after the expected
        // path does not pass.
        std::string expected;
    } cases[] = {
        {"empty answer is the current folder", "", "📁 " + work + "\n"},
        {"absolute and normalised, links not resolved", "./d/sub/..//./", "📁 " + work + "/d\n"},
        {"a file is not a folder", "d/f.txt", "Error: Directory 'd/f.txt' does not exist."},
        {"missing, brackets as typed", "[nope]", "Error: Directory '[nope]' does not exist."},
    };
    for (const auto& c : cases) {
        const RunResult result = run(std::string("tree\n") + c.answer + "\n");
        EXPECT_TRUE(contains(result.output, c.expected)) << c.name << "\n" << result.output;
    }
}

TEST_F(Files, DiskShowsTheRootPartition) {
    const RunResult result = run("disk\n");
    EXPECT_TRUE(contains(result.output, "💿 Disk Usage")) << result.output;
    EXPECT_TRUE(contains(result.output, "Percentage"));
    // The figures depend on the machine, so only their form is tested: a row whose first cell is
    // "/", then a size with two decimals in GB or TB. std::regex works on bytes, and each + here
    // follows a one-byte character or class, so the box signs match as plain sequences.
    EXPECT_TRUE(std::regex_search(result.output, std::regex(R"(│ / +│ +[0-9]+\.[0-9]{2} [GT]B │)"))) << result.output;
    EXPECT_TRUE(std::regex_search(result.output, std::regex(R"([0-9]+\.[0-9]%)"))) << result.output;
}

TEST_F(Files, SysShowsCpuAndMemoryWithOneDecimal) {
    const RunResult result = run("sys\n");
    // Load differs from run to run; the form of the line is what is fixed, with one to three
    // digits before the decimal.
    EXPECT_TRUE(std::regex_search(result.output,
                                  std::regex(R"(CPU Usage: [0-9]{1,3}\.[0-9]% \| RAM Usage: [0-9]{1,3}\.[0-9]%)")))
        << result.output;
}

// Lists a folder with all its levels, as paths relative to it, folders marked by a final slash.
// The iterator has no defined order, hence the sort; it goes by byte, so capitals come before
// small letters.
std::vector<std::string> entries_of(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Files, OrganizeTheExampleFolder) {
    for (const char* name : {"a.PDF", "b.pdf", "README", "tool.py", "Torvek_notes.txt", "run.EXE", "docs/inner.pdf",
                             "tool.PY", "server.LOG", "torvek.txt", "trailing.", "x.tar.gz", ".gitignore"}) {
        // Each file contains its own name, so a moved file can still be recognised by its
        // contents.
        file(std::string("o/") + name, name);
    }
    const RunResult result = run("org\no\n");
    EXPECT_TRUE(contains(result.output, "✅ Successfully organized 8 file(s) in 'o'!")) << result.output;
    EXPECT_FALSE(contains(result.output, "Completed with"));
    // Eight of the thirteen files move: the last ending in lower case names the folder (x.tar.gz
    // goes to gz) and the file keeps its name. tool.py, Torvek_notes.txt, run.EXE, trailing. and
    // docs/inner.pdf stay, while tool.PY and torvek.txt do move.
    const std::vector<std::string> expected = {
        "Torvek_notes.txt", "docs/", "docs/inner.pdf", "gitignore/", "gitignore/.gitignore", "gz/", "gz/x.tar.gz",
        "log/", "log/server.LOG", "no_extension/", "no_extension/README", "pdf/", "pdf/a.PDF", "pdf/b.pdf",
        "py/", "py/tool.PY", "run.EXE", "tool.py", "trailing.", "txt/", "txt/torvek.txt"};
    EXPECT_EQ(entries_of(work + "/o"), expected);
    EXPECT_EQ(read_file(work + "/o/pdf/a.PDF"), "a.PDF");

    // A second run finds nothing to do: the new folders are not entered and the files left at the
    // top stay there again.
    const RunResult again = run("org\no\n");
    EXPECT_TRUE(contains(again.output, "✅ Successfully organized 0 file(s) in 'o'!")) << again.output;
    EXPECT_EQ(entries_of(work + "/o"), expected);
}

TEST_F(Files, OrganizeNeverReplacesAFileOfTheSameName) {
    file("c/report.pdf", "new");
    file("c/other.pdf", "other");
    // Takes the place report.pdf would move to. other.pdf goes to the same folder and shows that
    // one clash does not stop the rest.
    file("c/pdf/report.pdf", "old");
    file("c/notes.txt", "notes");
    ASSERT_EQ(::mkfifo((work + "/c/txt").c_str(), 0644), 0);  // where a folder would go, and never moved itself
    const RunResult result = run("org\nc\n");
    EXPECT_EQ(count_of(result.output, "Error moving report.pdf: Destination path 'c/pdf/report.pdf' already exists"), 1u)
        << result.output;
    // Only the start of the message is fixed; the reason after it is not compared.
    EXPECT_EQ(count_of(result.output, "Error moving notes.txt: "), 1u) << result.output;
    EXPECT_TRUE(contains(result.output, "Completed with 2 errors."));
    EXPECT_TRUE(contains(result.output, "✅ Successfully organized 1 file(s) in 'c'!"));
    // Both reports must survive with their own contents, the new one where it was.
    EXPECT_EQ(read_file(work + "/c/report.pdf"), "new");
    EXPECT_EQ(read_file(work + "/c/pdf/report.pdf"), "old");
    EXPECT_EQ(read_file(work + "/c/pdf/other.pdf"), "other");
    EXPECT_EQ(read_file(work + "/c/notes.txt"), "notes");
}

TEST_F(Files, OrganizeAnswers) {
    fs::create_directories(work + "/empty");
    file("[b]/x.md", "x");
    const struct {
        const char* name;
        const char* answer;
        const char* expected;
    } cases[] = {
        {"empty answer", "", "This directory does not exist: \n"},
        {"missing", "nope", "This directory does not exist: nope"},
        {"empty folder", "empty", "✅ Successfully organized 0 file(s) in 'empty'!"},
        {"brackets as typed", " [b] ", "✅ Successfully organized 1 file(s) in '[b]'!"},
    };
    // The row for the empty answer expects a line break right after the colon and space, which
    // shows that the name printed is empty.
    for (const auto& c : cases) {
        const RunResult result = run(std::string("org\n") + c.answer + "\n");
        EXPECT_TRUE(contains(result.output, c.expected)) << c.name << "\n" << result.output;
        EXPECT_FALSE(contains(result.output, "Completed with")) << c.name;
    }
    // The spaces around the answer were trimmed and the brackets taken literally, so the file
    // really moved inside [b].
    EXPECT_TRUE(fs::exists(work + "/[b]/md/x.md"));
}

}  // namespace
}  // namespace quillane::testing
