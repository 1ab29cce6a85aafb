/*
 * Switches between normal and street-view editing, and turns the viewer to a neighbouring frame.
 * Entering saves the selection state in one process-wide snapshot, and leaving reads it back.
 * Turning compares the world-space headings of the frames as angles from the current one and picks
 * the largest or smallest.
 */
#include "studio/editing/StreetViewAction.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/ToolRules.h"
#include "studio/document/Item.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/StreetViewMaker.h"

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

// What entering street-view editing saved, for leaving it.
struct SelectionSnapshot {
    // Marks whose state is held. It is null until the first save, so nothing can be restored
    // before then or into another project.
    const Project* project = nullptr;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
    // -1 stands for no filter.
    int32_t typeFilter = -1;
    std::vector<Identifiable*> selected;
};

SelectionSnapshot& snapshot() {
    static SelectionSnapshot instance;
    return instance;
}

Item* visibleStreetView(const Layer* layer) {
    for (Item* item : layer->items) {
        if (item->itemType == ItemType::StreetView && item->isAlive() && item->isVisible()) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

// For A (-1, 0, 0), B (0, 0, -2) and C (1, 0, 0) the midpoint of A and C is the origin, so the
// heading is (0, 0, -1). The length test avoids dividing by zero when B lies on that midpoint.
double3 StreetViewHeading(const std::vector<double3>& pose) {
    if (pose.size() < 3) {
        return double3(0.0);
    }
    const double3 h = pose[1] - (pose[0] + pose[2]) * 0.5;
    const double l = length(h);
    return l > 0.0 ? h / l : double3(0.0);
}

namespace StreetViewAction {

void ToggleEditing() {
    GlobalContext* context = GlobalContext::Instance();
    Project* project = context->project;
    if (!project || context->interactionMode != Tool::Select) {
        return;
    }
    Selection& selection = project->selection();
    Stage* stage = selection.currentStage();
    Layer* streetViews = stage ? stage->findLayerFor(ItemType::StreetView) : nullptr;
    Layer* current = selection.currentLayer();
    if (!streetViews || !current) {
        return;
    }
    SelectionSnapshot& saved = snapshot();
    // The current layer alone decides the direction; no editing flag is kept. The snapshot
    // survives a restore, so reaching a street-view layer by other means and toggling brings back
    // the last saved state of this project.
    if (Layer::Accepts(current, ItemType::StreetView)) {
        if (saved.project != project) {
            return;
        }
        selection.Assign(saved.selected);
        if (saved.stage) {
            selection.setCurrentStage(saved.stage);
        }
        if (saved.layer) {
            selection.setCurrentLayer(saved.layer);
        }
        if (saved.typeFilter == -1) {
            selection.ClearTypeFilter();
        } else {
            selection.SetTypeFilter(saved.typeFilter);
        }
        // The saved objects may have been removed while the street view was edited.
        selection.Prune();
        return;
    }
    // Everything is saved before the calls below change the filter, the layer and the selection.
    saved.project = project;
    saved.stage = stage;
    saved.layer = current;
    saved.typeFilter = selection.typeFilter;
    saved.selected.assign(selection.selected().begin(), selection.selected().end());
    selection.ClearTypeFilter();
    selection.setCurrentLayer(streetViews);
    if (Item* item = visibleStreetView(streetViews)) {
        selection.SelectOnly(item);
    }
}

double HeadingAngle(const double3& d0, const double3& di) {
    // The product of the squared lengths. The inputs need not be unit vectors, but when this is
    // nearly zero there is no usable direction and the angle counts as 0.
    const double p = dot(d0, d0) * dot(di, di);
    if (p < 1e-4) {
        return 0.0;
    }
    // Near 1 the root is skipped, since dividing by p instead of its root then changes the cosine
    // by only about 0.00005.
    const double c = std::abs(p - 1.0) <= 1e-4 ? dot(d0, di) / p : dot(d0, di) / std::sqrt(p);
    // Rounding can push the cosine just past 1, where acos gives NaN. Snapping also treats
    // headings within about 0.8 degrees as equal or opposite.
    if (std::abs(std::abs(c) - 1.0) <= 1e-4) {
        return c > 0.0 ? 0.0 : M_PI;
    }
    double angle = std::acos(c);
    // acos gives only 0 to pi, so the sign of the cross product's y picks the side. From (0, 0,
    // -1) to (1, 0, 0) y is -1, and the result is 3 pi / 2 instead of pi / 2.
    if (cross(d0, di).y < 0.0) {
        angle = -angle;
    }
    return angle < 0.0 ? angle + 2.0 * M_PI : angle;
}

void TurnToNeighbour(int32_t direction) {
    Project* project = GlobalContext::Instance()->project;
    Identifiable* first = project ? project->selection().first() : nullptr;
    StreetViewItem* item = first ? first->asStreetViewItem() : nullptr;
    if (!item) {
        return;
    }
    const Stage* stage = project->selection().currentStage();
    const Layer* layer = stage ? stage->findLayerFor(ItemType::StreetView) : nullptr;
    StreetViewMaker* maker = StreetViewMaker::installed();
    if (!layer || !layer->isVisible() || !item->isVisible() || !maker || !item->streetView ||
        !maker->isLoaded(*item->streetView)) {
        return;
    }
    std::vector<const std::vector<double3>*> poses;
    size_t current = 0;
    if (!maker->framePoses(*item->streetView, poses, current)) {
        return;
    }
    const mat4 w = item->streetView->getWorldTransform();
    // The fourth component 0 keeps the item's translation out of the heading.
    auto heading = [&w](const std::vector<double3>& pose) { return (w * double4(StreetViewHeading(pose), 0.0)).xyz; };
    const double3 d0 = heading(*poses[current]);
    // The list size means nothing is picked yet. It remains so when the current frame is the only
    // one, and then no frame is selected.
    size_t picked = poses.size();
    double best = 0.0;
    for (size_t i = 0; i < poses.size(); ++i) {
        if (i == current) {
            continue;
        }
        const double angle = HeadingAngle(d0, heading(*poses[i]));
        // Angles grow counter-clockwise seen from above: the nearest frame to the right has the largest one, the
        // nearest to the left the smallest. On equal angles the earlier frame stays.
        if (picked == poses.size() || (direction == 1 ? angle > best : angle < best)) {
            picked = i;
            best = angle;
        }
    }
    if (picked < poses.size()) {
        maker->selectFrame(*item->streetView, picked);
    }
}

} // namespace StreetViewAction

} // namespace Tulm::Studio::IntegrationUI
