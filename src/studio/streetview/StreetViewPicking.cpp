// The street view's marker placement, lists, selection protocol and picking.
#include "studio/streetview/StreetView.h"

#include "studio/streetview/StreetViewGeometry.h"
#include "studio/streetview/StreetViewObject.h"
#include "studio/streetview/detail/StreetViewInternal.h"

#include "Tulm/Draw/Offscreen.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickRay.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Studio {

using namespace filament::math;

namespace {

double3 project(const mat4& m, const double3& p) {
    const double4 q = m * double4(p, 1.0);
    return q.xyz / q.w;
}

} // namespace

StreetView::Placement StreetView::placeMarker(const Object& shot, const mat4& view, const mat4& projection) const {
    Placement placement;
    const mat4 W = getWorldTransform();
    const double3 c = shot.arrow.boundsCenter;
    const double3 w = project(W, c);
    // One unit along the camera's x axis at the shot, as a share of the viewport width.
    const double4 e = view * double4(w, 1.0);
    const double4 p0 = projection * e;
    const double4 p1 = projection * double4(e.xyz + double3(1.0, 0.0, 0.0), 1.0);
    const double2 d = p1.xy / p1.w - p0.xy / p0.w;
    const double share = 0.5 * std::sqrt(d.x * d.x + d.y * d.y);
    const double k = StreetViewGeometry::markerScale(share, markerSizeRange);
    placement.scale = k;
    if (k <= 0.0) {
        return placement;
    }
    const double3 o = shot.anchor();
    placement.marker = mat4::translation(o) * mat4::scaling(double3(k)) * mat4::translation(-o);
    placement.worldCenter = project(W * placement.marker, c);
    placement.halfHeight = k * shot.arrow.boundsHalfExtent.y;
    const double y = placement.worldCenter.y;
    const double lo = std::min(double(heightRange.x), double(heightRange.y));
    const double hi = std::max(double(heightRange.x), double(heightRange.y));
    placement.inHeightRange = std::max(y - placement.halfHeight, lo) <= std::min(y + placement.halfHeight, hi) + 1e-4;
    return placement;
}

bool StreetView::isShotInRange(const Object& shot, const Tulm::Screen& screen) const {
    Tulm::PickRay ray;
    ray.setCamera(&screen);
    return placeMarker(shot, ray.view, ray.projection).inHeightRange;
}

void StreetView::placePickShapes(Object& shot, const mat4& worldMarker) {
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            sum += worldMarker[c][r] * worldMarker[c][r];
        }
    }
    const double scale = std::sqrt(0.5 * sum);
    for (size_t id = 0; id < shot.pickShapes.size(); ++id) {
        shot.pickShapes.setTransform(int(id), worldMarker, scale);
    }
    shot.pickShapes.dirty = 1;
}

void StreetView::rebuildLists() {
    Internal& in = *internal;
    const int tag = tagCallback(this);
    in.usedShotViews = 0;
    in.allShots.clear();
    in.selection.shots.clear();
    in.selection.views.clear();
    for (Object* shot : shots) {
        if (shot->isSelected()) {
            in.selection.shots.push_back(shot);
            Tulm::Offscreen* view = nullptr;
            if (shot->hasCamera()) {
                if (in.shotViewPool.size() <= in.usedShotViews) {
                    in.addShotView(*shot);
                }
                view = in.shotViewPool[in.usedShotViews].get();
                if (view) {
                    in.setShotCamera(*view, *shot);
                    ++in.usedShotViews;
                }
            }
            in.selection.views.push_back(view);
        }
        shot->tag = tag;
        shot->updateBounds();
        in.allShots.push_back(shot);
    }
}

void StreetView::updatePickables() {
    rebuildLists();
}

void StreetView::selectFrames(Object* const* selected, size_t count) {
    Internal& in = *internal;
    for (Object* shot : in.selection.shots) {
        shot->clearSelected();
    }
    in.interaction.pending = in.selection;
    in.interaction.selectionDirty = true;
    if (!selected) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (selected[i]) {
            selected[i]->setSelected();
        }
    }
}

