#include "studio/document/LocaleString.h"

namespace Tulm::Studio::IntegrationUI {

const std::string& LocaleString::text(int locale) const {
    static const std::string none;
    // An index from outside (a file's "primary") must not read past the texts.
    return locale >= 0 && locale < Count ? texts[static_cast<size_t>(locale)] : none;
}

LocaleConfig& LocaleConfig::current() {
    static LocaleConfig config;
    return config;
}

} // namespace Tulm::Studio::IntegrationUI
