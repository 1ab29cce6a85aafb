/*
 * Reads and writes the editor's view switches and sets the orientation of the gizmos in the four
 * views. The named switches go through two helpers that store them as flags in the GlobalContext,
 * and each toggle is a read followed by a write of the opposite. The tile switch instead changes
 * bits on the tile node, and the gizmo functions refuse to act during a drag.
 */
#include "studio/editing/ViewAction.h"

#include "studio/core/GlobalContext.h"

#include "Tulm/Carto/Tilemap.h"
#include "Tulm/Draw/Gizmo.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr int kViews = 4;

bool readFlag(const char* key) {
    return GlobalContext::Instance()->GetFlag(key, false);
}

// Off removes the flag instead of storing a false value, which matches readFlag's default.
void writeFlag(const char* key, bool on) {
    if (on) {
        GlobalContext::Instance()->SetFlag(key);
    } else {
        GlobalContext::Instance()->ClearFlag(key);
    }
}

} // namespace

namespace ViewAction {

// clang-format off
bool IsLayerLock() { return readFlag("layer.lock"); }
void SetLayerLock(bool on) { writeFlag("layer.lock", on); }
void ToggleLayerLock() { SetLayerLock(!IsLayerLock()); }
bool IsStageLock() { return readFlag("stage.lock"); }
void SetStageLock(bool on) { writeFlag("stage.lock", on); }
void ToggleStageLock() { SetStageLock(!IsStageLock()); }
bool IsAutoFocus() { return readFlag("auto.focus"); }
void SetAutoFocus(bool on) { writeFlag("auto.focus", on); }
void ToggleAutoFocus() { SetAutoFocus(!IsAutoFocus()); }
bool IsHelperMeasure() { return readFlag("helper.measure"); }
void SetHelperMeasure(bool on) { writeFlag("helper.measure", on); }
void ToggleHelperMeasure() { SetHelperMeasure(!IsHelperMeasure()); }
bool IsShapeAsLines() { return readFlag("shape.as.lines"); }
void SetShapeAsLines(bool on) { writeFlag("shape.as.lines", on); }
void ToggleShapeAsLines() { SetShapeAsLines(!IsShapeAsLines()); }
// clang-format on

bool IsTilemapShown() {
    const Tulm::Tilemap* tilemap = GlobalContext::Instance()->tilemap;
    return tilemap && tilemap->isActive();
}

void SetTilemapShown(bool on) {
    Tulm::Tilemap* tilemap = GlobalContext::Instance()->tilemap;
    if (!tilemap) {
        return;
    }
    if (on) {
        // The change bit is set even when the node was already active, so switching on again still
        // marks a change.
        tilemap->flags |= Tulm::Base::ACTIVE | Tulm::Base::ACTIVITY_CHANGED;
        tilemap->refresh();
    } else if (tilemap->isActive()) {
        // The active bit is cleared and the change bit set in one assignment, leaving the node's
        // other flags as they were.
        tilemap->flags = (tilemap->flags & ~Tulm::Base::ACTIVE) | Tulm::Base::ACTIVITY_CHANGED;
    }
}

void ToggleTilemapShown() {
    SetTilemapShown(!IsTilemapShown());
}

} // namespace ViewAction

namespace GizmoAction {

bool IsAnyDragged() {
    const GlobalContext* context = GlobalContext::Instance();
    for (int i = 0; i < kViews; ++i) {
        if (const Gizmo* gizmo = context->GetGizmo(i); gizmo && gizmo->isDragging()) {
            return true;
        }
    }
    return false;
}

void SetOption(int32_t index) {
    // A drag in any one view blocks the change for all four, so the views do not end up with
    // different options.
    if (IsAnyDragged()) {
        return;
    }
    static constexpr Gizmo::Orientation kOptions[] = {Gizmo::Orientation::Local, Gizmo::Orientation::World,
                                                      Gizmo::Orientation::View};
    const GlobalContext* context = GlobalContext::Instance();
    for (int i = 0; i < kViews; ++i) {
        Gizmo* gizmo = context->GetGizmo(i);
        if (!gizmo) {
            continue;
        }
        if (index >= 0 && index < 3) {
            gizmo->setOrientation(kOptions[index]);
        } else {
            // An index outside 0 to 2 clears all three orientation bits, leaving none of them
            // chosen.
            gizmo->gizmoFlags &= ~(Gizmo::ORIENT_LOCAL | Gizmo::ORIENT_WORLD | Gizmo::ORIENT_VIEW);
        }
    }
}

void StepOption() {
    // Counts presses across calls and ignores options set directly: after one press, SetOption(0)
    // does not stop the next press from choosing option 2.
    static int32_t presses = 0;
    // SetOption tests this too, but only after the count would have moved on; testing here keeps a
    // press during a drag from skipping an option.
    if (IsAnyDragged()) {
        return;
    }
    ++presses;
    SetOption(presses % 3);
}

} // namespace GizmoAction

} // namespace Tulm::Studio::IntegrationUI
