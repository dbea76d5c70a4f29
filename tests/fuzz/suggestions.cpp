// The similarity ratio, the local words and the entries of a suggestion text, on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/unicode_text.h"
#include "web/suggestions.h"

using namespace quillane;

// Tries the ratio on the two parts of the input, the local words on the first part and the entry
// splitter on the whole input, separator included.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto [a, b] = fuzz::two_parts(input);

    const double ratio = similarity_ratio(a, b);
    fuzz::check(ratio >= 0.0 && ratio <= 1.0, "the ratio lies between 0 and 1");
    fuzz::check(similarity_ratio(a, a) == 1.0, "a text is wholly like itself");
    // Compared after valid_utf8, since texts differing only in bad bytes, such as a lone 80 and a
    // lone 81, can become equal there.
    if (valid_utf8(a) != valid_utf8(b)) fuzz::check(ratio < 1.0, "only equal texts score 1");

    (void)local_suggestions(a);

    for (const std::string& entry : suggestion_entries(input)) {
        fuzz::check(!entry.empty(), "no empty entry");
        fuzz::check(entry.find(',') == std::string::npos, "no comma inside an entry");
        fuzz::check(trim(entry) == entry, "entries are trimmed");
    }
    return 0;
}
