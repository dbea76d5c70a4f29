#include "platform/qr_png.h"

#include <png.h>
#include <qrcodegen/qrcodegen.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/atomic_file.h"

namespace quillane {
namespace {

constexpr int kBoxSize = 10;
constexpr int kBorder = 4;
// A two-entry colour map: libpng then writes one bit per pixel, several times smaller and
// faster than 8-bit grey for the same black and white picture.
constexpr std::uint8_t kBlack = 0;  // indices into the colour map
constexpr std::uint8_t kWhite = 1;
constexpr std::uint8_t kColourMap[2] = {0, 255};  // grey levels of black and white

qrcodegen::QrCode encode(std::string_view data) {
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    // The text segmenter stops at a NUL, so such data goes in one byte segment.
    const std::vector<QrSegment> segments =
        data.find('\0') == std::string_view::npos
            ? QrSegment::makeSegments(std::string(data).c_str())
            : std::vector<QrSegment>{QrSegment::makeBytes(std::vector<std::uint8_t>(data.begin(), data.end()))};
    return QrCode::encodeSegments(segments, QrCode::Ecc::LOW, 1, 40, -1, false);
}

std::vector<std::uint8_t> draw(const qrcodegen::QrCode& code, int pixels) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(pixels) * pixels, kWhite);
    for (int y = 0; y < code.getSize(); ++y) {
        std::uint8_t* first = image.data() + static_cast<std::size_t>((y + kBorder) * kBoxSize) * pixels;
        for (int x = 0; x < code.getSize(); ++x) {
            if (code.getModule(x, y)) std::fill_n(first + (x + kBorder) * kBoxSize, kBoxSize, kBlack);
        }
        for (int dy = 1; dy < kBoxSize; ++dy) std::copy_n(first, pixels, first + static_cast<std::size_t>(dy) * pixels);
    }
    return image;
}

png_image grey_image(int side) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(side);
    image.height = static_cast<png_uint_32>(side);
    image.format = PNG_FORMAT_GRAY | PNG_FORMAT_FLAG_COLORMAP;
    image.colormap_entries = 2;
    return image;
}

std::string png_bytes(const std::vector<std::uint8_t>& pixels, int side) {
    // Room for the bits stored uncompressed, so that one compression pass is enough.
    std::string bytes(pixels.size() / 8 + static_cast<std::size_t>(side) + 4096, '\0');
    png_alloc_size_t size = bytes.size();
    png_image image = grey_image(side);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, kColourMap)) {
        if (size <= bytes.size()) throw std::runtime_error(image.message);
        bytes.assign(size, '\0');  // it told the size it needs
        image = grey_image(side);
        if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, kColourMap)) {
            throw std::runtime_error(image.message);
        }
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

void save_qr_png(std::string_view data, const std::string& path) {
    const qrcodegen::QrCode code = encode(data);
    const int side = (code.getSize() + 2 * kBorder) * kBoxSize;
    replace_file_atomically(path, png_bytes(draw(code, side), side));
}

}  // namespace quillane
