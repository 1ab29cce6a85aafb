// The street-view node's parts the capture reader names. The fuzz target reads without an owner, so the shots are
// never made: these stop the run if they are reached. Images are not read either.
#include "studio/streetview/StreetView.h"
#include "studio/streetview/StreetViewObject.h"

#include <cstdlib>

namespace Tulm::Studio {

StreetView::Object* StreetView::createShot() {
    std::abort();
}

void StreetView::buildArrow(Object&, const filament::math::double3&, const filament::math::double3&,
                            const filament::math::double3&) {
    std::abort();
}

void StreetView::rebuildTimestampTable() {
    std::abort();
}

StreetView::PixelBuffer StreetView::allocatePixels(size_t) {
    std::abort();
}

} // namespace Tulm::Studio
