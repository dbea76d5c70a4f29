// web/ip_shortener.h: the public IP address and the URL shortener.
#pragma once

namespace quillane {

// Prints the public IP address as the echo service sees it (5 s time-out).
void show_my_ip();

// Asks for an http:// or https:// URL and prints its short form.
void shorten_url();

}  // namespace quillane
