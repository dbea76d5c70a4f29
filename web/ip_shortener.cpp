/*
 * Both functions send one request and print the reply's body as plain text, escaped because the
 * message around it holds style markup. A reply that never comes ends in a printed message, since
 * RequestError is caught here. Only the shortener also treats an error status as a failure.
 */
#include "web/ip_shortener.h"

#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "web/http.h"

namespace quillane {
namespace {

// Bounds the wait for the next byte, not the whole exchange, in place of the default 30 s.
constexpr std::chrono::seconds kIpTimeout{5};

}  // namespace

void show_my_ip() {
    const Request request{
        .base = service_base("QUILLANE_IP_URL", "https://api.ipify.org"), .path = "/", .timeout = kIpTimeout};
    try {
        // No status check: whatever the service answers is shown as the address.
        const Reply reply = http_request(request);
        console().print(fill(msg("ip_success", "🌍 Your public IP is: [bold green]{ip}[/bold green]"),
                             {{"ip", escape(reply.text())}}));
    } catch (const RequestError&) {
        console().print(msg("ip_fetching_error", "[bold red]Could not retrieve IP address.[/bold red]"));
    }
}

void shorten_url() {
    const std::string long_url = console().ask(msg("shorten_prompt", "[cyan]Enter the URL to shorten[/cyan]"));
    if (!long_url.starts_with("http://") && !long_url.starts_with("https://")) {
        console().print(msg("shorten_error_invalid", "[red]Invalid URL. Must start with http:// or https://[/red]"));
        return;
    }
    Request request;
    request.base = service_base("QUILLANE_SHORTENER_URL", "https://tinyurl.com");
    request.path = "/api-create.php";
    request.query = {{"url", long_url}};
    try {
        const Reply reply = http_request(request);
        // Must come before the print, or the text of an error page would be shown as the short
        // URL. HttpError is a RequestError, so the handler below reports it too.
        reply.check_status();
        console().print(fill(msg("shorten_success", "🔗 Shortened URL: [bold green]{url}[/bold green]"),
                             {{"url", escape(reply.text())}}));
    } catch (const RequestError& failure) {
        console().print(fill(msg("shorten_error_generic", "[red]Could not shorten URL: {e}[/red]"),
                             {{"e", escape(failure.what())}}));
    }
}

}  // namespace quillane
