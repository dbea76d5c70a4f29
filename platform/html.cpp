/*
 * Parses HTML through libxml2 and answers tag, class and text queries on the resulting tree.
 * Parsing may run twice: the first pass finds the page's encoding, and a page with a windows-1252
 * label is converted to UTF-8 here and parsed again. The document and the elements found in it
 * share ownership of one tree, which is freed when the last of them goes. The queries all go
 * through one walk over the descendants, each with its own visitor.
 */
#include "platform/html.h"

#include <array>
#include <climits>
#include <cstdint>
#include <functional>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "platform/shared_library.h"
#include "platform/unicode_text.h"

namespace quillane {

namespace {

// libxml2 (with ICU behind it) costs milliseconds at start-up, so it is opened on first use.
struct LibXml {
    // Must stay the first member: members are initialised in order of declaration, and the ones
    // below look up their functions in it.
    SharedLibrary library{"libxml2.so.2", "libxml2.so"};
    decltype(&htmlReadMemory) read_memory = library.function<decltype(htmlReadMemory)>("htmlReadMemory");
    decltype(&xmlFreeDoc) free_doc = library.function<decltype(xmlFreeDoc)>("xmlFreeDoc");
    decltype(&xmlUnlinkNode) unlink_node = library.function<decltype(xmlUnlinkNode)>("xmlUnlinkNode");
    decltype(&xmlFreeNode) free_node = library.function<decltype(xmlFreeNode)>("xmlFreeNode");
};

// If opening the library throws, the static stays uninitialised and the next call tries again. The
// error is turned into HtmlError, so callers have one type to catch.
const LibXml& libxml() {
    try {
        static const LibXml instance;
        return instance;
    } catch (const LibraryUnavailable& error) {
        throw HtmlError(error.what());
    }
}

// Malformed markup is repaired as far as possible, messages are kept off the console, and nothing
// is fetched from the network.
constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

// The labels browsers read as windows-1252 (WHATWG Encoding Standard).
constexpr std::array<std::string_view, 17> kWindows1252Labels = {
    "ansi_x3.4-1968", "ascii",    "cp1252",   "cp819",      "csisolatin1",     "ibm819",
    "iso-8859-1",     "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987",
    "l1",             "latin1",   "us-ascii", "windows-1252", "x-cp1252"};

// windows-1252 bytes 0x80 to 0x9F; the five unassigned ones keep their C1 code point.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Compares without regard to ASCII case or surrounding white space, so " Latin1 " matches
// "latin1". A null encoding, which a page without a known one has, does not match.
bool is_windows_1252_label(const xmlChar* encoding) {
    if (!encoding) return false;
    std::string label;
    for (const xmlChar* c = encoding; *c; ++c) {
        const char ch = static_cast<char>(*c);
        label += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    const auto first = label.find_first_not_of(" \t\r\n\f");
    const auto last = label.find_last_not_of(" \t\r\n\f");
    if (first == std::string::npos) return false;
    label = label.substr(first, last - first + 1);
    for (const std::string_view known : kWindows1252Labels) {
        if (label == known) return true;
    }
    return false;
}

// Handles code points up to U+FFFF, which covers the table above and all single bytes. U+20AC
// takes the last branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Our own table: iconv refuses the unassigned bytes and libxml2 then drops the rest of the page.
std::string windows_1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Outside this range a windows-1252 byte equals its code point: 0xE9 is U+00E9 and becomes
        // C3 A9, while 0x80 goes through the table to U+20AC.
        if (byte >= 0x80 && byte <= 0x9F) {
            append_utf8(out, kWindows1252High[byte - 0x80]);
        } else {
            append_utf8(out, byte);
        }
    }
    return out;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// libxml2 keeps an attribute's value as a list of child nodes, so the pieces are joined.
std::string attribute_value(const xmlAttr* attribute) {
    std::string value;
    for (const xmlNode* child = attribute->children; child; child = child->next) {
        if (child->content) value += reinterpret_cast<const char*>(child->content);
    }
    return value;
}

// Splits the class attribute at white space and compares whole tokens, case included: "btn
// btn-primary" has the classes "btn" and "btn-primary" but not "primary". An empty class name
// matches nothing, because empty tokens are skipped.
bool node_has_class(const xmlNode* node, std::string_view class_name) {
    if (node->type != XML_ELEMENT_NODE) return false;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (std::string_view(reinterpret_cast<const char*>(attribute->name)) != "class") continue;
        const std::string value = attribute_value(attribute);
        std::size_t i = 0;
        while (i < value.size()) {
            while (i < value.size() && is_ascii_space(value[i])) ++i;
            std::size_t j = i;
            while (j < value.size() && !is_ascii_space(value[j])) ++j;
            if (j > i && std::string_view(value).substr(i, j - i) == class_name) return true;
            i = j;
        }
    }
    return false;
}

// The comparison is exact, and libxml2's HTML parser stores tag names in lower case, so `tag` must
// be in lower case too.
bool node_has_tag(const xmlNode* node, std::string_view tag) {
    return node->type == XML_ELEMENT_NODE && node->name &&
           std::string_view(reinterpret_cast<const char*>(node->name)) == tag;
}

// Visits the descendants of `scope` in document order.
void for_each_descendant(xmlNode* scope, const std::function<bool(xmlNode*)>& visit) {
    // Walks by the tree's own links instead of recursion, so deep nesting does not use up the
    // stack. The visitor must not unlink the node it is given, since the walk goes on from that
    // node's children, sibling and parent.
    xmlNode* node = scope->children;
    while (node) {
        if (!visit(node)) return;
        // The children of an entity reference belong to the entity's declaration, not to this part
        // of the tree.
        if (node->children && node->type != XML_ENTITY_REF_NODE) {
            node = node->children;
            continue;
        }
        // After a leaf, climbs to the nearest ancestor that has a next sibling. Stopping at
        // `scope` keeps the walk from running on into the siblings of `scope` itself.
        while (node && node != scope && !node->next) {
            node = node->parent;
        }
        if (!node || node == scope) return;
        node = node->next;
    }
}

}  // namespace

