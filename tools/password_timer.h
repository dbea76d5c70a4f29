// tools/password_timer.h: the password generator and the countdown timer.
#pragma once

namespace quillane {

// Asks for a length (16 by default) and prints a password drawn from the 94 printable
// ASCII characters other than the space.
void generate_password();

// Asks for a number of seconds and counts down to 0 in a panel redrawn in place.
void start_timer();

}  // namespace quillane
