/*
 * Holds two small console tools, a random password generator and a countdown. Both read their
 * number through parse_whole_number and leave with a message before doing any work if it is absent
 * or out of range. The password is built character by character from secure_random_index, and the
 * countdown redraws one live panel for each second.
 */
#include "tools/password_timer.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/interrupt.h"
#include "platform/secure_random.h"
#include "tools/whole_number.h"

namespace quillane {
namespace {

// The assertion below guards this literal against a lost or doubled character: codes 33 to 126
// make 94.
constexpr std::string_view kPasswordAlphabet =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
static_assert(kPasswordAlphabet.size() == 94);

// Longer passwords are refused rather than filling memory and the terminal.
constexpr long long kMaxPasswordLength = 65'536;

// The length must not be negative, since the cast would turn it into a huge size. Characters are
// drawn one by one, so repeats are possible.
std::string random_text(std::string_view alphabet, long long length) {
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    for (long long i = 0; i < length; ++i) text += alphabet[secure_random_index(alphabet.size())];
    return text;
}

Panel countdown_panel(long long seconds) {
    // Only 1 drops the plural "s"; 0 and 2 both take it.
    const std::string text =
        fill(msg("timer_display", ""), {{"s", seconds}, {"plural", seconds == 1 ? "" : "s"}});
    return Panel{.body = StyledText{text, "bold green", Justify::center}, .title = msg("timer_title", "")};
}

}  // namespace

void generate_password() {
    const std::string answer = console().ask(msg("pass_prompt", ""), {.default_answer = "16"});
    const std::optional<long long> length = parse_whole_number(answer);
    if (!length || *length < 1 || *length > kMaxPasswordLength) {
        console().print(msg("pass_error_value", ""));
        return;
    }
    const std::string password = random_text(kPasswordAlphabet, *length);
    // The alphabet contains square brackets, which would be read as markup if not escaped.
    console().print(fill(msg("pass_success", ""), {{"password", escape(password)}}));
}

void start_timer() {
    const std::string answer = console().ask(msg("timer_prompt", ""));
    const std::optional<long long> seconds = parse_whole_number(answer);
    if (!seconds || *seconds < 1) {
        console().print(msg("timer_error_value", ""));
        return;
    }
    {
        // Ctrl+C in a sleep leaves through here: the region closes and the interrupt goes on.
        LiveRegion region = console().live();
        // Zero is included and also stays for a second: an answer of 3 draws 3, 2, 1 and 0.
        for (long long s = *seconds; s >= 0; --s) {
            region.update(countdown_panel(s));
            sleep_interruptibly(std::chrono::seconds(1));
        }
    }
    console().print(msg("timer_done", ""));
}

}  // namespace quillane
