#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// A text in each of the ten locales the studio offers; which one is shown is the primary locale's.
struct LocaleString {
    static constexpr int Count = 10;
    std::array<std::string, Count> texts;

    const std::string& text(int locale) const;
};

// The primary locale (the one displayed and exported) and which locales the editors offer (flag above 0).
// Main thread only.
struct LocaleConfig {
    int32_t primary = 1;
    std::array<int32_t, LocaleString::Count> flags{0, 1, 0, 0, 0, 0, 0, 0, 0, 0};

    // The process-wide one; the project reader copies a file's setting into it.
    static LocaleConfig& current();
};

} // namespace Tulm::Studio::IntegrationUI
