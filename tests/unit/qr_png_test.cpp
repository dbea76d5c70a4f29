/*
 * Saves QR codes with save_qr_png and examines the files from outside in three ways: the raw PNG
 * header gives size and pixel format, libpng gives the single pixels, and the zbarimg program
 * reads the data back. The fixture supplies one folder under the test temp directory, and tests
 * reuse file names within it, so each save is expected to replace what was there. The remaining
 * tests cover data that is too long and a path that cannot be written.
 */
#include "platform/qr_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <qrcodegen/qrcodegen.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace quillane {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string, which png_header then turns into an
// all-zero header.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The zeros double as the sign of an unreadable header, since no case expects them.
struct PngHeader {
    unsigned width = 0, height = 0, bit_depth = 0, colour_type = 0;
};

PngHeader png_header(const fs::path& path) {
    const std::string bytes = read_bytes(path);
    PngHeader header;
    // The fields end at byte 26: 8 of signature, 4 of chunk length, 4 of "IHDR", 4 each for width
    // and height, then one each for bit depth and colour type.
    if (bytes.size() < 26 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return header;
    }
    const auto big_endian = [&](std::size_t at) {
        unsigned value = 0;
        // PNG stores numbers with the highest byte first: 00 00 01 22 is 256 + 34 = 290. The cast
        // to unsigned char keeps bytes from 0x80 up from being sign-extended.
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    header.width = big_endian(16);
    header.height = big_endian(20);
    header.bit_depth = static_cast<unsigned char>(bytes[24]);
    header.colour_type = static_cast<unsigned char>(bytes[25]);
    return header;
}

// The data that zbarimg reads back from the image (it ends its output with a line break).
std::string decoded(const fs::path& path) {
    // The single quotes carry spaces in the path through the shell, so the path itself must not
    // contain one. Error output is discarded; if the program cannot run, the result is an empty
    // string.
    const std::string command = "zbarimg -q --raw '" + path.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    std::string output;
    char buffer[4096];
    // Reading by byte count instead of by line keeps nul bytes in the output, which one of the
    // decode cases needs.
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
    // Only one break is removed, so data that ends in a break of its own would keep it.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

class QrPng : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) / "qr_png_test";
        // Succeeds when the folder is already there, so files from an earlier run may still be
        // present.
        fs::create_directories(folder_);
    }
    fs::path file(const std::string& name) const { return folder_ / name; }

private:
    fs::path folder_;
};

TEST_F(QrPng, SizeFollowsTheSmallestVersionAtLevelL) {
    // The lengths sit at the edges of capacity: 17 bytes fill version 1, and one more moves to
    // version 2, which adds 4 modules or 40 pixels. Digits pack tighter, so 41 of them still fit
    // version 1. For version 40 the sum is (17 + 160 + 8) * 10 = 1850.
    const struct {
        const char* name;
        std::string data;
        unsigned pixels;  // (17 + 4 * version + 2 * 4) * 10
    } cases[] = {
        {"eleven letters, version 1", "Hello World", 290},
        {"17 bytes, the most of version 1", std::string(17, 'a'), 290},
        {"18 bytes, version 2", std::string(18, 'a'), 330},
        {"41 digits in numeric mode, version 1", std::string(41, '7'), 290},
        {"100 bytes, version 5", std::string(100, 'a'), 450},
        {"2953 bytes, version 40", std::string(2953, 'a'), 1850},
        {"empty, version 1", "", 290},
    };
    for (const auto& c : cases) {
        const fs::path path = file("size.png");
        save_qr_png(c.data, path.string());
        const PngHeader header = png_header(path);
        EXPECT_EQ(header.width, c.pixels) << "qr/" << c.name;
        EXPECT_EQ(header.height, c.pixels) << "qr/" << c.name;
        EXPECT_EQ(header.bit_depth, 1u) << "qr/" << c.name;
        EXPECT_EQ(header.colour_type, 3u) << "qr/" << c.name << ": a colour map";
    }
}

