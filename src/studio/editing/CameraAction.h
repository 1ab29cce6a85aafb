#pragma once

namespace Tulm::Studio::IntegrationUI {

class ConfirmBoxDelegatorTranslation;

// Camera moves of the main screen's view that bypass the undo history.
struct CameraAction {
    // Opens the "Translation" box, or opens the registered one again with the position it kept.
    static void OpenJumpToBox(const char* title, const char* icon);
    // A confirmed box moves the main camera's centre to its position.
    static void JumpTo(ConfirmBoxDelegatorTranslation& box, int result);
    // Sets one parameter of the main screen's camera manipulator to 0; false without a camera.
    static bool ResetParameter(const char* name);
};

// The "Camera" submenu of the 3D views' context menu.
struct CameraContextMenuRenderer {
    static void render();
};

} // namespace Tulm::Studio::IntegrationUI
