#pragma once

namespace Tulm::Studio::IntegrationUI {

// The unit of the AR items' screen-space picks, in points (times the view's pixel scale): a course takes a tap
// within four of these of a segment (8 points), an audio item one within eight of its position (16 points).
constexpr double kARPickRadius = 2.0;

} // namespace Tulm::Studio::IntegrationUI
