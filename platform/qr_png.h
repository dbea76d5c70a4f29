// platform/qr_png.h: QR codes saved as PNG images.
#pragma once

#include <string>
#include <string_view>

namespace quillane {

// Encodes `data` (any bytes) at level L in the smallest version that holds it, never raising
// the level; draws each module as 10 by 10 pixels with a border of 4 modules, black on white;
// and writes a 1-bit PNG (a colour map of black and white) at `path`, replacing any file
// there. Throws qrcodegen::data_too_long (a std::length_error) beyond version 40, and
// std::runtime_error or std::system_error when the image cannot be made or written.
void save_qr_png(std::string_view data, const std::string& path);

}  // namespace quillane
