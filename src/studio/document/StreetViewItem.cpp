/*
 * Shows a street-view capture through the installed StreetViewMaker and places cameras to look at
 * it. initialize builds the node chain, item node, then viewRoot, then streetView, and update then
 * loads the asset and writes the settings whose pending bits are set. focus turns the capture's
 * current pose into a camera matrix for the main view and copies the resulting orbit to the other
 * views. Without a maker or a street-view node, update and focus do nothing.
 */
#include "studio/document/StreetViewItem.h"

#include "studio/document/Asset.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/MainViews.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StreetViewMaker.h"

#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Core/Context.h"

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The division by w matters only for a projective matrix; an affine one leaves w at 1.
double3 transformPoint(const mat4& m, const double3& p) {
    const double4 q = m * double4(p, 1.0);
    return q.xyz / q.w;
}

// With w = 0 the matrix's translation drops out; its scale stays in the result.
double3 transformDirection(const mat4& m, const double3& d) {
    return (m * double4(d, 0.0)).xyz;
}

// A zero vector comes back unchanged instead of dividing by zero and spreading NaN.
double3 unit(const double3& v) {
    const double l = length(v);
    return l > 0.0 ? v / l : v;
}

} // namespace

StreetViewItem::StreetViewItem() {
    itemType = ItemType::StreetView;
}

StreetViewItem::~StreetViewItem() {
    if (streetView) {
        streetView->destroy();
    }
    if (viewRoot) {
        viewRoot->destroy();
    }
}

TypeFactoryBase* StreetViewItem::typeFactory() const {
    return &StreetViewItemTypeFactory::instance();
}

// A repeated call keeps an existing viewRoot and streetView. If no maker was installed the first
// time, viewRoot stays and a later call can still create the view.
void StreetViewItem::initialize() {
    createInteractiveNode();
    Tulm::Context* context = engineContext();
    if (!node || !context) {
        return;
    }
    node->claimsPick = true;
    if (!viewRoot) {
        viewRoot = new Tulm::Node(context); // owned by the context, destroyed with the item
        viewRoot->setParent(node.get());
    }
    StreetViewMaker* maker = StreetViewMaker::installed();
    if (streetView || !maker) {
        return;
    }
    streetView = maker->create(*context);
    if (!streetView) {
        return;
    }
    maker->setParentNode(*streetView, viewRoot);
    streetView->setParent(viewRoot);
    maker->setViews(*streetView, {0, 1});
    StreetViewCallbacks callbacks;
    // The callbacks capture the item's raw pointer, so the node must not call them after the item
    // is gone; the destructor destroys the node.
    callbacks.layerId = [this] { return layer() ? layer()->id : -1; };
    callbacks.currentLayerId = [this] {
        const Project* owner = project();
        const Layer* current = owner ? owner->selection().currentLayer() : nullptr;
        return current ? current->id : -1;
    };
    callbacks.frameColor = [this] {
        const float3 c = layer() ? layer()->color : float3(0.0f);
        return toRGBA8(c.r, c.g, c.b);
    };
    maker->setCallbacks(*streetView, std::move(callbacks));
}

void StreetViewItem::update() {
    StreetViewMaker* maker = StreetViewMaker::installed();
    if (!maker || !streetView) {
        return;
    }
    if (asset.update()) {
        // The old capture is dropped before the new asset is looked at, so it disappears even when
        // there is no usable asset. That early return leaves the pending bits set for a later
        // update.
        maker->reset(*streetView);
        Asset* target = usableAsset();
        if (!target) {
            return;
        }
        if (!maker->load(*streetView, target->filePath())) {
            target->state |= Asset::LoadFailed;
        }
    }
    if (pendingFlags & ClipRangeChanged) {
        // Without a stage the bit stays set, so the range is written once the item has one.
        if (const Stage* stage = getStage()) {
            pendingFlags &= ~ClipRangeChanged;
            // The clip range is relative to the stage's elevation: elevation 10 with a range of -2
            // to 3 gives heights 8 to 13.
            const float e = stage->elevation;
            maker->setClipHeightRange(*streetView, float2(e + stage->clipRangeY.x, e + stage->clipRangeY.y));
        }
    }
    if (pendingFlags & ArrowSizeChanged) {
        pendingFlags &= ~ArrowSizeChanged;
        maker->setArrowSize(*streetView, arrowSize);
    }
    if (pendingFlags & CoordinateChanged) {
        pendingFlags &= ~CoordinateChanged;
        if (viewRoot) {
            viewRoot->setTransform(coordinateSystemTransform(coordinate, CoordinateSystem::RightHandedYUp));
        }
    }
}

