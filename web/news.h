// web/news.h: the news headlines (GNews top headlines).
#pragma once

namespace quillane {

// Lets the user pick a category and an optional keyword, and prints at most ten headlines
// in a table; needs `gnews_api_key`.
void get_news();

}  // namespace quillane
