// platform/html.h: HTML documents read by libxml2 (loaded at first use) and the class queries.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

// libxml2 cannot be loaded, or the bytes give no document.
struct HtmlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct HtmlTree;

// An element of a parsed document (or the document itself); valid while its document lives,
// also after it was removed from the tree.
class HtmlElement {
public:
    // Queries search the descendants in document order; a class matches a whole token of
    // the class attribute.
    std::optional<HtmlElement> find_first(std::string_view tag, std::string_view class_name) const;
    std::vector<HtmlElement> find_all(std::string_view tag, std::string_view class_name) const;
    std::vector<HtmlElement> find_all_with_any_class(const std::vector<std::string_view>& class_names) const;

    // Takes the element and its content out of the tree.
    void remove();

    // The descendant text nodes, each trimmed of white space, empty ones dropped, joined
    // with `separator`.
    std::string text(std::string_view separator) const;

    bool has_class(std::string_view class_name) const;

private:
    friend class HtmlDocument;
    HtmlElement(void* node, std::shared_ptr<HtmlTree> tree) : node_(node), tree_(std::move(tree)) {}
    void* node_;
    std::shared_ptr<HtmlTree> tree_;
};

class HtmlDocument {
public:
    // The character encoding comes from the document; a page labelled Latin-1 (or another
    // label that browsers read as windows-1252) is read as windows-1252. Throws HtmlError.
    static HtmlDocument parse(std::string_view bytes);

    HtmlElement root() const;

private:
    explicit HtmlDocument(std::shared_ptr<HtmlTree> tree) : tree_(std::move(tree)) {}
    std::shared_ptr<HtmlTree> tree_;
};

}  // namespace quillane
