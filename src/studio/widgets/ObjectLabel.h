#pragma once

#include "Tulm/UI/Icons.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;

// The text pickers show for a document object: its display name, a blank and the broken mark when it is broken.
// In a scratch text buffer; the empty text for null.
const char* ObjectLabel(const Identifiable* object);
// Red when the object itself is removed, yellow when it is broken, the text colour otherwise.
ImVec4 ObjectStateColor(const Identifiable* object);

// Draws `text` into the preview of the combo drawn last (one begun without a preview text), clipped to it, in
// `color`; call it once the combo's popup, when open, has ended. With `cover` the frame is filled first, hiding
// a preview drawn before.
void DrawComboPreview(const char* text, const ImVec4& color, bool cover = false);

inline const ImVec4 kRemovedColor(1, 0, 0, 1);
inline const ImVec4 kBrokenColor(1, 1, 0, 1);
constexpr const char* kBrokenMark = Icons::Warning;

} // namespace Tulm::Studio::IntegrationUI
