/*
 * Parses small HTML pages and checks what queries, text extraction, removal and character decoding
 * give back. A test gets elements through the page's root by tag and class, then reads them with
 * text(), whose argument is put between the pieces of text. The page stays in scope while its
 * elements are in use. The encoding tests feed raw bytes and expect UTF-8 out.
 */
#include "platform/html.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

// Reduces the elements to their texts, so that one comparison checks which elements were found,
// how many and in what order.
std::vector<std::string> texts(const std::vector<HtmlElement>& elements) {
    std::vector<std::string> out;
    for (const HtmlElement& element : elements) out.push_back(element.text(" "));
    return out;
}

TEST(HtmlQueries, MatchWholeClassTokensAtAnyDepthInDocumentOrder) {
    // The second paragraph's class list is split at runs of spaces and at a tab. Attribute names
    // match in any case, as CLASS does, but class values do not, so Note is left out.
    HtmlDocument page = HtmlDocument::parse(
        "<div><p class='note'>a</p><section><p class=' big  note\tx'>b</p></section>"
        "<p class='notes'>not c</p><p class='Note'>not d</p><span class='note'>not e</span>"
        "<p CLASS='note'>f</p></div>");
    EXPECT_EQ(texts(page.root().find_all("p", "note")), (std::vector<std::string>{"a", "b", "f"}));
    const std::optional<HtmlElement> first = page.root().find_first("span", "note");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(""), "not e");
    // A mere beginning of a class token, here "no" of "note", is no match.
    EXPECT_FALSE(page.root().find_first("p", "no"));
}

TEST(HtmlQueries, SearchOnlyInsideTheElement) {
    HtmlDocument page = HtmlDocument::parse("<ul class='list'><li class='x'>in</li></ul><li class='x'>out</li>");
    const std::optional<HtmlElement> list = page.root().find_first("ul", "list");
    ASSERT_TRUE(list);
    EXPECT_EQ(texts(list->find_all("li", "x")), (std::vector<std::string>{"in"}));
    EXPECT_TRUE(list->find_all("ul", "list").empty()) << "the element itself is not its own descendant";
}

TEST(HtmlQueries, FindElementsOfAnyTagBearingAnyClassOfAList) {
    HtmlDocument page = HtmlDocument::parse(
        "<div><b class='one'>1</b><i class='two other'>2</i><p class='three'>3</p><u class='one'><s class='two'>4</s></u></div>");
    const auto found = page.root().find_all_with_any_class({"one", "two"});
    // The u element and the s inside it both match, and each has the text 4, so 4 is listed twice.
    // The p of class three is left out.
    EXPECT_EQ(texts(found), (std::vector<std::string>{"1", "2", "4", "4"}));
}

TEST(HtmlText, TrimsEachTextNodeAndDropsEmptyOnes) {
    HtmlDocument page = HtmlDocument::parse(
        "<p class='t'>  Un <em>grand</em>\n saut\u00a0; <!-- comment --> <b> </b>l'<i>\u00a0\u00e9lan\u00a0</i> </p>");
    const std::optional<HtmlElement> p = page.root().find_first("p", "t");
    ASSERT_TRUE(p);
    // The no-break space before the semicolon is inside its text node and stays, while those
    // around the word in the i element are trimmed. The b element holds only a space and so adds
    // no separator.
    EXPECT_EQ(p->text(" "), "Un grand saut\u00a0; l' \u00e9lan") << "inner white space stays, comments are no text";
    EXPECT_EQ(p->text(""), "Ungrandsaut\u00a0;l'\u00e9lan");
}

TEST(HtmlRemove, TakesTheElementAndItsContentOutButKeepsItReadable) {
    HtmlDocument page = HtmlDocument::parse(
        "<div class='all'>keep <span class='gone'>drop <b class='inner'>deep</b></span> end</div>");
    const std::optional<HtmlElement> all = page.root().find_first("div", "all");
    ASSERT_TRUE(all);
    // Both handles are taken before anything is removed, because a search from the outer element
    // no longer reaches them afterwards.
    std::optional<HtmlElement> gone = all->find_first("span", "gone");
    std::optional<HtmlElement> inner = all->find_first("b", "inner");
    ASSERT_TRUE(gone && inner);
    gone->remove();
    EXPECT_EQ(all->text(" "), "keep end");
    EXPECT_EQ(gone->text(" "), "drop deep") << "a removed element still holds its content";
    // Removal also works inside a detached subtree: the b element leaves the span, whose text
    // shrinks from "drop deep" to "drop". The repeated removal of the span changes nothing.
    inner->remove();  // inside an element already removed
    gone->remove();   // twice
    EXPECT_EQ(gone->text(" "), "drop");
    EXPECT_EQ(inner->text(" "), "deep");
}

TEST(HtmlEncoding, LatinOneLabelsAreReadAsWindows1252) {
    // The literal is split after \x93 because a hex escape takes in every hex digit that follows,
    // and c, a and f are hex digits. Bytes 0x93, 0x94 and 0x80 are the curly quotes and the euro
    // sign in windows-1252 but control characters in real Latin-1.
    const std::string body = "<body><p class='t'>\x93" "caf\xe9\x94 \x80 \x81x</p></body>";
    const char* labels[] = {
        "<meta charset='iso-8859-1'>",
        "<meta charset='ISO-8859-1'>",
        "<meta charset='latin1'>",
        "<meta http-equiv='Content-Type' content='text/html; charset=iso-8859-1'>",
        "<meta charset='windows-1252'>",
        "<meta charset='us-ascii'>",
    };
    for (const char* label : labels) {
        HtmlDocument page = HtmlDocument::parse(std::string("<html><head>") + label + "</head>" + body + "</html>");
        const std::optional<HtmlElement> p = page.root().find_first("p", "t");
        ASSERT_TRUE(p) << label;
        // U+0081 has no windows-1252 character and stays a C1 control, as browsers read it.
        EXPECT_EQ(p->text(" "), "\u201Ccaf\u00e9\u201D \u20AC \u0081x") << label;
    }
}

TEST(HtmlEncoding, OtherDeclaredCharsetsAreHonoured) {
    // Byte 0xA4 is the euro sign in ISO-8859-15 but the general currency sign in windows-1252, so
    // that row fails if the two are confused. The last row has no declaration and must still be
    // read as UTF-8.
    const struct {
        const char* name;
        std::string page;
        const char* text;
    } cases[] = {
        {"UTF-8", "<html><head><meta charset='utf-8'></head><body><p class='t'>caf\xc3\xa9 \xe2\x82\xac</p></body></html>",
         "caf\u00e9 \u20AC"},
        {"ISO-8859-15", "<html><head><meta charset='iso-8859-15'></head><body><p class='t'>\xa4 caf\xe9</p></body></html>",
         "\u20AC caf\u00e9"},
        {"undeclared UTF-8", "<html><body><p class='t'>d\xc3\xa9j\xc3\xa0</p></body></html>", "d\u00e9j\u00e0"},
    };
    for (const auto& c : cases) {
        HtmlDocument page = HtmlDocument::parse(c.page);
        const std::optional<HtmlElement> p = page.root().find_first("p", "t");
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->text(" "), c.text) << c.name;
    }
}

}  // namespace
}  // namespace quillane
