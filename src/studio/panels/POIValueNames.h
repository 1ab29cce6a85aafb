#pragma once

namespace Tulm::Studio::IntegrationUI {

// The names of a POI's visibility (0 to 3) and display (0 to 3), as the panels and tables show them.
inline constexpr const char* kPOIVisibilityNames[4] = {"Hidden", "Map", "AR", "Map and AR"};
inline constexpr const char* kPOIDisplayNames[4] = {"None", "Icon", "Text", "Icon and Text"};

} // namespace Tulm::Studio::IntegrationUI
