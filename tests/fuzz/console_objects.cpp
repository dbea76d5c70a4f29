// Panels, tables, trees, styled text and highlighted lines of any content, at widths 1 to 200.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/render.h"
#include "terminal_safety.h"

using namespace quillane;

namespace {

// Builds one output mode and one console object from the fuzz bytes, draws the object and checks
// the drawn text. The helpers all consume the same FuzzedDataProvider, so the order of their calls
// decides what an input means, and changing it gives saved inputs another meaning.
constexpr const char* kStyles[] = {"", "bold", "green", "bold red", "dim italic", "link=https://x.org", "nonsense", "grey50"};

// Ends at 256 bytes, at the end of the input, or at a backslash followed by anything but a second
// backslash, so one input can hold many short texts.
std::string text(FuzzedDataProvider& input) { return input.ConsumeRandomLengthString(256); }

std::string style(FuzzedDataProvider& input) { return input.PickValueInArray(kStyles); }

Justify justify(FuzzedDataProvider& input) {
    return input.PickValueInArray({Justify::left, Justify::center, Justify::right});
}

// Once the input is used up, the provider gives the lowest value of a range, false and empty
// strings, so an empty input still yields a panel with an empty body.
Renderable object(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            Panel panel;
            if (input.ConsumeBool()) {
                // Braces evaluate left to right, which fixes the order in which the three values
                // are consumed.
                panel.body = StyledText{text(input), style(input), justify(input)};
            } else {
                panel.body = text(input);
            }
            if (input.ConsumeBool()) panel.title = text(input);
            if (input.ConsumeBool()) panel.subtitle = text(input);
            panel.border_style = style(input);
            return panel;
        }
        case 1: {
            Table table;
            table.title = text(input);
            table.style = style(input);
            table.header_style = style(input);
            const int columns = input.ConsumeIntegralInRange(0, 6);
            for (int c = 0; c < columns; ++c) {
                Column column{text(input), justify(input), style(input)};
                // Six columns of 40 add up to 240, more than the widest mode of 200.
                if (input.ConsumeBool()) column.width = input.ConsumeIntegralInRange(1, 40);
                table.columns.push_back(column);
            }
            const int rows = input.ConsumeIntegralInRange(0, 8);
            for (int r = 0; r < rows; ++r) {
                std::vector<std::string> row;
                // Every row gets exactly one cell per column, so with no columns the rows are
                // empty.
                for (int c = 0; c < columns; ++c) row.push_back(text(input));
                table.rows.push_back(row);
            }
            return table;
        }
        case 2: {
            Tree tree;
            tree.label = text(input);
            const int children = input.ConsumeIntegralInRange(0, 8);
            for (int c = 0; c < children; ++c) tree.children.push_back(text(input));
            return tree;
        }
        case 3:
            return StyledText{text(input), style(input), justify(input)};
        default: {
            HighlightedLine line;
            line.emphasis = input.ConsumeRandomLengthString(16);
            line.text = input.ConsumeRandomLengthString(512);
            return line;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    OutputMode mode;
    mode.width = input.ConsumeIntegralInRange(1, 200);
    mode.colour = input.ConsumeBool();
    mode.links = input.ConsumeBool();
    mode.cursor = mode.colour;
    const Renderable drawn_object = object(input);
    fuzz::check_terminal_safe(render(drawn_object, mode), mode);
    return 0;
}
