#pragma once

#include "studio/streetview/StreetView.h"

#include <cstdint>

namespace Tulm {
class DrawList;
class Offscreen;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

class Project;
class StreetViewItem;

// The Street Viewer window: the image of the selected street view's current shot, zoomable (1 to 3) and pannable,
// with the stage's annotation boxes drawn over it through the shot's camera in the shot's off-screen view. One
// object for the whole run; the window opens itself for every new shot. The shot and its view are asked of the
// node every frame (a reload replaces both). Main thread only, inside a UI frame.
class ViewStreetViewer {
public:
    static ViewStreetViewer& instance();
    // Installs the view as the street-viewer window's content.
    static void install();

    // Whether there is something to show; takes a newly selected street view and its current frame.
    bool update();
    // Whether the window showed a shot in its last draw: what the Window menu's entry reads.
    bool shows() const { return open && image != nullptr; }
    // The window, under `label`.
    void render(const char* label);
    // The annotation overlay into the shot's off-screen view; false (the plain image) when the shot has no camera
    // or the stage no annotation layer with items.
    bool drawOverlay();
    // The wheel's zoom step, kept within 1 to 3.
    void wheel(float amount);

    // The image's size in the window: the zoomed area shrunk along one axis to the image's aspect.
    static void displaySize(float zoom, float availableWidth, float availableHeight, float aspect, float* width,
                            float* height);

    Project* project = nullptr;
    StreetViewItem* item = nullptr;
    // The current shot, once it has a texture; its id tells a reloaded capture's shot at the same place apart.
    const StreetView::Object* image = nullptr;
    int32_t imageId = 0;
    Tulm::DrawList* drawList = nullptr;
    // The current shot's off-screen view, or null for a shot without a camera.
    Tulm::Offscreen* frame = nullptr;
    bool overlay = false;
    bool sizeRequest = true;
    bool open = true;
    float zoomStep = 0.05f;
    float zoom = 1.0f;
    float availableWidth = 0.0f;
    float availableHeight = 0.0f;
    float panSpeed = 1.0f;
    float dragAnchor[2] = {0.0f, 0.0f};
};

} // namespace Tulm::Studio::IntegrationUI