TEST_F(QrPng, ImageDecodesBackToTheData) {
    // The texts differ in character set, so that digits, upper-case text and arbitrary bytes are
    // all read back.
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"address", "https://example.com/a/path?query=1&b=%20"},
        {"utf-8 text", "Ça été déjà ☺"},
        {"digits", "0123456789012345678901234567890"},
        {"upper-case alphanumeric", "HELLO WORLD $%*+-./:"},
        {"a nul byte", std::string("a\0b", 3)},
        {"long text", std::string(1000, 'x') + "end"},
    };
    for (const auto& c : cases) {
        const fs::path path = file("decode.png");
        save_qr_png(c.data, path.string());
        EXPECT_EQ(decoded(path), c.data) << "qr/" << c.name;
    }
}

TEST_F(QrPng, BorderIsWhiteAndModulesAreBlackSquaresOfTenPixels) {
    const fs::path path = file("pixels.png");
    save_qr_png("Hello World", path.string());
    png_image image{};
    // libpng's simplified reader requires a zeroed structure with the version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.string().c_str())) << image.message;
    // Asking for grey makes libpng expand the one-bit colour map to one byte per pixel, so black
    // reads as 0 and white as 255.
    image.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    // Rows follow each other without gaps because the read was given a row stride of 0, which
    // means the image width.
    const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * image.width + x]; };
    const int side = static_cast<int>(image.width);
    for (int i = 0; i < side; ++i) {
        // The white border is 4 modules of 10 pixels on each side.
        for (int border = 0; border < 40; ++border) {
            ASSERT_EQ(at(i, border), 255) << "qr/pixels: top border at " << i << "," << border;
            ASSERT_EQ(at(border, i), 255) << "qr/pixels: left border";
            ASSERT_EQ(at(i, side - 1 - border), 255) << "qr/pixels: bottom border";
            ASSERT_EQ(at(side - 1 - border, i), 255) << "qr/pixels: right border";
        }
    }
    // The top-left finder: a black ring of 7 modules, white ring of 5, black core of 3.
    const auto module = [&](int mx, int my) { return at(40 + mx * 10 + 5, 40 + my * 10 + 5); };
    // module samples the middle pixel of a module counted from inside the border: module(0, 0)
    // reads pixel (45, 45).
    EXPECT_EQ(module(0, 0), 0);
    EXPECT_EQ(module(6, 6), 0);
    EXPECT_EQ(module(1, 1), 255);
    EXPECT_EQ(module(3, 3), 0);
    // The 7 modules of the finder cover pixels 40 to 109. Each pixel is compared with the middle
    // of its own module, so a square that is shifted or has blurred edges fails.
    for (int y = 40; y < 110; ++y) {
        for (int x = 40; x < 110; ++x) {
            EXPECT_EQ(at(x, y), module((x - 40) / 10, (y - 40) / 10)) << "qr/pixels: module not uniform at " << x << "," << y;
        }
    }
}

TEST_F(QrPng, DataBeyondVersion40IsTooLong) {
    const fs::path path = file("too_long.png");
    // One byte more than the 2953 that version 40 holds. The failure must come before the file is
    // created, as the next check shows.
    EXPECT_THROW(save_qr_png(std::string(2954, 'a'), path.string()), qrcodegen::data_too_long);
    EXPECT_FALSE(fs::exists(path));
    try {
        // Repeats the call only to get at the exception's message, which EXPECT_THROW does not
        // hand out.
        save_qr_png(std::string(2954, 'a'), path.string());
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()), "");
    }
}

TEST_F(QrPng, AnExistingFileIsReplaced) {
    const fs::path path = file("replaced.png");
    // Puts a file that is not a PNG at the path first, so the first save replaces foreign content
    // and the second replaces an image.
    std::ofstream(path) << "an older file, longer than nothing";
    save_qr_png("first", path.string());
    save_qr_png("second", path.string());
    EXPECT_EQ(decoded(path), "second");
}

TEST_F(QrPng, AnUnwritablePathFailsWithItsReason) {
    try {
        save_qr_png("x", (file("no_such_folder") / "x.png").string());
        // Without this line the test would pass if saving returned normally. An exception of
        // another type is not caught here and fails the test as well.
        ADD_FAILURE() << "qr/unwritable: no failure";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace quillane
