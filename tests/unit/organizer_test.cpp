/*
 * Checks file names against tables of expected results: extension_of takes what follows the last
 * dot in lower case, accented letters included, and is_protected_file picks the names to keep.
 */
#include "tools/organizer.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

TEST(Organizer, Extensions) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {
        {"Photo.JPG", "jpg"}, {"archive.tar.gz", "gz"}, {".gitignore", "gitignore"}, {"README", "no_extension"},
        {"trailing.", ""},    {"Été.PDF", "pdf"},       {"x.ÉTÉ", "été"},
    };
    for (const auto& c : cases) EXPECT_EQ(extension_of(c.name), c.extension) << c.name;
}

TEST(Organizer, ProtectedFiles) {
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"Torvek_notes.txt", true}, {"torvek.txt", false}, {"tool.py", true},   {"tool.PY", false},
        {"server.log", true},       {"server.LOG", false}, {"run.EXE", true},   {"setup.exe", true},
        {"trailing.", true},        {"a.pdf", false},      {"README", false},  {"Torvek", true},
    };
    // Letter case matters for some names only: tool.py is kept and tool.PY is not, yet run.EXE and
    // setup.exe both are.
    for (const auto& c : cases) EXPECT_EQ(is_protected_file(c.name), c.kept) << c.name;
}

}  // namespace
}  // namespace quillane
