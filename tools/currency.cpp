/*
 * Converts an amount between two currencies at a rate fetched over HTTP. convert_currency first
 * makes sure there is a usable key, then reads the amount through parse_amount and hands both to
 * convert, which asks for the codes, fetches the table of the base currency and looks the target
 * up in it. Failures travel up as exceptions: ValueError, HttpError and RequestError each end in a
 * message printed by convert_currency. An error named inside a well-formed reply is printed by
 * convert itself.
 */
#include "tools/currency.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <stdexcept>

#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/unicode_text.h"
#include "web/api_keys.h"
#include "web/http.h"

namespace quillane {
namespace {

// An amount that does not parse, or a reply body that is not JSON.
struct ValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Compares characters directly, so the locale plays no part and negative char values are no
// problem, as they would be for std::isdigit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Changes only A to Z; the bytes of multi-byte UTF-8 characters stay as they are.
std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string upper_code(std::string_view answer) { return to_upper(trim(answer)); }

// Digits with an optional point and fraction (at least one digit), then an optional exponent.
bool is_decimal_number(std::string_view text) {
    // The scan position moves over the whole text, while digits counts only those before the
    // exponent, on both sides of the point. So "5." and ".5" pass and "." fails.
    std::size_t at = 0;
    std::size_t digits = 0;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) ++at, ++digits;
    }
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        // Remembers where the exponent's digits should begin: if the scan does not move from here,
        // as in "1e" or "1e+", the number is refused.
        const std::size_t exponent_start = at;
        while (at < text.size() && is_digit(text[at])) ++at;
        if (at == exponent_start) return false;
    }
    // Leftover text means refusal: "1,5" stops at the comma with the position at 1 of 3.
    return at == text.size();
}

// strtod in the "C" locale, whatever locale the process runs in.
double c_strtod(const std::string& text) {
    // Created once and kept for the life of the process. In a locale with a decimal comma, plain
    // strtod would read "1.5" as 1.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text.c_str(), nullptr, c_locale);
}

std::string error_type_text(const nlohmann::ordered_json& data) {
    // The member must be known to exist before the lookup below, because operator[] on a const
    // JSON object is undefined for an absent key.
    if (!data.is_object() || !data.contains("error-type")) return "unknown";
    return json_text(data["error-type"]);
}

// The rate for the target, or nothing when it is absent or zero.
std::optional<double> rate_for(const nlohmann::ordered_json& rates, const std::string& target) {
    // This is a plain runtime_error, not a ValueError, so the handlers in convert_currency let it
    // pass to the caller.
    if (!rates.is_object()) throw std::runtime_error("'conversion_rates' is not an object");
    const auto found = rates.find(target);
    if (found == rates.end() || found->is_null()) return std::nullopt;
    if (!found->is_number()) throw std::runtime_error("the rate of '" + target + "' is not a number");
    const double rate = found->get<double>();
    // A zero rate is treated like an absent one, so the user reads that the target was not found
    // instead of getting a result of 0.00.
    if (rate == 0) return std::nullopt;
    return rate;
}

void convert(double amount, const std::string& key) {
    const std::string base = upper_code(console().ask(msg("convert_base", "[cyan]Base currency (e.g., USD)[/cyan]")));
    const std::string target = upper_code(console().ask(msg("convert_target", "[cyan]Target currency (e.g., EUR)[/cyan]")));

    // Declared outside the block so that the reply outlives the status line, which ends with the
    // block before any result is printed.
    nlohmann::ordered_json data;
    {
        const StatusLine status = console().status(msg("convert_fetching", "[yellow]Fetching exchange rates...[/yellow]"));
        Request request;
        request.base = service_base("QUILLANE_EXCHANGERATE_URL", "https://v6.exchangerate-api.com");
        // Only the base currency is sent; the target is looked up later in the returned table.
        request.path = "/v6/" + path_segment(key) + "/latest/" + path_segment(base);
        const Reply reply = http_request(request);
        // Comes before the parsing, so a refused request is judged by its status and not by its
        // body.
        reply.check_status();
        try {
            data = reply.json();
        } catch (const InvalidJson& failure) {
            throw ValueError(failure.what());
        }
    }

    // A reply with a good HTTP status can still report a failure in its body, so "result" decides.
    if (json_member(data, "result") == "success") {
        if (const std::optional<double> rate = rate_for(json_member(data, "conversion_rates"), target)) {
            // With an amount of 10 and a rate of 0.5 the result is shown as 5.00. The codes are
            // typed text and are escaped so that brackets in them are not read as markup.
            console().print(fill(msg("convert_success", "[bold green]✅ {amount} {base} = {result:.2f} {target}[/bold green]"),
                                 {{"amount", amount},
                                  {"base", escape(base)},
                                  {"result", amount * *rate},
                                  {"target", escape(target)}}));
        } else {
            console().print(fill(msg("convert_target_not_found", "[red]Target currency '{target}' not found.[/red]"),
                                 {{"target", escape(target)}}));
        }
    } else {
        console().print(fill(msg("convert_api_error", "[red]API Error: {error}[/red]"), {{"error", escape(error_type_text(data))}}));
    }
}

}  // namespace

// Takes one sign off by hand, so the word tests and is_decimal_number see unsigned text; "-+5"
// therefore fails. For " -2.5e1 " the steps give "-2.5e1", then "2.5e1", then 25, and the result
// is -25. The format check comes before strtod, which would also accept hexadecimal such as
// "0x10".
std::optional<double> parse_amount(std::string_view text) {
    std::string_view number = trim(text);
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    const std::string word = ascii_lower(number);
    if (word == "inf" || word == "infinity") return negative ? -INFINITY : INFINITY;
    if (word == "nan") return negative ? -NAN : NAN;
    if (!is_decimal_number(number)) return std::nullopt;
    const double value = c_strtod(std::string(number));  // out of range gives inf or 0, as wanted
    return negative ? -value : value;
}

void convert_currency() {
    const KeySet keys = load_api_keys();
    const std::optional<std::string> key = keys.get("exchangerate_api_key");
    // Checked before the first question, so nobody types an amount in vain, and before the key is
    // dereferenced below.
    if (!is_usable_key(key)) {
        console().print(msg("convert_no_key", "[yellow]ExchangeRate API key not configured in config.ini.[/yellow]"));
        return;
    }
    try {
        const std::string answer = console().ask(msg("convert_amount", "[cyan]Amount to convert[/cyan]"));
        const std::optional<double> amount = parse_amount(answer);
        if (!amount) throw ValueError("not a number");
        convert(*amount, *key);
    } catch (const ValueError&) {
        console().print(msg("convert_value_error", "[red]Please enter a valid numeric amount.[/red]"));
    } catch (const HttpError& failure) {
        console().print(fill(msg("convert_http_error", "[red]HTTP Error: {status}. Check your currencies or API key.[/red]"),
                             {{"status", failure.status}}));
    } catch (const RequestError& failure) {
        console().print(fill(msg("convert_conn_error", "[red]Connection error: {e}[/red]"), {{"e", escape(failure.what())}}));
    }
}

}  // namespace quillane
