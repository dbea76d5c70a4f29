// app/lang_switch.h: changing the interface language while the program runs.
#pragma once

#include "app/registry.h"

namespace quillane {

// `lang fr` / `lang en`: stores the code, activates its catalogue, re-creates the Wikipedia
// client and rebuilds the tables in place; rolls back when the client cannot be created.
void handle_lang_command(const Args& args, CommandTable& commands, AliasTable& aliases);

}  // namespace quillane
