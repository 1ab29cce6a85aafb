#pragma once

#include "Tulm/Core/TextTable.h"

#include <string>

namespace Tulm::Studio::IntegrationUI::detail {

// A field label as the form shows it: its UI text in the current locale, or "" for an empty label.
inline const char* formText(const std::string& label) {
    return label.empty() ? "" : TextTable::lookup(TextTable::instance().current(), label.c_str());
}

} // namespace Tulm::Studio::IntegrationUI::detail
