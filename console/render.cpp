/*
 * Draws panels, tables, trees and styled, highlighted or marked-up text as lines of terminal bytes
 * appended to a string. Each object gets one Drawing, whose line function shapes text into a
 * shared ShapedText, wraps it into slices and writes those slices between borders or guides. The
 * Drawing puts in the line breaks, runs the spill and counts the lines, and that count is what
 * `render_to` returns. The buffers belong to the thread and are emptied when a Drawing ends, so
 * the next one can rely on finding them empty.
 */
#include "console/render.h"

#include <algorithm>
#include <numeric>

#include "console/highlight.h"

namespace quillane {
namespace {

// Two borders, two spaces and one column of text: "│ x │".
constexpr int kMinimumPanelWidth = 5;

std::string repeat(std::string_view piece, int count) {
    std::string out;
    if (count <= 0) return out;
    out.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// Buffers kept from one drawing to the next, so that once they have grown, drawing a
// line allocates nothing.
struct Buffers {
    ShapedText text;  // the texts of the object drawn, or of the table row drawn
    std::vector<LineSlice> slices;
    std::vector<TextRange> ranges;  // of the cells of a table row
    std::vector<std::string> scratch;  // where the plain cells of a row may be made
    std::vector<int> plain_widths;  // of the plain cells of a table, as measured
};

constexpr std::size_t kKeptBytes = 256 * 1024;  // buffers a long object grew are given back

void clear(ShapedText& text) {
    text.bytes.clear();
    text.glyphs.clear();
    text.styles.clear();
}

// One drawing: its lines, written one after another into one string with line breaks
// between them (spilled between two lines when a spill is given), and this thread's
// buffers, emptied (drawings never nest).
class Drawing {
public:
    Drawing(std::string& out, const Spill& spill) : out_(out), spill_(spill), buffers_(thread_buffers()) {}
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    ~Drawing() {
        ShapedText& text = buffers_.text;
        // Counts capacities, not sizes, since capacity is what stays allocated between drawings.
        // For `scratch` only the string objects are counted, not their characters.
        const std::size_t held = text.bytes.capacity() + text.glyphs.capacity() * sizeof(Glyph) +
                                 text.styles.capacity() * sizeof(Style) +
                                 buffers_.slices.capacity() * sizeof(LineSlice) +
                                 buffers_.ranges.capacity() * sizeof(TextRange) + buffers_.scratch.capacity() * sizeof(std::string) +
                                 buffers_.plain_widths.capacity() * sizeof(int);
        if (held > kKeptBytes) {
            buffers_ = {};
            return;
        }
        clear(text);
        buffers_.slices.clear();
        buffers_.ranges.clear();
        buffers_.plain_widths.clear();
    }

    // The string at whose end the next line is to be written.
    std::string& next_line() {
        // The break goes before each line but the first, so the output does not end in one. The
        // spill runs first and may change the string, so take offsets into it only after this
        // call.
        if (count_++ > 0) {
            if (spill_) spill_();
            out_ += '\n';
        }
        return out_;
    }
    void add_line(std::string_view bytes) { next_line() += bytes; }
    std::size_t lines() const { return count_; }

    ShapedText& text() { return buffers_.text; }
    std::vector<LineSlice>& slices() { return buffers_.slices; }
    std::vector<TextRange>& ranges() { return buffers_.ranges; }
    std::vector<std::string>& scratch() { return buffers_.scratch; }
    std::vector<int>& plain_widths() { return buffers_.plain_widths; }

private:
    static Buffers& thread_buffers() {
        thread_local Buffers buffers;
        return buffers;
    }

    std::string& out_;
    const Spill& spill_;
    Buffers& buffers_;
    std::size_t count_ = 0;
};

// Adds to what `text` already holds. The range returned is good until the next `clear` of that
// text.
TextRange add_markup(ShapedText& text, std::string_view markup, const Style& base = {}) {
    TextShaper shaper(text);
    parse_markup(markup, base, shaper);
    return shaper.finish();
}

TextRange add_styled(ShapedText& text, const StyledText& styled_text) {
    TextShaper shaper(text);
    shaper.run(styled_text.text, style_of(styled_text.style));
    return shaper.finish();
}

// What goes around each line of a wrapped text.
struct Frame {
    std::string_view before = {};
    std::string_view after = {};
    int fill = 0;  // columns each line is justified to
    Justify how = Justify::left;
    bool left_only = false;
};

// Writes at least one line, even for an empty text, because `wrap_slices` adds at least one slice.
// The slices are cleared first since `wrap_slices` only adds to them.
void add_wrapped(Drawing& drawing, const TextRange& range, int width, const OutputMode& mode, const Frame& frame = {}) {
    const ShapedText& text = drawing.text();
    std::vector<LineSlice>& slices = drawing.slices();
    slices.clear();
    wrap_slices(text, range, width, slices);
    for (const LineSlice& slice : slices) {
        std::string& out = drawing.next_line();
        out += frame.before;
        // Measured after `before` is written, so that the padding goes inside the frame.
        const std::size_t start = out.size();
        justify_end(out, start, write_slice(text, slice, mode, out), frame.fill, frame.how, frame.left_only);
        out += frame.after;
    }
}

// Each line comes to `total` columns. Title and subtitle are shaped on top of the border's style,
// so they take its look where their own markup doesn't replace it.
void panel_lines(const Panel& panel, const OutputMode& mode, Drawing& drawing) {
    const int total = std::max(mode.width, kMinimumPanelWidth);
    const int inner = total - 4;
    const Style border = style_of(panel.border_style);
    ShapedText& text = drawing.text();

    RenderedLine title;
    if (panel.title) title = single_line(text, add_markup(text, *panel.title, border), total - 6, mode);
    if (title.width > 0) {
        // The 4 are two corners and two spaces. At 80 columns an 11 column title leaves 65 dashes,
        // 32 on the left and 33 on the right. Cutting the title to `total - 6` keeps a dash on
        // each side.
        const int dashes = total - 4 - title.width;
        const int left = dashes / 2;
        drawing.add_line(styled(std::string("╭") + repeat("─", left) + " ", border, mode) + title.bytes +
                         styled(std::string(" ") + repeat("─", dashes - left) + "╮", border, mode));
    } else {
        drawing.add_line(styled(std::string("╭") + repeat("─", total - 2) + "╮", border, mode));
    }

    const bool markup_body = std::holds_alternative<std::string>(panel.body);
    const TextRange body = markup_body ? add_markup(text, std::get<std::string>(panel.body))
                                        : add_styled(text, std::get<StyledText>(panel.body));
    const Justify how = markup_body ? Justify::left : std::get<StyledText>(panel.body).justify;
    const std::string side = styled("│", border, mode);
    // Frame holds views only. The strings joined here live until the end of this statement, which
    // is long enough for the call; a Frame kept in a variable would be left with dangling views.
    add_wrapped(drawing, body, inner, mode, {side + " ", " " + side, inner, how});

    RenderedLine subtitle;
    if (panel.subtitle) subtitle = single_line(text, add_markup(text, *panel.subtitle, border), total - 7, mode);
    if (subtitle.width > 0) {
        // Besides the dashes there are 6 columns: the left corner, two spaces and "──╯". The
        // subtitle's limit of `total - 7` therefore leaves at least one dash on its left.
        drawing.add_line(styled("╰" + repeat("─", total - 6 - subtitle.width) + " ", border, mode) + subtitle.bytes +
                         styled(" ──╯", border, mode));
    } else {
        drawing.add_line(styled("╰" + repeat("─", total - 2) + "╯", border, mode));
    }
}

// The measure of a plain text; at once for printable ASCII, a column a byte.
TextRange measure_plain(std::string_view plain, const Style& style) {
    if (is_printable_ascii(plain)) return {.widest_line = static_cast<int>(plain.size())};
    TextShaper measure;
    measure.run(plain, style);
    return measure.finish();
}

// Narrows the widest flexible columns first until the total fits in `available`.
void collapse(std::vector<int>& widths, const std::vector<char>& fixed, int available) {
    // Widths {30, 20, 5} with 40 available: the excess is 15. The first round takes 10 from the
    // widest, giving {20, 20, 5}; the second shares the remaining 5 between the two 20s, giving
    // {17, 18, 5}. When the total already fits, the excess is not positive and nothing is widened.
    int excess = std::accumulate(widths.begin(), widths.end(), 0) - available;
    while (excess > 0) {
        int widest = 0;
        // Starting at 1 sets the floor: no column is cut below one column.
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
        // Reached when all flexible columns are down to 1 or there are none; the table then stays
        // wider than `available`. It also keeps `count` from being 0 in the division below.
        if (widest <= 1) return;
        const int room = (widest - second) * count;
        const int cut = std::min(room, excess);
        int each = cut / count;
        int extra = cut % count;
        // The first `extra` of the widest columns give up one column more, so the cuts add up to
        // exactly `cut`.
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (fixed[c] || widths[c] != widest) continue;
            widths[c] -= each + (extra > 0 ? 1 : 0);
            if (extra > 0) --extra;
        }
        excess -= cut;
    }
}

// Works in two passes: the first measures cells to settle the column widths, the second shapes and
// draws row by row. Markup rows come first, then the plain ones. A plain cell in a flexible column
// is asked for in both passes and must give the same text each time, since the width from the
// first is used in the second. A table without columns draws no lines.
void table_lines(const Table& table, const OutputMode& mode, Drawing& drawing) {
    const std::size_t count = table.columns.size();
    if (count == 0) return;
    const Style border = style_of(table.style);
    const Style header = table.header_style.empty() ? Style{kBold, 0, {}} : style_of(table.header_style);
    std::vector<Style> cell_styles;
    for (const Column& column : table.columns) cell_styles.push_back(style_of(column.style));

    const std::size_t markup_rows = table.rows.size();
    const std::size_t row_count = markup_rows + table.plain_rows.count;
    std::vector<std::string>& scratch = drawing.scratch();
    // One string per column: the views of a row's cells may point into these and are all in use
    // together until the row is drawn.
    scratch.resize(count);
    // `row` counts from the first markup row, so it must be at least `markup_rows` or the
    // subtraction wraps round.
    const auto plain_cell = [&](std::size_t row, std::size_t c) {
        return table.plain_rows.cell(row - markup_rows, c, scratch[c]);
    };
    // Texts are shaped one row at a time into the drawing's text, so a long table holds one row.
    ShapedText& text = drawing.text();
    const auto add_plain = [&](std::string_view plain, const Style& style) {
        TextShaper shaper(text);
        shaper.run(plain, style);
        return shaper.finish();
    };
    const auto markup_cell = [&](std::size_t row, std::size_t c) {
        const std::vector<std::string>& cells = table.rows[row];
        // A row shorter than the table is filled up with empty cells; cells beyond the last column
        // are never read.
        return c < cells.size() ? std::string_view(cells[c]) : std::string_view();
    };
    const auto measure_cell = [&](std::size_t row, std::size_t c) {
        if (row >= markup_rows) return measure_plain(plain_cell(row, c), cell_styles[c]);
        TextShaper measure;
        parse_markup(markup_cell(row, c), cell_styles[c], measure);
        return measure.finish();
    };
    // The columns of a plain cell that is its own text on one line, else -1.
    const auto as_is_width = [](const TextRange& cell) { return cell.as_is && cell.line_breaks == 0 ? cell.widest_line : -1; };

    std::vector<int> widths(count, 1);
    std::vector<char> fixed(count, false);
    for (std::size_t c = 0; c < count; ++c) {
        if (const std::optional<int> width = table.columns[c].width) {
            widths[c] = std::max(*width, 1);
            fixed[c] = true;
        } else {
            TextShaper measure;
            parse_markup(table.columns[c].heading, header, measure);
            widths[c] = std::max(widths[c], measure.finish().widest_line);
        }
    }
    // Every cell of a column without a fixed width is measured; a plain one that is its own
    // text on one line is not shaped again: its width is kept (-1 for the others), to draw it
    // as it stands if it fits.
    std::vector<int>& plain_widths = drawing.plain_widths();
    const auto flexible = static_cast<std::size_t>(std::count(fixed.begin(), fixed.end(), false));
    plain_widths.reserve(table.plain_rows.count * flexible);
    for (std::size_t row = 0; row < row_count; ++row) {
        for (std::size_t c = 0; c < count; ++c) {
            // A fixed column's cells can't change its width, so measuring them here would be
            // wasted. The drawing loop must skip the same cells when it reads `plain_widths`.
            if (fixed[c]) continue;
            const TextRange cell = measure_cell(row, c);
            widths[c] = std::max(widths[c], cell.widest_line);
            if (row >= markup_rows) plain_widths.push_back(as_is_width(cell));
        }
    }
    // Each column brings two spaces and a bar, and one more bar closes the row: 3 columns take 10,
    // leaving 70 of 80 for the cells.
    const int chrome = static_cast<int>(3 * count + 1);
    collapse(widths, fixed, mode.width - chrome);
    const int table_width = std::accumulate(widths.begin(), widths.end(), chrome);

    const auto rule = [&](std::string_view left, std::string_view fill, std::string_view middle,
                          std::string_view right) {
        std::string bytes(left);
        for (std::size_t c = 0; c < count; ++c) {
            // The 2 covers the spaces on both sides of a cell, so that the joints line up with the
            // bars.
            bytes += repeat(fill, widths[c] + 2);
            bytes += c + 1 < count ? middle : right;
        }
        drawing.add_line(styled(bytes, border, mode));
    };

    // The row being drawn: each cell either shaped (its text in `ranges`, its lines in
    // `slices`) or a plain text written as it stands (in `as_is`, with its width).
    std::vector<TextRange>& ranges = drawing.ranges();
    ranges.resize(count);
    struct AsIs {
        std::string_view text;
        int width = -1;  // -1: shaped
    };
    // All start as shaped, which the heading row relies on: it is drawn before any of these are
    // set.
    std::vector<AsIs> as_is(count);
    std::vector<LineSlice>& slices = drawing.slices();
    std::vector<std::size_t> first_slice(count + 1);  // of each cell of the row, in `slices`
    // `bar` before, between and after the cells, a space on each side of a cell.
    struct Bars {
        std::string first;
        std::string between;
        std::string last;
    };
    const auto bars = [&](std::string_view bar) {
        const std::string side = styled(bar, border, mode);
        return Bars{side + " ", " " + side + " ", " " + side};
    };
    // Draws one table row as many lines high as its tallest cell, and at least one. `ranges` and
    // `as_is` must be filled for each column first.
    const auto add_row = [&](const Bars& bars) {
        slices.clear();
        std::size_t height = 1;
        for (std::size_t c = 0; c < count; ++c) {
            first_slice[c] = slices.size();
            if (as_is[c].width >= 0) continue;
            wrap_slices(text, ranges[c], widths[c], slices);
            height = std::max(height, slices.size() - first_slice[c]);
        }
        // The end mark lets a cell's slices be found as first_slice[c] up to first_slice[c + 1].
        // For cells of 2 lines, as it stands, and 1 line the array is {0, 2, 2, 3}, so on the
        // second line the last cell's index 3 is out of its range and it stays blank.
        first_slice[count] = slices.size();
        for (std::size_t h = 0; h < height; ++h) {
            std::string& out = drawing.next_line();
            out += bars.first;
            for (std::size_t c = 0; c < count; ++c) {
                if (c > 0) out += bars.between;
                const std::size_t start = out.size();
                int columns = 0;
                if (as_is[c].width >= 0) {
                    if (h == 0) {
                        append_styled(out, as_is[c].text, cell_styles[c], mode);
                        columns = as_is[c].width;
                    }
                } else if (const std::size_t slice = first_slice[c] + h; slice < first_slice[c + 1]) {
                    columns = write_slice(text, slices[slice], mode, out);
                }
                // Runs for blank cells too: with 0 columns written it fills the whole width, which
                // keeps the bars aligned.
                justify_end(out, start, columns, widths[c], table.columns[c].justify);
            }
            out += bars.last;
        }
    };

    if (!table.title.empty()) {
        // A title wider than a narrow table goes past its edge rather than being wrapped to it.
        const int title_width = std::max(table_width, mode.width);
        clear(text);
        const TextRange title = add_markup(text, table.title, Style{kItalic, 0, {}});
        add_wrapped(drawing, title, title_width, mode, {.fill = table_width, .how = Justify::center, .left_only = true});
    }
    rule("┏", "━", "┳", "┓");
    clear(text);
    for (std::size_t c = 0; c < count; ++c) ranges[c] = add_markup(text, table.columns[c].heading, header);
    add_row(bars("┃"));
    rule("┡", "━", "╇", "┩");
    const Bars row_bars = bars("│");
    // Walks the kept widths in the order in which they were measured: row by row, flexible columns
    // only.
    const int* measured = plain_widths.data();
    for (std::size_t row = 0; row < row_count; ++row) {
        // Drops the previous row's shaped text, which makes its ranges stale; each cell below gets
        // a new range or is marked to be written as it stands.
        clear(text);
        for (std::size_t c = 0; c < count; ++c) {
            as_is[c].width = -1;
            if (row < markup_rows) {
                ranges[c] = add_markup(text, markup_cell(row, c), cell_styles[c]);
                continue;
            }
            const std::string_view plain = plain_cell(row, c);
            int width = 0;
            if (fixed[c]) {  // not measured yet
                width = as_is_width(measure_plain(plain, cell_styles[c]));
            } else {
                width = *measured++;
            }
            // A column's style has no link (style words only), as `append_styled` needs.
            if (width >= 0 && width <= widths[c] && cell_styles[c].link.empty()) {
                as_is[c] = {plain, width};
            } else {
                ranges[c] = add_plain(plain, cell_styles[c]);
            }
        }
        add_row(row_bars);
    }
    rule("└", "─", "┴", "┘");
}

// The label is written out in full before the first child is shaped, so clearing the text for each
// child loses nothing still needed.
void tree_lines(const Tree& tree, const OutputMode& mode, Drawing& drawing) {
    ShapedText& text = drawing.text();
    add_wrapped(drawing, add_markup(text, tree.label), mode.width, mode);
    // The guides are 4 columns wide. At least one column is left, because a width of 0 would turn
    // wrapping off.
    const int child_width = std::max(mode.width - 4, 1);
    std::vector<LineSlice>& slices = drawing.slices();
    for (std::size_t i = 0; i < tree.children.size(); ++i) {
        const bool last = i + 1 == tree.children.size();
        clear(text);
        slices.clear();
        wrap_slices(text, add_markup(text, tree.children[i]), child_width, slices);
        for (std::size_t k = 0; k < slices.size(); ++k) {
            std::string& out = drawing.next_line();
            // Only a child's first line gets the branch. Its other lines carry the bar on down to
            // the next sibling, or blanks under the last child, where nothing follows.
            out += k == 0 ? (last ? "└── " : "├── ") : (last ? "    " : "│   ");
            write_slice(text, slices[k], mode, out);
        }
    }
}

// Aligned within the full width but without trailing spaces, unlike a panel's body, which needs
// them to reach the right border.
void styled_text_lines(const StyledText& styled_text, const OutputMode& mode, Drawing& drawing) {
    add_wrapped(drawing, add_styled(drawing.text(), styled_text), mode.width, mode,
                {.fill = mode.width, .how = styled_text.justify, .left_only = true});
}

// `highlight` feeds its runs straight into the shaper, so `finish` must come after it to give the
// range of the whole line.
void highlighted_lines(const HighlightedLine& line, const OutputMode& mode, Drawing& drawing) {
    TextShaper shaper(drawing.text());
    highlight(line.text, line.emphasis, shaper);
    add_wrapped(drawing, shaper.finish(), mode.width, mode);
}

// The Drawing lives exactly as long as this call. A line function must not render another object:
// the inner Drawing would use the same buffers and empty them at its end, under the outer one.
template <typename Object, typename Draw>
std::size_t draw(std::string& out, const Object& object, const OutputMode& mode, const Spill& spill, Draw draw_lines) {
    Drawing drawing(out, spill);
    draw_lines(object, mode, drawing);
    return drawing.lines();
}

}  // namespace

// Each alternative needs an overload of its own. One without it could convert back to Renderable
// and call this function again without end.
std::size_t render_to(std::string& out, const Renderable& object, const OutputMode& mode, const Spill& spill) {
    return std::visit([&](const auto& alternative) { return render_to(out, alternative, mode, spill); }, object);
}

std::size_t render_to(std::string& out, const Panel& panel, const OutputMode& mode, const Spill& spill) {
    return draw(out, panel, mode, spill, panel_lines);
}

std::size_t render_to(std::string& out, const Table& table, const OutputMode& mode, const Spill& spill) {
    return draw(out, table, mode, spill, table_lines);
}

std::size_t render_to(std::string& out, const Tree& tree, const OutputMode& mode, const Spill& spill) {
    return draw(out, tree, mode, spill, tree_lines);
}

std::size_t render_to(std::string& out, const StyledText& text, const OutputMode& mode, const Spill& spill) {
    return draw(out, text, mode, spill, styled_text_lines);
}

std::size_t render_to(std::string& out, const HighlightedLine& line, const OutputMode& mode, const Spill& spill) {
    return draw(out, line, mode, spill, highlighted_lines);
}

// The markup starts from the default style. Empty markup still gives one empty line and returns 1.
std::size_t render_markup_to(std::string& out, std::string_view markup, const OutputMode& mode, const Spill& spill) {
    Drawing drawing(out, spill);
    add_wrapped(drawing, add_markup(drawing.text(), markup), mode.width, mode);
    return drawing.lines();
}

// Returns all lines in one string, with breaks between them and none at the end; the line count is
// dropped.
std::string render(const Renderable& object, const OutputMode& mode) {
    std::string out;
    render_to(out, object, mode);
    return out;
}

std::string render_markup(std::string_view markup, const OutputMode& mode) {
    std::string out;
    render_markup_to(out, markup, mode);
    return out;
}

}  // namespace quillane
