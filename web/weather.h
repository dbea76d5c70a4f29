// web/weather.h: the weather report (WeatherAPI current conditions).
#pragma once

namespace quillane {

// Asks for a city and prints its current conditions in a panel; needs `weatherapi_key`.
void get_weather();

}  // namespace quillane
