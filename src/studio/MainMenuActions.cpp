/*
 * Builds the address of a locale's documentation page and opens it through the platform; a
 * non-empty environment variable replaces the default site.
 */
#include "studio/MainMenuActions.h"

#include "studio/files/PlatformServices.h"

#include <cstdlib>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kDefaultDocumentationSite = "https://docs.velmora.dev";

} // namespace

MainMenuActions& MainMenuActions::instance() {
    static MainMenuActions actions;
    return actions;
}

std::string DocumentationAddress(const char* locale) {
    const char* base = std::getenv("VELMORA_DOCUMENTATION_URL");
    std::string address = (base && *base) ? base : kDefaultDocumentationSite;
    // Trailing slashes are dropped because the suffix brings its own: "docs//" with locale "en"
    // gives "docs/Velmora/Velmora-en.html".
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address + "/Velmora/Velmora-" + locale + ".html";
}

bool OpenDocumentation(const char* locale) { return TulmStudio_OpenPath(DocumentationAddress(locale).c_str()) == 0; }

} // namespace Tulm::Studio::IntegrationUI
