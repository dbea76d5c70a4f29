// web/wiki_summary.h: the `wiki` command, a page summary from the edition of the language.
#pragma once

#include <string>
#include <string_view>

namespace quillane {

void get_wiki_summary();

// The panel subtitle "[link=ADDRESS]" + `wiki_read_more` + "[/link]"; brackets in the
// address are percent-encoded so that they cannot end the tag.
std::string read_more_link(std::string_view address);

}  // namespace quillane
