/*
 * Moves the main screen's camera through its manipulator, either at once from a menu entry or
 * after a box has asked for a position. The menu opens the box with JumpTo as its callback, and
 * the box's result and position reach the camera there.
 */
#include "studio/editing/CameraAction.h"

#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/UI/Icons.h"
#include "studio/widgets/ConfirmBoxDelegatorTranslation.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/core/GlobalContext.h"
#include "studio/widgets/TranslatedLabel.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

CameraManipulator* mainManipulator() {
    Screen* screen = GetMainScreen();
    return screen ? screen->getCameraManipulator() : nullptr;
}

} // namespace

void CameraAction::OpenJumpToBox(const char* title, const char* icon) {
    ConfirmBoxManager& boxes = ConfirmBoxManager::instance();
    const int32_t id = ConfirmBoxManager::idOf<ConfirmBoxDelegatorTranslation>();
    if (ConfirmBoxDelegatorBase* box = boxes.find(id)) {
        // The id depends on the box's type alone, so a box already registered is flagged to open
        // again instead of being made twice. The title and icon passed now are not used in that
        // case.
        box->flags |= OpenRequest;
        return;
    }
    boxes.openWithId<ConfirmBoxDelegatorTranslation>(id, title ? title : "", icon ? icon : "", &CameraAction::JumpTo);
}

void CameraAction::JumpTo(ConfirmBoxDelegatorTranslation& box, int result) {
    if (result != ConfirmBoxConfirmed) {
        return;
    }
    // The manipulator is looked up when the box reports its result, not when it opens, so a screen
    // gone in between is noticed.
    if (CameraManipulator* manipulator = mainManipulator()) {
        manipulator->setParameter("center",
                                  filament::math::double3(box.translation[0], box.translation[1], box.translation[2]));
    }
}

bool CameraAction::ResetParameter(const char* name) {
    CameraManipulator* manipulator = mainManipulator();
    return manipulator && manipulator->setParameter(name, 0.0);
}

void CameraContextMenuRenderer::render() {
    // ImGui wants EndMenu only after a BeginMenu that returned true, hence the early return.
    if (!ImGui::BeginMenu(TranslatedLabel(Icons::Camera, "Camera", "camera"))) {
        return;
    }
    if (ImGui::MenuItem(TranslatedLabel(Icons::ResetRotation, "Reset Yaw", "camera.reset.yaw"))) {
        CameraAction::ResetParameter("yaw");
    }
    if (ImGui::MenuItem(TranslatedLabel(Icons::ResetRotation, "Reset Pitch", "camera.reset.pitch"))) {
        CameraAction::ResetParameter("pitch");
    }
    if (ImGui::MenuItem(TranslatedLabel(Icons::JumpTo, "Jump To..", "camera.jump.to"))) {
        CameraAction::OpenJumpToBox(TranslatedText("Jump To.."), Icons::JumpTo);
    }
    ImGui::EndMenu();
}

} // namespace Tulm::Studio::IntegrationUI
