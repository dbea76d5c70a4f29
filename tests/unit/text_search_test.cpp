/*
 * Checks which file names are searched, which folders are skipped and how a result path is put
 * together.
 */
#include "tools/text_search.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

// Only the last extension counts, in any letter case, and the dot is required; ".txt" alone
// qualifies.
TEST(TextSearch, SearchedNames) {
    const struct {
        const char* name;
        bool searched;
    } cases[] = {
        {"notes.txt", true}, {"Report.TXT", true}, {".txt", true},      {"a.Json", true},
        {"page.HTML", true}, {"x.cfg", true},      {"report.txt.bak", false}, {"image.png", false},
        {"txt", false},      {"a.jsx", false},     {"a.tx", false},      {"a.js", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_searched_name(c.name), c.searched) << c.name;
}

// Unlike extensions, folder names are compared with letter case.
TEST(TextSearch, ExcludedFoldersAreExactNames) {
    for (const char* name : {".git", "__pycache__", "build", "dist", "venv", ".venv", "node_modules"}) {
        EXPECT_TRUE(is_excluded_folder(name)) << name;
    }
    for (const char* name : {"Build", "BUILD", "builds", ".Git", "node_module", "src"}) {
        EXPECT_FALSE(is_excluded_folder(name)) << name;
    }
}

// A slash is added only when the folder does not already end in one. The leading "./" and brackets
// are left as they are.
TEST(TextSearch, PathsJoinTheFolderAsTyped) {
    EXPECT_EQ(join_path(".", "a.txt"), "./a.txt");
    EXPECT_EQ(join_path("notes/", "a.txt"), "notes/a.txt");
    EXPECT_EQ(join_path("/", "etc"), "/etc");
    EXPECT_EQ(join_path("[x]", "[y].md"), "[x]/[y].md");
}

}  // namespace
}  // namespace quillane
