#pragma once

#include "studio/widgets/ItemLayout.h"

#include <cstddef>
#include <functional>
#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Identifiable;

// Whether `candidate` may be chosen while `current` is the value; an empty filter lets every candidate through.
using ReferenceFilter = std::function<bool(const Identifiable* current, const Identifiable* candidate)>;

// Combo boxes that pick a reference to another object of the project. Rows are the live candidates in the order
// of their source (never sorted), narrowed by the filter, after an optional none row; the preview shows the
// current value even when it is removed (red) or broken (yellow), so a dangling reference is visible. Each
// returns true when the user chose something and then stores the choice (possibly null) through `out`.
// Main thread only.
bool RenderReferenceCombo(const char* label, Identifiable* const* candidates, size_t count, const Identifiable* current,
                          Identifiable** out, const ReferenceFilter& filter, const char* noneText, bool allowNone);
// Candidates: the current project's objects of the class.
bool RenderReferencePickerOfType(const std::type_info& type, const char* label, const Identifiable* current,
                                 Identifiable** out, const ReferenceFilter& filter, const char* noneText,
                                 bool allowNone);
// An edit button before the combo; answers whether the button was pressed (the choice still goes to `out`).
bool RenderReferenceEditRow(const char* label, Identifiable* const* candidates, size_t count,
                            const Identifiable* current, Identifiable** out, const ReferenceFilter& filter,
                            const char* noneText, bool allowNone);
bool RenderReferenceEditRowOfType(const std::type_info& type, const char* label, const Identifiable* current,
                                  Identifiable** out, const ReferenceFilter& filter, const char* noneText,
                                  bool allowNone);
// The edit button before a fixed message in place of a combo.
bool RenderFixedEditRow(const char* label, const char* message);
// The project's assets as candidates; while closed, also a drop target for assets dragged from the asset window
// ("asset.deploy"): a dropped asset that is dead or fails the filter changes nothing.
bool RenderAssetCombo(const char* label, const Asset* current, Asset** out, const ReferenceFilter& filter,
                      const char* noneText, bool allowNone);
// The same line, the rest of the row's recorded width.
void ContinueItemRow(const ItemLayout& row);

// While an "asset.deploy" drag hovers the last item: the dragged asset when it may be chosen, else null; `dropped`
// tells whether it was let go this frame. Shared with the asset finder.
Asset* AcceptAssetDrop(const Asset* current, const ReferenceFilter& filter, bool* dropped);

} // namespace Tulm::Studio::IntegrationUI
