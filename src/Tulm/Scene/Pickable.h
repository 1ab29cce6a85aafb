#pragma once

#include <math/mat4.h>

#include <cstdint>

namespace Tulm {

struct PickContext;
struct PickQuery;

// The picking side of a node: the pick walk asks it whether the pick ray hits it, and the pick handler tells it
// what happens to it (pointer enters, moves, leaves, drags, taps).
class Pickable {
public:
    virtual ~Pickable() = default;

    // Tests the ray of the query's context, kept relative to the camera, against `box` (a box transform); false
    // without a box or on a miss, else true with the entry distance in `distance`. A pick function may set the
    // query's `redirect` or `stop`.
    virtual bool pick(PickQuery& query, const filament::math::mat4* box, float* distance);
    // The pick notification bits (PickEvent) delivered to a picked node; true when the node took them.
    virtual bool handleEvent(uint32_t eventBits, PickContext& context);
};

} // namespace Tulm
