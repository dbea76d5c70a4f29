/*
 * Checks how Wikipedia API replies become page data and which language codes are accepted. The
 * reply tests feed JSON literals through the shared helper parsed into parse_page_reply and look
 * at the resulting WikiPageData or at the exception. The language tests go through wikipedia_base
 * and the WikipediaClient constructor. QUILLANE_WIKIPEDIA_URL belongs to the whole process, so the
 * test that sets it also clears it at the end.
 */
#include "web/wikipedia.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace quillane {
namespace {

WikiPageData parsed(const char* reply, const char* title) {
    return parse_page_reply(nlohmann::ordered_json::parse(reply), title);
}

// The request says "paris" and the page entry says "Paris": the title in the reply has to win.
TEST(WikipediaReply, ExistingPageAfterARedirect) {
    const WikiPageData page = parsed(R"({"batchcomplete": true, "query": {
        "redirects": [{"from": "paris", "to": "Paris"}],
        "pages": [{"pageid": 22989, "ns": 0, "title": "Paris", "extract": "Paris is the capital of France.",
                   "fullurl": "https://en.wikipedia.org/wiki/Paris", "length": 1}]}})", "paris");
    EXPECT_TRUE(page.exists);
    EXPECT_EQ(page.title, "Paris");
    EXPECT_EQ(page.summary, "Paris is the capital of France.");
    EXPECT_EQ(page.full_url, "https://en.wikipedia.org/wiki/Paris");
}

// The missing page still carries a fullurl, so having an address must not count as existing. The
// case name is streamed so that a failure tells which reply broke.
TEST(WikipediaReply, PagesThatDoNotExist) {
    const struct {
        const char* name;
        const char* reply;
    } cases[] = {
        {"missing", R"({"query": {"pages": [{"ns": 0, "title": "Xyzzyq", "missing": true,
                        "fullurl": "https://en.wikipedia.org/wiki/Xyzzyq"}]}})"},
        {"invalid title", R"({"query": {"pages": [{"title": "a[b", "invalidreason": "bad", "invalid": true}]}})"},
        {"empty title: no query at all", R"({"batchcomplete": true})"},
        {"no pages", R"({"query": {}})"},
    };
    for (const auto& c : cases) {
        const WikiPageData page = parsed(c.reply, "Xyzzyq");
        EXPECT_FALSE(page.exists) << c.name;
    }
}

// The reply has no "extract" member, which must give an empty summary and not an exception.
TEST(WikipediaReply, ExistingPageWithoutIntroductionHasAnEmptySummary) {
    const WikiPageData page =
        parsed(R"({"query": {"pages": [{"ns": 0, "title": "Empty", "fullurl": "u"}]}})", "Empty");
    EXPECT_TRUE(page.exists);
    EXPECT_EQ(page.summary, "");
}

TEST(WikipediaReply, ApiErrorThrows) {
    EXPECT_THROW(parsed(R"({"error": {"code": "x", "info": "Bad request."}})", "t"), std::runtime_error);
    // Valid JSON of the wrong shape. The JSON library's own exceptions do not derive from
    // std::runtime_error, so letting one escape would fail this line.
    EXPECT_THROW(parsed(R"([1, 2])", "t"), std::runtime_error);
}

TEST(WikipediaBase, LanguageGoesIntoTheHostOnlyWhenPlain) {
    // A value inherited from the environment would replace the host expected below.
    unsetenv("QUILLANE_WIKIPEDIA_URL");
    EXPECT_EQ(wikipedia_base("fr"), "https://fr.wikipedia.org");
    EXPECT_EQ(wikipedia_base("zh-min-nan"), "https://zh-min-nan.wikipedia.org");
    const char* unsafe[] = {"", "evil.com/", "en.evil.com", "fr@evil", "EN", "-fr", "fr-", "f r", "../x"};
    for (const char* code : unsafe) {
        EXPECT_THROW(wikipedia_base(code), std::invalid_argument) << code;
    }
    setenv("QUILLANE_WIKIPEDIA_URL", "http://127.0.0.1:9/{lang}", 1);
    EXPECT_EQ(wikipedia_base("de"), "http://127.0.0.1:9/de");
    // Without the {lang} placeholder the address is used as it stands.
    setenv("QUILLANE_WIKIPEDIA_URL", "http://127.0.0.1:9", 1);
    EXPECT_EQ(wikipedia_base("de"), "http://127.0.0.1:9");
    unsetenv("QUILLANE_WIKIPEDIA_URL");
}

TEST(WikipediaClient, CreationNeedsAPlainCode) {
    EXPECT_EQ(WikipediaClient("Kavrilo/1.0", "fr").language(), "fr");
    EXPECT_THROW(WikipediaClient("Kavrilo/1.0", "fr.evil.com"), std::invalid_argument);
}

}  // namespace
}  // namespace quillane
