// tools/jokes.h: French riddle-style jokes by theme (the joke service).
#pragma once

namespace quillane {

// Only with the stored language "fr": asks for a theme, shows a joke's question in a panel
// and, after Enter, its answer; without `blagues_api_key`, an offline joke.
void tell_joke_fr();

}  // namespace quillane
