// i18n/catalogue_tables.h: the compiled-in catalogue texts, read only by catalogue.cpp.
#pragma once

#include <span>
#include <string_view>

namespace quillane {

struct CatalogueEntry {
    std::string_view key;
    std::string_view text;
};

std::span<const CatalogueEntry> english_entries();
std::span<const CatalogueEntry> french_entries();

}  // namespace quillane
