#pragma once

#include "studio/panels/StreetView.h"

#include <cstdint>

namespace Tulm {
class DrawList;
}

namespace Tulm::Studio::IntegrationUI {

class Project;
class StreetViewItem;

// The Street Viewer window: the photograph of the selected street view's current capture frame, zoomable (1 to 3)
// and pannable, with the stage's annotation boxes drawn over it through the capturing camera in the frame's
// off-screen view. One object for the whole run; the window opens itself for every new frame. Main thread only,
// inside a UI frame.
class ViewStreetViewer {
public:
    static ViewStreetViewer& instance();
    // Installs the view as the street-viewer window's content.
    static void install();

    // Whether there is something to show; takes a newly selected street view and its current frame.
    bool update();
    // The window, under `label`.
    void render(const char* label);
    // The annotation overlay into the frame's off-screen view; false (the plain photograph) when the frame has no
    // camera or the stage no annotation layer with items.
    bool drawOverlay();
    // The wheel's zoom step, kept within 1 to 3.
    void wheel(float amount);

    // The image's size in the window: the zoomed area shrunk along one axis to the image's aspect.
    static void displaySize(float zoom, float availableWidth, float availableHeight, float aspect, float* width,
                            float* height);

    Project* project = nullptr;
    StreetViewItem* item = nullptr;
    const StreetView::Image* image = nullptr;
    Tulm::DrawList* drawList = nullptr;
    StreetView::Frame* frame = nullptr;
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
