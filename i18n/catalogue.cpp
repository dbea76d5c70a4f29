// i18n/catalogue.cpp: handing out the catalogues and looking messages up.
#include "i18n/catalogue.h"

#include <span>
#include <utility>

#include "i18n/catalogue_tables.h"

namespace quillane {

namespace {

// Built on demand from constant tables, so start-up runs no constructor for the texts.
Catalogue build_catalogue(std::span<const CatalogueEntry> entries) {
    Catalogue catalogue;
    catalogue.reserve(entries.size());
    for (const CatalogueEntry& entry : entries) {
        catalogue.emplace(entry.key, entry.text);
    }
    return catalogue;
}

Catalogue& active_storage() {
    static Catalogue active;
    return active;
}

}  // namespace

Catalogue get_lang_strings(std::optional<std::string_view> lang_code) {
    if (lang_code && *lang_code == "fr") {
        return build_catalogue(french_entries());
    }
    return build_catalogue(english_entries());
}

const Catalogue& active_catalogue() {
    return active_storage();
}

void set_active_catalogue(Catalogue catalogue) {
    active_storage() = std::move(catalogue);
}

std::string msg(std::string_view key, std::string_view default_text) {
    const Catalogue& catalogue = active_storage();
    const auto found = catalogue.find(std::string(key));
    if (found == catalogue.end()) {
        return std::string(default_text);
    }
    return found->second;
}

}  // namespace quillane