bool StreetViewItem::canFocus() const {
    const StreetViewMaker* maker = StreetViewMaker::installed();
    return maker && streetView && maker->isLoaded(*streetView);
}

double3 StreetViewItem::getCenterAccurate() const {
    const StreetViewMaker* maker = StreetViewMaker::installed();
    if (!maker || !streetView) {
        return getPositionAccurate();
    }
    return transformPoint(streetView->getWorldTransform(), maker->referencePoint(*streetView));
}

float3 StreetViewItem::getCenter() const {
    return float3(getCenterAccurate());
}

StreetViewFocus streetViewFocus(const mat4& w, const double3& reference, const std::vector<double3>* pose) {
    StreetViewFocus focus;
    // The pose names its first, second, third, fourth and seventh points: a shorter record can only be centred.
    if (!pose || pose->size() < 7) {
        focus.target = transformPoint(w, reference);
        return focus;
    }
    const std::vector<double3>& p = *pose;
    const double3 m = (p[0] + p[6]) * 0.5;
    const double3 d = unit(p[3] - m);
    const double3 eye = transformPoint(w, m - 0.4 * d);
    double3 f = transformDirection(w, d);
    // Flattened but not normalised again, so a tilted pose moves the camera and target less than 8
    // units horizontally.
    f.y = 0.0;
    focus.target = eye + double3(0.0, 1.0, 0.0) + 8.0 * f;
    // The camera ends up 1 above the target, or 0.5 below it when the target's height is negative.
    // With an identity matrix, m = (0, 1.5, 0) and d = (0, 0, -1), eye is (0, 1.5, 0.4), the
    // target (0, 2.5, -7.6) and the camera (0, 3.5, 8.4).
    const double k = focus.target.y >= 0.0 ? 2.0 : 0.5;
    focus.eye = eye + double3(0.0, k, 0.0) - 8.0 * f;
    const double3 side = unit(transformDirection(w, p[1] - p[2]));
    const double3 view = unit(focus.target - focus.eye);
    focus.up = unit(cross(side, view));
    focus.centerOnly = false;
    return focus;
}

mat4 lookAtModel(const double3& eye, const double3& target, const double3& up) {
    const double3 forward = unit(target - eye);
    double3 u = unit(up);
    // Nearly parallel vectors would make the cross product below almost zero. Looking straight
    // down, the Y axis is parallel too, so Z takes its place.
    if (std::abs(dot(forward, u)) > 0.999) {
        u = std::abs(forward.y) < 0.999 ? double3(0.0, 1.0, 0.0) : double3(0.0, 0.0, 1.0);
    }
    const double3 right = unit(cross(forward, u));
    // Needs no normalising, as right and forward are perpendicular unit vectors.
    const double3 trueUp = cross(right, forward);
    mat4 m;
    m[0] = double4(right, 0.0);
    m[1] = double4(trueUp, 0.0);
    m[2] = double4(-forward, 0.0);
    m[3] = double4(eye, 1.0);
    return m;
}

void StreetViewItem::focus() {
    if (!canFocus()) {
        return;
    }
    const StreetViewMaker* maker = StreetViewMaker::installed();
    MainViews& views = MainViews::current();
    Tulm::CameraManipulator* main = views.main;
    if (!main) {
        return;
    }
    const StreetViewFocus placement = streetViewFocus(
        streetView->getWorldTransform(), maker->referencePoint(*streetView), maker->currentPose(*streetView));
    if (placement.centerOnly) {
        main->setParameter("center", placement.target);
        return;
    }
    // The matrix must be set before the parameters are read, because the other views copy the
    // orbit the main view derives from it. If a parameter cannot be read, they stay as they were.
    main->setModelMatrix(lookAtModel(placement.eye, placement.target, placement.up));
    double elevation = 0.0;
    double distance = 0.0;
    double yaw = 0.0;
    if (!main->getParameter("elevation", elevation) || !main->getParameter("distance", distance) ||
        !main->getParameter("yaw", yaw)) {
        return;
    }
    for (Tulm::CameraManipulator* other : views.views) {
        if (!other || other == main) {
            continue;
        }
        other->setParameter("center", placement.target);
        other->setParameter("elevation", elevation);
        other->setParameter("distance", distance);
        other->setParameter("yaw", yaw);
        other->update();
    }
}

} // namespace Tulm::Studio::IntegrationUI
