// platform/utf8_check.h: UTF-8 checked 32 bytes at a time, where the processor allows.
#pragma once

#include <cstddef>

namespace quillane {

// Whether the processor has AVX2 (the vector code of this check and of the byte search).
bool cpu_has_avx2();

// True when [p, p + n) is shown to be well-formed UTF-8 made of whole sequences. False when
// it is not, or when the processor has no vector check: the caller then looks byte by byte.
bool known_valid_utf8(const unsigned char* p, std::size_t n);

}  // namespace quillane
