#pragma once

#include "Tulm/Draw/Frustum.h"

namespace Tulm {
class DrawList;
class Screen;
} // namespace Tulm

namespace Tulm::Plan {

// One view's share of a plan frame, built once per frame for each drawn view and handed to the delegator and the
// renderer: the draw list of the view's scene, the view (a sub-screen), its frustum and its pixel scale.
struct ViewPass {
    DrawList* drawList = nullptr;
    Screen* screen = nullptr;
    Impl::Frustum frustum;
    double pixelScale = 1.0;
};

} // namespace Tulm::Plan
