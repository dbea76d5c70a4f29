/*
 * Asks for a city at the console and prints its current conditions as a panel, or a single message
 * when that fails. get_weather settles the key before it prompts, sends one request, and hands the
 * parsed reply to weather_text, which builds the panel's markup. Refused requests and connection
 * failures are turned into messages here; an exception of another type passes to the caller.
 */
#include "web/weather.h"

#include "app/settings.h"
#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "web/api_keys.h"
#include "web/http.h"

namespace quillane {
namespace {

// The four lines of the panel; throws when a field is missing.
std::string weather_text(const nlohmann::ordered_json& data) {
    const nlohmann::ordered_json& location = json_member(data, "location");
    const nlohmann::ordered_json& current = json_member(data, "current");
    // Text from the service is escaped because it lands inside console markup, where a bracket in
    // a name could be read as a tag. The labels from msg go in as they are.
    const auto field = [](const nlohmann::ordered_json& object, std::string_view name) {
        return escape(json_text(json_member(object, name)));
    };
    const FillValues values = {
        {"weather_for", msg("weather_for", "Weather for")},
        {"weather_condition", msg("weather_condition", "Condition")},
        {"weather_temp", msg("weather_temp", "Temperature")},
        {"weather_feels", msg("weather_feels", "Feels like")},
        {"weather_humidity", msg("weather_humidity", "Humidity")},
        {"weather_wind", msg("weather_wind", "Wind")},
        {"name", field(location, "name")},
        {"country", field(location, "country")},
        {"condition", field(json_member(current, "condition"), "text")},
        {"temp_c", field(current, "temp_c")},
        {"feelslike_c", field(current, "feelslike_c")},
        {"humidity", field(current, "humidity")},
        {"wind_kph", field(current, "wind_kph")},
    };
    // Each name in braces must match a key in values. With the English labels, the name Paris and
    // the country France make the first line "Weather for Paris, France" in bold.
    return fill("[bold]{weather_for} {name}, {country}[/bold]\n"
                "{weather_condition}: [yellow]{condition}[/yellow]\n"
                "{weather_temp}: [bold bright_magenta]{temp_c}°C[/bold bright_magenta] ({weather_feels}: {feelslike_c}°C)\n"
                "{weather_humidity}: {humidity}% | {weather_wind}: {wind_kph} kph",
                values);
}

}  // namespace

void get_weather() {
    const KeySet keys = load_api_keys();
    const std::optional<std::string> key = keys.get("weatherapi_key");
    // Tested before the prompt, so nobody types a city for a request that cannot be sent. The
    // dereference of key further down relies on this return.
    if (!is_usable_key(key)) {
        console().print(msg("weather_error_key", "[bold yellow]WeatherAPI key not configured in config.ini.[/bold yellow]"));
        return;
    }
    // Without a stored language (settings.json removed meanwhile) the service answers in English.
    const std::string lang_code = load_settings().value_or("en");
    const std::string city = console().ask(msg("weather_prompt", "[bold cyan]Enter city name[/bold cyan]"));

    try {
        // Declared outside the inner block because the reply must outlive the status line.
        nlohmann::ordered_json data;
        {
            // The block ends the status line before the panel is printed. When the request throws,
            // unwinding ends it before a handler prints its message.
            const StatusLine status = console().status(msg("weather_fetching", "[yellow]Fetching weather data...[/yellow]"));
            Request request;
            request.base = service_base("QUILLANE_WEATHERAPI_URL", "https://api.weatherapi.com");
            request.path = "/v1/current.json";
            request.query = {{"key", *key}, {"q", city}, {"lang", lang_code}};
            const Reply reply = http_request(request);
            // Must come before the body is read: a refused request has to reach the status
            // branches below, not be taken for weather data.
            reply.check_status();
            data = reply.json();
        }
        Panel panel;
        // A missing field throws here, before anything of the panel is printed.
        panel.body = weather_text(data);
        panel.title = msg("weather_title", "☀️ Weather Report");
        panel.border_style = "blue";
        console().print(panel);
    } catch (const HttpError& failure) {
        if (failure.status == 401 || failure.status == 403) {
            console().print(msg("weather_error_http_key", "[bold red]Error: Invalid API key. Check your config.ini.[/bold red]"));
        } else if (failure.status == 400) {
            // The city went into the query as typed; it is escaped only here, where it becomes
            // part of markup.
            console().print(fill(msg("weather_error_http_city", "[bold red]City '{city}' not found or invalid request.[/bold red]"),
                                 {{"city", escape(city)}}));
        } else {
            console().print(fill(msg("weather_error_http_generic", "[bold red]HTTP Error: {err}[/bold red]"),
                                 {{"err", escape(failure.what())}}));
        }
    } catch (const RequestError& failure) {
        console().print(fill(msg("weather_conn_error", "[bold red]Connection error: {e}[/bold red]"), {{"e", escape(failure.what())}}));
    }
}

}  // namespace quillane
