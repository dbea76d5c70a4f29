/*
 * Turns typed text into a QR code image on disk or a large text banner on the console. Each
 * command asks its questions first and does the work inside a try block, so a failure there ends
 * in one printed line. The image path is built by qr_file_path on top of home_folder, whose
 * exceptions are reported the same way.
 */
#include "tools/qr_banner.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/figlet.h"
#include "platform/qr_png.h"

namespace quillane {
namespace {

constexpr std::string_view kQrError = "[red]Error generating QR Code: {e}[/red]";
constexpr std::string_view kBannerError = "[red]Error generating ASCII art: {e}[/red]";

std::string home_folder() {
    // An empty HOME is treated like an unset one; the fallback is the password database entry of
    // the real user id.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    // The strings of the entry live in this buffer, so the folder is copied into the returned
    // string before the buffer goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and only the null result tells that
    // apart.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return found->pw_dir;
    }
    throw std::runtime_error("the home folder is unknown");
}

// The home folder joined with the name as typed: an absolute name or ".." steps are the
// user's own choice at their own console.
std::string qr_file_path(const std::string& name) {
    // An empty name would produce a file called just ".png".
    if (name.empty()) throw std::invalid_argument("the file name is empty");
    // A NUL would cut the path short, extension included, once it is passed on as a C string.
    if (name.find('\0') != std::string::npos) throw std::invalid_argument("the file name holds a NUL character");
    // Joining with an absolute path drops the left side: "notes" lands in the home folder, but
    // "/tmp/x" gives "/tmp/x.png".
    return (std::filesystem::path(home_folder()) / (name + ".png")).string();
}

}  // namespace

void generate_qrcode() {
    const std::string data = console().ask(msg("qrcode_prompt_data", ""));
    const std::string name = console().ask(msg("qrcode_prompt_filename", ""), {.default_answer = "qrcode"});
    try {
        const std::string path = qr_file_path(name);
        save_qr_png(data, path);
        console().print(fill(msg("qrcode_success", ""), {{"filename", escape(path)}}));
    } catch (const std::exception& error) {
        console().print(fill(kQrError, {{"e", escape(error.what())}}));
    }
}

void generate_ascii_art() {
    const std::string text = console().ask(msg("ascii_prompt_text", ""));
    const std::string font = console().ask(msg("ascii_prompt_font", ""), {.default_answer = "standard"});
    try {
        const std::string banner = render_figlet(text, font);
        // Banner letters may be drawn with brackets, which must not be read as markup.
        console().print("[bold magenta]" + escape(banner) + "[/bold magenta]");
    } catch (const FontNotFound&) {
        // This handler has to stand before the general one, as handlers are tried in order.
        console().print(fill(msg("ascii_error_font", ""), {{"font", escape(font)}}));
    } catch (const std::exception& error) {
        console().print(fill(kBannerError, {{"e", escape(error.what())}}));
    }
}

}  // namespace quillane
