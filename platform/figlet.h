// platform/figlet.h: FIGlet banners from the FIGfont 2 fonts (.flf) of the system's font folders.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

// The named font is in none of the font folders, or the name is not a plain file name.
struct FontNotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Searched in this order: $FIGLET_FONTDIR (when set and not empty), /usr/share/figlet,
// /usr/local/share/figlet.
std::vector<std::filesystem::path> figlet_font_folders();

// The banner for UTF-8 `text` in the font's default layout, line by line as
// `figlet -C utf8 -f FONT -w WIDTH -- TEXT` prints it (each line ends with "\n"; an empty
// text gives nothing). `font_name` is a file name without ".flf" (the suffix is accepted).
// Throws FontNotFound, or std::runtime_error for a font that cannot be read or parsed.
std::string render_figlet(std::string_view text, std::string_view font_name, int width = 80);

}  // namespace quillane
