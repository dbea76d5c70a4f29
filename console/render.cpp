#include "console/render.h"

#include <algorithm>
#include <numeric>

#include "console/highlight.h"

namespace quillane {
namespace {

constexpr int kMinimumPanelWidth = 5;

std::string repeat(std::string_view piece, int count) {
    std::string out;
    if (count <= 0) return out;
    out.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

ShapedText shape_markup(std::string_view markup, const Style& base = {}) { return shape(parse_markup(markup, base)); }

ShapedText shape_styled(const StyledText& text) { return shape({{text.text, style_of(text.style)}}); }

std::vector<RenderedLine> panel_lines(const Panel& panel, const OutputMode& mode) {
    const int total = std::max(mode.width, kMinimumPanelWidth);
    const int inner = total - 4;
    const Style border = style_of(panel.border_style);
    std::vector<RenderedLine> lines;

    RenderedLine title;
    if (panel.title) title = single_line(shape_markup(*panel.title, border), total - 6, mode);
    if (title.width > 0) {
        const int dashes = total - 4 - title.width;
        const int left = dashes / 2;
        lines.push_back({styled("╭" + repeat("─", left) + " ", border, mode) + title.bytes +
                             styled(" " + repeat("─", dashes - left) + "╮", border, mode),
                         total});
    } else {
        lines.push_back({styled("╭" + repeat("─", total - 2) + "╮", border, mode), total});
    }

    const bool markup_body = std::holds_alternative<std::string>(panel.body);
    const ShapedText body = markup_body ? shape_markup(std::get<std::string>(panel.body))
                                        : shape_styled(std::get<StyledText>(panel.body));
    const Justify how = markup_body ? Justify::left : std::get<StyledText>(panel.body).justify;
    const std::string side = styled("│", border, mode);
    for (RenderedLine& line : wrap(body, inner, mode)) {
        line = justify(std::move(line), inner, how);
        lines.push_back({side + " " + line.bytes + " " + side, line.width + 4});
    }

    RenderedLine subtitle;
    if (panel.subtitle) subtitle = single_line(shape_markup(*panel.subtitle, border), total - 7, mode);
    if (subtitle.width > 0) {
        lines.push_back({styled("╰" + repeat("─", total - 6 - subtitle.width) + " ", border, mode) + subtitle.bytes +
                             styled(" ──╯", border, mode),
                         total});
    } else {
        lines.push_back({styled("╰" + repeat("─", total - 2) + "╯", border, mode), total});
    }
    return lines;
}

// Narrows the widest flexible columns first until the total fits in `available`.
void collapse(std::vector<int>& widths, const std::vector<bool>& fixed, int available) {
    int excess = std::accumulate(widths.begin(), widths.end(), 0) - available;
    while (excess > 0) {
        int widest = 0;
        int second = 1;
        int count = 0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (fixed[c]) continue;
            if (widths[c] > widest) {
                second = std::max(second, widest);
                widest = widths[c];
                count = 1;
            } else if (widths[c] == widest) {
                ++count;
            } else {
                second = std::max(second, widths[c]);
            }
        }
        if (widest <= 1) return;
        const int room = (widest - second) * count;
        const int cut = std::min(room, excess);
        int each = cut / count;
        int extra = cut % count;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (fixed[c] || widths[c] != widest) continue;
            widths[c] -= each + (extra > 0 ? 1 : 0);
            if (extra > 0) --extra;
        }
        excess -= cut;
    }
}

std::vector<RenderedLine> table_lines(const Table& table, const OutputMode& mode) {
    const std::size_t count = table.columns.size();
    if (count == 0) return {};
    const Style border = style_of(table.style);
    const Style header = table.header_style.empty() ? Style{kBold, 0, {}} : style_of(table.header_style);

    std::vector<ShapedText> headings;
    for (const Column& column : table.columns) headings.push_back(shape_markup(column.heading, header));
    std::vector<std::vector<ShapedText>> rows;
    for (const std::vector<std::string>& row : table.rows) {
        std::vector<ShapedText> cells;
        for (std::size_t c = 0; c < count; ++c) {
            cells.push_back(shape_markup(c < row.size() ? row[c] : std::string(), style_of(table.columns[c].style)));
        }
        rows.push_back(std::move(cells));
    }

    std::vector<int> widths(count, 1);
    std::vector<bool> fixed(count, false);
    for (std::size_t c = 0; c < count; ++c) {
        if (const std::optional<int> width = table.columns[c].width) {
            widths[c] = std::max(*width, 1);
            fixed[c] = true;
            continue;
        }
        widths[c] = std::max(widths[c], widest_line(headings[c]));
        for (const std::vector<ShapedText>& row : rows) widths[c] = std::max(widths[c], widest_line(row[c]));
    }
    const int chrome = static_cast<int>(3 * count + 1);
    collapse(widths, fixed, mode.width - chrome);
    const int table_width = std::accumulate(widths.begin(), widths.end(), chrome);

    const auto rule = [&](std::string_view left, std::string_view fill, std::string_view middle,
                          std::string_view right) {
        std::string bytes(left);
        for (std::size_t c = 0; c < count; ++c) {
            bytes += repeat(fill, widths[c] + 2);
            bytes += c + 1 < count ? middle : right;
        }
        return RenderedLine{styled(bytes, border, mode), table_width};
    };

    std::vector<RenderedLine> lines;
    const auto add_row = [&](const std::vector<ShapedText>& cells, std::string_view bar) {
        std::vector<std::vector<RenderedLine>> wrapped;
        std::size_t height = 1;
        for (std::size_t c = 0; c < count; ++c) {
            wrapped.push_back(wrap(cells[c], widths[c], mode));
            height = std::max(height, wrapped.back().size());
        }
        const std::string side = styled(bar, border, mode);
        for (std::size_t h = 0; h < height; ++h) {
            RenderedLine line{side, 1};
            for (std::size_t c = 0; c < count; ++c) {
                RenderedLine cell = h < wrapped[c].size() ? std::move(wrapped[c][h]) : RenderedLine{};
                cell = justify(std::move(cell), widths[c], table.columns[c].justify);
                line.bytes += " " + cell.bytes + " " + side;
                line.width += cell.width + 3;
            }
            lines.push_back(std::move(line));
        }
    };

    if (!table.title.empty()) {
        // A title wider than a narrow table goes past its edge rather than being wrapped to it.
        const int title_width = std::max(table_width, mode.width);
        for (RenderedLine& line : wrap(shape_markup(table.title, Style{kItalic, 0, {}}), title_width, mode)) {
            lines.push_back(justify(std::move(line), table_width, Justify::center, true));
        }
    }
    lines.push_back(rule("┏", "━", "┳", "┓"));
    add_row(headings, "┃");
    lines.push_back(rule("┡", "━", "╇", "┩"));
    for (const std::vector<ShapedText>& row : rows) add_row(row, "│");
    lines.push_back(rule("└", "─", "┴", "┘"));
    return lines;
}

std::vector<RenderedLine> tree_lines(const Tree& tree, const OutputMode& mode) {
    std::vector<RenderedLine> lines = wrap(shape_markup(tree.label), mode.width, mode);
    const int child_width = std::max(mode.width - 4, 1);
    for (std::size_t i = 0; i < tree.children.size(); ++i) {
        const bool last = i + 1 == tree.children.size();
        bool first = true;
        for (RenderedLine& line : wrap(shape_markup(tree.children[i]), child_width, mode)) {
            const std::string_view guide = first ? (last ? "└── " : "├── ") : (last ? "    " : "│   ");
            lines.push_back({std::string(guide) + line.bytes, line.width + 4});
            first = false;
        }
    }
    return lines;
}

std::vector<RenderedLine> styled_text_lines(const StyledText& text, const OutputMode& mode) {
    std::vector<RenderedLine> lines = wrap(shape_styled(text), mode.width, mode);
    for (RenderedLine& line : lines) line = justify(std::move(line), mode.width, text.justify, true);
    return lines;
}

std::string join(const std::vector<RenderedLine>& lines) {
    std::size_t size = lines.size();
    for (const RenderedLine& line : lines) size += line.bytes.size();
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i].bytes;
    }
    return out;
}

}  // namespace

std::vector<RenderedLine> render_lines(const Renderable& object, const OutputMode& mode) {
    struct Visitor {
        const OutputMode& mode;
        std::vector<RenderedLine> operator()(const Panel& panel) const { return panel_lines(panel, mode); }
        std::vector<RenderedLine> operator()(const Table& table) const { return table_lines(table, mode); }
        std::vector<RenderedLine> operator()(const Tree& tree) const { return tree_lines(tree, mode); }
        std::vector<RenderedLine> operator()(const StyledText& text) const { return styled_text_lines(text, mode); }
        std::vector<RenderedLine> operator()(const HighlightedLine& line) const {
            return wrap(shape(highlight(line.text, line.emphasis)), mode.width, mode);
        }
    };
    return std::visit(Visitor{mode}, object);
}

std::vector<RenderedLine> render_markup_lines(std::string_view markup, const OutputMode& mode) {
    return wrap(shape_markup(markup), mode.width, mode);
}

std::string render(const Renderable& object, const OutputMode& mode) { return join(render_lines(object, mode)); }

std::string render_markup(std::string_view markup, const OutputMode& mode) {
    return join(render_markup_lines(markup, mode));
}

}  // namespace quillane
