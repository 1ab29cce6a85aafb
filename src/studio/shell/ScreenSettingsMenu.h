#pragma once

namespace Tulm::Studio {
struct ScreenPreference;
}

namespace Tulm::Studio::IntegrationUI {

// The scene-settings submenu of one view: sky colour, grid line colour and grid visibility, kept in the view's
// preference entry and pushed into the view by the next apply step. Not undoable. A negative index leaves the
// index out of the submenu's id.
void RenderScreenSettingsMenu(const char* key, ScreenPreference& entry, int index);

} // namespace Tulm::Studio::IntegrationUI
