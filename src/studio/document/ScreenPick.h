#pragma once

#include "Tulm/Scene/ScreenPick.h"
#include "studio/document/DocumentMath.h"

namespace Tulm::Studio::IntegrationUI {

// The engine's screen picks, where the document's picking code names them.
using Tulm::closestPointsBetweenLines;
using Tulm::intersectRayBox;
using Tulm::pickPointOnScreen;
using Tulm::pickSegmentOnScreen;
using Tulm::segmentNearPointer;
using Tulm::transformPoint;

} // namespace Tulm::Studio::IntegrationUI
