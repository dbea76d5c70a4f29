// console/menu.h: a numbered menu answered by its number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

// Prints one line per label ("  [cyan]1[/cyan] - label", labels as markup), then asks with
// the numbers as choices and "1" as the default. The index of the label chosen.
std::size_t ask_numbered_choice(const std::vector<std::string>& labels, std::string_view prompt_markup);

}  // namespace quillane