void StreetView::syncInteraction() {
    Internal& in = *internal;
    InteractionState& s = in.interaction;
    // Told by the pick handler of the hover or tap its pick answered: what the pick did stands. Otherwise a tap's
    // selection (or a `selectFrames` that nobody confirmed) goes back to what it was.
    const bool told = (stateFlags & PICK_PENDING) != 0;
    stateFlags &= ~PICK_PENDING;
    if (s.selectionDirty && !told) {
        for (Object* shot : in.selection.shots) {
            shot->clearSelected();
        }
        for (Object* shot : s.pending.shots) {
            shot->setSelected();
        }
        in.selection = s.pending;
    }
    // A record follows the last pick of its kind that the handler confirmed; a pick that missed, or that another
    // node took, lets it go. A record leaving a shot takes its bit with it.
    auto replace = [](PickRecord& record, const PickRecord& next) {
        if (record.target && record.target != next.target) {
            record.target->flags &= ~record.bits;
        }
        const uint32_t bits = record.bits;
        record = next;
        record.bits = bits;
    };
    const PickRecord none(0);
    const bool anything = s.selectionDirty || s.hoverChanged || s.tapChanged;
    if (s.hoverChanged || !anything) {
        replace(in.hoverRecord, s.hoverChanged && told ? s.hoverCopy : none);
    }
    if (s.tapChanged || !anything) {
        replace(in.tapRecord, s.tapChanged && told ? s.tapCopy : none);
    }
    s.pending = SelectionLists();
    s.hoverCopy.reset();
    s.tapCopy.reset();
    s.selectionDirty = s.hoverChanged = s.tapChanged = false;
    s.activeTag = activeTagCallback(this);
    for (PickRecord* record : {&in.hoverRecord, &in.tapRecord}) {
        if (!record->target) {
            continue;
        }
        if (record->target->flags & Object::ALIVE) {
            record->target->flags |= record->bits;
        } else {
            record->target->flags &= ~record->bits;
            record->target = nullptr;
        }
    }
}

bool StreetView::pick(Tulm::PickQuery& query, const mat4*, float* distance) {
    Internal& in = *internal;
    InteractionState& s = in.interaction;
    const uint32_t kind = query.eventBits;
    const bool tap = (kind & Tulm::PickEvent::TAP) != 0;
    const bool hover = (kind & (Tulm::PickEvent::HOVER_ENTER | Tulm::PickEvent::HOVER_MOVE)) != 0;
    if (!tap && !hover) {
        // A press, drag, hold, release or long press answers nothing and leaves the hover or tap this frame
        // answered alone: forgetting them would put the hovered arrow out, and bring it back at the next move, on
        // every press. Those redraws on a slow machine delay the release's event until the press looks too long
        // to be a click.
        rebuildLists();
        return false;
    }
    s.activeTag = activeTagCallback(this);
    s.pending = SelectionLists();
    s.hoverCopy.reset();
    s.tapCopy.reset();
    s.selectionDirty = s.hoverChanged = s.tapChanged = false;
    PickRecord* copy = nullptr;
    if (tap) {
        s.tapCopy = in.tapRecord;
        s.tapChanged = true;
        copy = &s.tapCopy;
    } else {
        s.hoverCopy = in.hoverRecord;
        s.hoverChanged = true;
        copy = &s.hoverCopy;
    }
    if (!query.context) {
        rebuildLists();
        return false;
    }
    copy->target = nullptr;
    copy->hit = false;

    const Tulm::PickRay& ray = query.context->ray();
    // The shapes are placed as the marker shows in the view the pick is aimed in, whichever view drew last.
    const Tulm::Screen* aimed = query.context->screen;
    const bool ownScreen = aimed && screens.count(const_cast<Tulm::Screen*>(aimed));
    const mat4 W = getWorldTransform();
    Object* hit = nullptr;
    for (auto it = in.allShots.rbegin(); it != in.allShots.rend(); ++it) {
        Object* shot = *it;
        if (s.activeTag != -1 && shot->tag != s.activeTag) {
            continue;
        }
        if (ownScreen) {
            const Placement placement = placeMarker(*shot, ray.view, ray.projection);
            if (placement.scale <= 0.0) {
                continue;
            }
            placePickShapes(*shot, W * placement.marker);
        }
        double3 point(0.0);
        if (shot->pickShapes.pick(ray.worldNear, ray.worldFar, &point, -1) >= 0) {
            hit = shot;
            copy->target = shot;
            copy->hit = true;
            copy->hitPoint = point;
            break;
        }
    }
    if (!hit) {
        rebuildLists();
        return false;
    }
    bool inRange = false;
    for (Tulm::Screen* screen : screens) {
        if (isShotInRange(*hit, *screen)) {
            inRange = true;
            break;
        }
    }
    if (!inRange) {
        rebuildLists();
        return false;
    }
    if (copy == &s.tapCopy) {
        for (Object* shot : in.selection.shots) {
            shot->clearSelected();
        }
        s.pending = in.selection;
        s.selectionDirty = true;
        hit->setSelected();
        rebuildLists();
    }
    // Every hit at distance 0: a marker under the pointer wins over what lies around it.
    if (distance) {
        *distance = 0.0f;
    }
    return true;
}

} // namespace Tulm::Studio
