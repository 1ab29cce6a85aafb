#include "studio/streetview/StreetViewObject.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Resource/TextureFunctions.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

#include <cmath>
#include <limits>

namespace Tulm::Studio {

using namespace filament::math;

namespace {

double3 unit(const double3& v) {
    const double l = length(v);
    return l > 0.0 ? v / l : double3(0.0);
}

} // namespace

StreetView::Object::Object(StreetView* owner) : owner(owner) {
    arrow.flags = Tulm::Impl::FeatureMesh::FILLED;
}

StreetView::Object::~Object() {
    releaseTexture();
}

bool StreetView::Object::hasCamera() const {
    // A zero focal length or image size would divide by zero in the camera's projection.
    return fx > 0.0 && fy > 0.0 && std::isfinite(cx) && std::isfinite(cy) && imageWidth > 0 && imageHeight > 0;
}

const double3* StreetView::Object::outline() const {
    return arrow.feature.vertices.size() >= ARROW_VERTICES ? arrow.feature.vertices.data() : nullptr;
}

double3 StreetView::Object::tip() const {
    const double3* v = outline();
    return v ? v[3] : double3(0.0);
}

double3 StreetView::Object::forward() const {
    const double3* v = outline();
    if (!v) {
        return double3(0.0);
    }
    return unit(v[3] - (v[0] + v[6]) * 0.5);
}

double3 StreetView::Object::anchor() const {
    const double3* v = outline();
    if (!v) {
        return double3(0.0);
    }
    return (v[0] + v[6]) * 0.5 - 0.4 * forward();
}

void StreetView::Object::updateBounds() {
    if (!(flags & ARROW_CHANGED)) {
        return;
    }
    flags &= ~ARROW_CHANGED;
    Tulm::Impl::Feature& feature = arrow.feature;
    feature.indices.clear();
    constexpr double inf = std::numeric_limits<double>::infinity();
    arrow.boundsCenter = double3(0.0);
    arrow.boundsHalfExtent = double3(-inf);
    const double3* v = outline();
    if (!v) {
        return;
    }
    // The arrow may stand in any plane (a camera looking up or down): it is triangulated in the coordinate plane
    // its normal is closest to.
    const double3 n = cross(v[1] - v[0], v[6] - v[0]) + cross(v[4] - v[2], v[3] - v[2]);
    const double3 a = abs(n);
    const uint8_t plane = a.y >= a.x && a.y >= a.z ? 0 : (a.z >= a.x ? 1 : 2);
    if (!arrow.triangulate(plane)) {
        return;
    }
    double3 lo(inf), hi(-inf);
    for (uint32_t i : feature.indices) {
        if (i < feature.vertices.size()) {
            lo = min(lo, feature.vertices[i]);
            hi = max(hi, feature.vertices[i]);
        }
    }
    if (feature.indices.empty()) {
        return;
    }
    arrow.boundsCenter = (lo + hi) * 0.5;
    arrow.boundsHalfExtent = (hi - lo) * 0.5;
}

void StreetView::Object::releaseTexture() {
    if (!texture) {
        return;
    }
    Tulm::Context* context = owner ? owner->getContext() : nullptr;
    if (context && context->getEngine()) {
        context->getEngine()->destroy(texture);
    }
    texture = nullptr;
}

void StreetView::Object::prepareTexture() {
    if (texture || imageFailed || !owner) {
        return;
    }
    const size_t bytes = size_t(imageWidth) * size_t(imageHeight) * 4;
    if (!pixelsLoaded) {
        if (bytes == 0) {
            imageFailed = true;
            return;
        }
        if (!owner->loadShotImage(*this)) {
            // Nothing of a buffer the image did not fill becomes a texture.
            pixels.reset();
            imageFailed = true;
            return;
        }
        pixelsLoaded = true;
    }
    Tulm::Context* context = owner->getContext();
    if (!context || !context->getEngine()) {
        return;
    }
    filament::Texture* made = Tulm::createTexture2D(context, imageWidth, imageHeight, 4, 4, true);
    if (!made) {
        return;
    }
    // The upload owns the bytes from here and frees them once the engine has read them, so a shot that goes
    // before that leaves nothing behind.
    void (*release)(void*) = pixels.get_deleter();
    uint8_t* data = pixels.release();
    pixelsLoaded = false;
    Tulm::uploadTexture(context, made, data, bytes, [release](void* p, size_t) { release(p); }, false);
    texture = made;
}

} // namespace Tulm::Studio
