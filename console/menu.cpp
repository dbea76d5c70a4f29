/*
 * Prints the labels numbered from 1 and turns the number answered back into an index from 0. An
 * answer that equals none of the numbers also gives 0, the index of the default.
 */
#include "console/menu.h"

#include "console/console.h"

namespace quillane {

std::size_t ask_numbered_choice(const std::vector<std::string>& labels, std::string_view prompt_markup) {
    std::vector<std::string> choices;
    for (std::size_t index = 0; index < labels.size(); ++index) {
        choices.push_back(std::to_string(index + 1));
        console().print("  [cyan]" + choices.back() + "[/cyan] - " + labels[index]);
    }
    const std::string choice = console().ask(prompt_markup, {.default_answer = "1", .choices = choices});
    for (std::size_t index = 0; index < choices.size(); ++index) {
        if (choices[index] == choice) return index;
    }
    return 0;
}

}  // namespace quillane
