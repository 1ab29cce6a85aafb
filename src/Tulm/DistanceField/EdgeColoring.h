#pragma once

#include <cstdint>

namespace Tulm::DistanceField {

class Shape;

// Simple edge colouring: a corner is a joint where the direction turns by more than `angleThreshold` radians' worth
// of deviation (its cross product above the threshold's sine, or the directions opposed); a contour without corners
// stays white, one with a single corner (a teardrop) takes two colours and white between them, and otherwise each
// run of edges between two corners takes a colour of two channels different from the run before it (the last run
// different from the first too), so that the two edges at every corner share exactly one channel. `seed` picks
// among the possible colours, as a stream of choices.
void edgeColoringSimple(Shape& shape, double angleThreshold, uint64_t seed);

} // namespace Tulm::DistanceField