// Owns the document and the nodes taken out of it. It cannot be copied, because two copies would
// free the same document twice.
struct HtmlTree {
    explicit HtmlTree(htmlDocPtr document) : document(document) {}
    HtmlTree(const HtmlTree&) = delete;
    HtmlTree& operator=(const HtmlTree&) = delete;
    ~HtmlTree() {
        // Removed nodes first: their names may live in the document's dictionary.
        for (xmlNode* node : removed) libxml().free_node(node);
        libxml().free_doc(document);
    }
    htmlDocPtr document;
    // Unlinked nodes are no longer reached by xmlFreeDoc, so they are kept here for the
    // destructor.
    std::vector<xmlNode*> removed;
};

HtmlDocument HtmlDocument::parse(std::string_view bytes) {
    const LibXml& xml = libxml();
    // htmlReadMemory takes the size as an int, so a larger one would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw HtmlError("HTML document too large");
    auto read = [&](std::string_view data, const char* encoding) {
        htmlDocPtr document =
            xml.read_memory(data.data(), static_cast<int>(data.size()), nullptr, encoding, kParseOptions);
        if (!document) throw HtmlError("no HTML document could be read");
        return std::make_shared<HtmlTree>(document);
    };
    auto tree = read(bytes, nullptr);
    if (is_windows_1252_label(tree->document->encoding)) {
        // Frees the first tree before the second parse, so the two are not in memory together.
        tree.reset();
        // The encoding is passed explicitly because the page still carries its old label, which no
        // longer fits the converted bytes.
        tree = read(windows_1252_to_utf8(bytes), "UTF-8");
    }
    return HtmlDocument(std::move(tree));
}

HtmlElement HtmlDocument::root() const {
    // libxml2 gives documents and nodes the same leading fields, so the walk can start from the
    // document. Code that reads element fields, such as `properties`, has to check the type first.
    return HtmlElement(reinterpret_cast<xmlNode*>(tree_->document), tree_);
}

std::optional<HtmlElement> HtmlElement::find_first(std::string_view tag, std::string_view class_name) const {
    std::optional<HtmlElement> found;
    for_each_descendant(static_cast<xmlNode*>(node_), [&](xmlNode* node) {
        if (node_has_tag(node, tag) && node_has_class(node, class_name)) {
            // The element takes a share of the tree, so it stays usable after the HtmlDocument is
            // gone.
            found = HtmlElement(node, tree_);
            return false;
        }
        return true;
    });
    return found;
}

// The walk is over before the list is returned, so a caller may remove() elements while going
// through it. Matches nested inside other matches are listed too.
std::vector<HtmlElement> HtmlElement::find_all(std::string_view tag, std::string_view class_name) const {
    std::vector<HtmlElement> found;
    for_each_descendant(static_cast<xmlNode*>(node_), [&](xmlNode* node) {
        if (node_has_tag(node, tag) && node_has_class(node, class_name)) found.push_back(HtmlElement(node, tree_));
        return true;
    });
    return found;
}

std::vector<HtmlElement> HtmlElement::find_all_with_any_class(const std::vector<std::string_view>& class_names) const {
    std::vector<HtmlElement> found;
    for_each_descendant(static_cast<xmlNode*>(node_), [&](xmlNode* node) {
        for (const std::string_view class_name : class_names) {
            if (node_has_class(node, class_name)) {
                found.push_back(HtmlElement(node, tree_));
                // Without this an element with two of the classes would be listed twice.
                break;
            }
        }
        return true;
    });
    return found;
}

void HtmlElement::remove() {
    auto* node = static_cast<xmlNode*>(node_);
    // The document itself stays, and an element already taken out is not taken out twice.
    if (node->type != XML_ELEMENT_NODE || !node->parent) return;
    libxml().unlink_node(node);
    // Freeing waits for the tree's destructor, because other HtmlElements may still point to this
    // node or into it. A descendant removed later is first unlinked from this node, so neither is
    // freed twice.
    tree_->removed.push_back(node);
}

// Text nodes " a ", " " and "b" with the separator "|" give "a|b": the blank node adds neither
// text nor separator. CDATA nodes count as text.
std::string HtmlElement::text(std::string_view separator) const {
    std::string joined;
    bool first = true;
    for_each_descendant(static_cast<xmlNode*>(node_), [&](xmlNode* node) {
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content) {
            const std::string_view piece = trim(reinterpret_cast<const char*>(node->content));
            if (!piece.empty()) {
                if (!first) joined += separator;
                joined += piece;
                first = false;
            }
        }
        return true;
    });
    return joined;
}

bool HtmlElement::has_class(std::string_view class_name) const {
    return node_has_class(static_cast<const xmlNode*>(node_), class_name);
}

}  // namespace quillane
