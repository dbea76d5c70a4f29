// console/highlight.h: automatic colours for one line of plain text (search hits).
#pragma once

#include <string_view>
#include <vector>

#include "console/markup.h"

namespace quillane {

// Numbers cyan, quoted strings green, paths and URLs magenta, then every occurrence of
// `emphasis` (when not empty) bold yellow on top. The text is never read as markup.
std::vector<Span> highlight(std::string_view text, std::string_view emphasis);

// The same runs given to `sink`, as views of `text`.
void highlight(std::string_view text, std::string_view emphasis, RunSink& sink);

}  // namespace quillane
