#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// Small rows the AR panels share. Main thread only, inside a UI frame.

// A label of the form the expansion's rows and windows use: the icon (none for null), the translated name (none for
// null or empty), "###" ("##" when both are missing), the id (the name without one) and the index in decimal when
// it is not negative. In a scratch text buffer.
const char* MakeIconLabel(const char* name, const char* id, const char* icon, int index);
// A combo over `count` translated names; `value` indexes them. True when an entry was chosen this frame, also the
// current one, and `value` holds it then.
bool RenderNameCombo(const char* label, const char* const* names, int count, int32_t& value);
// The same with "*" (mixed, -1) before the names; the preview shows "*" while `value` is -1.
bool RenderMixedNameCombo(const char* label, const char* const* names, int count, int32_t& value);
// A float drag that shows "*" in place of its value while `mixed`.
bool RenderMixedDragFloat(const char* label, float& value, float speed, float min, float max, const char* format,
                          bool mixed);
// The help glyph in the disabled text colour; hovered, a tooltip with `text` wrapped at 32 font sizes.
void RenderHelpMarker(const char* text);

} // namespace Tulm::Studio::IntegrationUI
