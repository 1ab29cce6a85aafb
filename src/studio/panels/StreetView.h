#pragma once

#include "Tulm/Scene/Node.h"

#include <math/mat4.h>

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
    // One capture frame: the photograph, the capturing camera (its pose in the world and its projection) and the
    // off-screen view that draws with that camera.
    struct Frame {
        Image image;
        bool hasCamera = false;
        filament::math::mat4 cameraModel;
        filament::math::mat4 projection;
        double near = 0.1;
        double far = 1000.0;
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

    // Gives the frame's off-screen view the entity a draw list draws into, made once at the photograph's size with
    // the frame's camera; false without a camera, an engine or a prepared photograph.
    bool attachOverlay(Frame& frame, const utils::Entity& entity);

    // The node of an item, when it is a street view.
    static StreetView* of(const IntegrationUI::StreetViewItem* item);

    std::vector<Dataset> datasets;
    std::vector<std::unique_ptr<Frame>> frames;
};

} // namespace Tulm::Studio
