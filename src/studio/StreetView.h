#pragma once

#include "Tulm/Scene/Node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filament {
class Texture;
}

namespace Tulm {
class Offscreen;
}

namespace Tulm::Studio {

namespace IntegrationUI {
class StreetViewItem;
}

// The street-view node as the street viewer and the street-view panel see it until the capture reader exists: the
// loaded datasets with their camera facts, and the capture frames with their photographs and off-screen records.
// Main thread only.
class StreetView : public Tulm::Node {
public:
    // A capture frame's photograph: its file, its size in pixels and, once prepared, its texture.
    struct Image {
        std::string path;
        uint32_t width = 0;
        uint32_t height = 0;
        filament::Texture* texture = nullptr;
    };
    // One capture frame: the photograph and the off-screen view whose camera is the capturing camera.
    struct Frame {
        Image image;
        std::unique_ptr<Tulm::Offscreen> offscreen;
        uint32_t flags = 0;
        bool selected = false;
    };
    // What a loaded capture tells about itself.
    struct Dataset {
        std::string timestamp;
        std::string camera;
        double fx = 0.0;
        double fy = 0.0;
        double cx = 0.0;
        double cy = 0.0;
    };

    // The photograph of the current frame into a texture, once.
    struct Object {
        static bool prepareTexture(StreetView& view);
    };

    explicit StreetView(Context* context);
    ~StreetView() override;

    // The first selected frame, or null.
    Frame* currentFrame();
    // The first loaded dataset, or null.
    const Dataset* dataset() const;

    // The node of an item, when it is a street view.
    static StreetView* of(const IntegrationUI::StreetViewItem* item);

    std::vector<Dataset> datasets;
    std::vector<std::unique_ptr<Frame>> frames;
};

} // namespace Tulm::Studio
