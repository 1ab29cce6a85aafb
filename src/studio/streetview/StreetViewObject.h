#pragma once

#include "studio/streetview/StreetView.h"

#include "Tulm/Draw/FeatureMesh.h"
#include "Tulm/Draw/ShapeSet.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace filament {
class Texture;
}

namespace Tulm::Studio {

// One shot of a capture: one camera's image at one timestamp. The node makes it (`StreetView::createShot`), the
// capture reader fills it and builds its arrow; its image is read and uploaded on demand (`prepareTexture`) and its
// texture comes and goes with the node's image cache. Main thread only.
struct StreetView::Object {
    // `flags` bits.
    static constexpr uint32_t SELECTED = 0x10000;
    static constexpr uint32_t HOVERED = 0x80000;
    static constexpr uint32_t TAPPED = 0x100000;
    static constexpr uint32_t ALIVE = 0x40000000;
    static constexpr uint32_t ARROW_CHANGED = 0x80000000;

    // The arrow's seven outline vertices: 0 and 6 at its tail, 3 its tip.
    static constexpr size_t ARROW_VERTICES = 7;

    explicit Object(StreetView* owner);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Makes sure the shot has a texture: reads the image once (unless it failed before) and uploads it; callers
    // look at `texture` afterwards.
    void prepareTexture();
    void releaseTexture();
    void setSelected() { flags |= SELECTED; }
    void clearSelected() { flags &= ~SELECTED; }
    bool isSelected() const { return (flags & SELECTED) != 0; }

    // Intrinsics and an image size that a camera view can be made from.
    bool hasCamera() const;
    // Where the arrow's outline starts and points: its anchor (the camera position for a unit direction), the
    // unit vector to its tip and the tip.
    filament::math::double3 anchor() const;
    filament::math::double3 forward() const;
    filament::math::double3 tip() const;
    // The arrow's outline; null before it is built.
    const filament::math::double3* outline() const;
    // The triangles and bounds follow a changed outline.
    void updateBounds();

    int32_t id = 0;
    int32_t tag = -1;
    int32_t timestampIndex = -1;
    uint32_t flags = ALIVE;
    StreetView* owner = nullptr;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    StreetView::PixelBuffer pixels{nullptr, std::free};
    bool pixelsLoaded = false;
    // An image that could not be read is not asked for again until the capture is loaded anew.
    bool imageFailed = false;
    Tulm::Impl::FeatureMesh arrow;
    Tulm::ShapeSet pickShapes;
    filament::Texture* texture = nullptr;
    std::string timestampName;
    std::string cameraName;
    double fx = -1.0;
    double fy = -1.0;
    double cx = -1.0;
    double cy = -1.0;
};

} // namespace Tulm::Studio
