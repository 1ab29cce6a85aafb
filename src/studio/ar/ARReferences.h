#pragma once

#include "studio/document/Reference.h"

namespace Tulm::Studio::IntegrationUI {

class Asset;
class GeometryItem;
class Identifiable;

// A link to another document object is followed only while it is live: its liveness record is there and not
// disposed, its target is set and the target is alive (not removed, itself or through a parent).
bool isLive(const Reference& reference);
// The target while the reference is live, else null.
Identifiable* liveTarget(const Reference& reference);
Asset* liveAssetOf(const Reference& reference);
GeometryItem* liveGeometryOf(const Reference& reference);
// The target while it exists (its record is there and not disposed), removed or not: what a picker shows as the
// current value; null once it is gone.
Identifiable* existingTarget(const Reference& reference);
// The target while live and of class T (or derived from it), else null.
template <typename T> T* liveTargetOf(const Reference& reference) {
    return dynamic_cast<T*>(liveTarget(reference));
}

} // namespace Tulm::Studio::IntegrationUI
