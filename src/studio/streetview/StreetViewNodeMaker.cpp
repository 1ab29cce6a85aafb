/*
 * Carries out the item side's requests on a street-view node, which arrives as a plain
 * `Tulm::Node` and is cast back to its real type. The maker keeps no state: selection, screens,
 * ranges and callbacks live in the node. Poses are listed and chosen within the group of shots
 * that share the current shot's timestamp, so `framePoses` and `selectFrame` use the same indices.
 * Changes to the selection go through the node's pending flag and take hold at its next update.
 */
#include "studio/streetview/StreetViewNodeMaker.h"

#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/document/StreetViewItem.h"
#include "studio/streetview/StreetView.h"
#include "studio/streetview/StreetViewObject.h"
#include "studio/widgets/DamagedFileNotice.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Scene/Screen.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// The cast is unchecked, so the node must be one that `create` made.
Tulm::Studio::StreetView& node(Tulm::Node& view) {
    return static_cast<Tulm::Studio::StreetView&>(view);
}

const Tulm::Studio::StreetView& node(const Tulm::Node& view) {
    return static_cast<const Tulm::Studio::StreetView&>(view);
}

} // namespace

// Checked at run time, unlike `node()`, because an item may hold a node of another type.
Tulm::Studio::StreetView* StreetViewOf(const StreetViewItem* item) {
    return item ? dynamic_cast<Tulm::Studio::StreetView*>(item->streetView) : nullptr;
}

Tulm::Node* StreetViewNodeMaker::create(Tulm::Context& context) {
    return Tulm::Studio::StreetView::create(&context);
}

bool StreetViewNodeMaker::load(Tulm::Node& view, const std::string& path) {
    Tulm::Studio::StreetView& streetView = node(view);
    if (!streetView.load(path)) {
        // A refused file was never read and gets the damaged-file notice; other failures get the
        // general toast.
        if (streetView.wasRefused()) {
            PostDamagedFileNotice(path);
        } else {
            Notification::post(Notification::ERROR, TranslatedText("Not Loaded"), path);
        }
        return false;
    }
    // The markers show from the first frame, not only after the first pick reaches the node.
    streetView.updatePickables();
    Tulm::Logger::debug("StreetViewNodeMaker::load() -> shots : {}, path : {}", streetView.shotCount(), path);
    return true;
}

bool StreetViewNodeMaker::isLoaded(const Tulm::Node& view) const {
    return node(view).isLoaded();
}

void StreetViewNodeMaker::reset(Tulm::Node& view) {
    node(view).reset();
}

// The pointer leads into the shot's own vertices, so it must not outlive the shot or a reset.
const std::vector<double3>* StreetViewNodeMaker::currentPose(const Tulm::Node& view) const {
    const Tulm::Studio::StreetView::Object* shot = node(view).dataset();
    return shot && shot->outline() ? &shot->arrow.feature.vertices : nullptr;
}

double3 StreetViewNodeMaker::referencePoint(const Tulm::Node& view) const {
    return node(view).center;
}

bool StreetViewNodeMaker::framePoses(const Tulm::Node& view, std::vector<const std::vector<double3>*>& poses,
                                     size_t& current) const {
    poses.clear();
    const Tulm::Studio::StreetView& streetView = node(view);
    const Tulm::Studio::StreetView::Object* shot = streetView.dataset();
    const std::vector<Tulm::Studio::StreetView::Object*>* group =
        shot ? streetView.findFrame(shot->timestampIndex) : nullptr;
    if (!group) {
        return false;
    }
    // The group's size serves as "not found". With four shots and the selected one third,
    // `current` ends at 2 and the result is true; if it is absent, 4 < 4 is false. An earlier
    // return leaves `current` untouched and `poses` empty.
    current = group->size();
    for (const Tulm::Studio::StreetView::Object* other : *group) {
        if (other == shot) {
            current = poses.size();
        }
        poses.push_back(&other->arrow.feature.vertices);
    }
    return current < poses.size();
}

// Does nothing without a current shot, since that shot's timestamp decides which group `index`
// counts in.
void StreetViewNodeMaker::selectFrame(Tulm::Node& view, size_t index) {
    Tulm::Studio::StreetView& streetView = node(view);
    const Tulm::Studio::StreetView::Object* shot = streetView.dataset();
    const std::vector<Tulm::Studio::StreetView::Object*>* group =
        shot ? streetView.findFrame(shot->timestampIndex) : nullptr;
    if (!group || index >= group->size()) {
        return;
    }
    Tulm::Studio::StreetView::Object* next = (*group)[index];
    streetView.selectFrames(&next, 1);
    streetView.updatePickables();
    // The new selection stands at the next update instead of being rolled back.
    streetView.stateFlags |= Tulm::Studio::StreetView::PICK_PENDING;
}

void StreetViewNodeMaker::setParentNode(Tulm::Node& view, Tulm::Node* parent) {
    node(view).hitNode = parent;
}

void StreetViewNodeMaker::setViews(Tulm::Node& view, const std::vector<int>& subViews) {
    Tulm::Studio::StreetView& streetView = node(view);
    // Emptied before the main screen is looked up, so without one the node serves no screens.
    streetView.screens.clear();
    Tulm::Screen* main = GlobalContext::Instance()->mainScreen;
    if (!main) {
        return;
    }
    const std::vector<Tulm::Screen*>& group = main->groupScreens();
    for (int index : subViews) {
        // Negative, too large and null entries are skipped, and the set drops repeats: {0, 0, 7}
        // with four sub-views yields just the first.
        if (index >= 0 && size_t(index) < group.size() && group[size_t(index)]) {
            streetView.screens.insert(group[size_t(index)]);
        }
    }
}

void StreetViewNodeMaker::setClipHeightRange(Tulm::Node& view, const float2& range) {
    node(view).heightRange = range;
}

void StreetViewNodeMaker::setArrowSize(Tulm::Node& view, const float2& size) {
    node(view).markerSizeRange = size;
}

// The lambdas capture copies, because `callbacks` ends with this call while the node keeps calling
// them.
void StreetViewNodeMaker::setCallbacks(Tulm::Node& view, StreetViewCallbacks callbacks) {
    Tulm::Studio::StreetView& streetView = node(view);
    // The tag callbacks must always answer: without the item's, they answer "no tag".
    auto layer = callbacks.layerId;
    auto current = callbacks.currentLayerId;
    auto color = callbacks.frameColor;
    streetView.tagCallback = [layer](Tulm::Studio::StreetView*) { return layer ? int(layer()) : -1; };
    streetView.activeTagCallback = [current](Tulm::Studio::StreetView*) { return current ? int(current()) : -1; };
    if (color) {
        // The tag is ignored, so the item's colour applies both to the base style and to its tag.
        streetView.styleCallback = [color](int, Tulm::DrawListStyle& style) {
            style.values[Tulm::DrawListStyle::POINT_COLOR].c = color();
        };
    } else {
        // Drops any callback set earlier; the node then draws with its styles unmodified.
        streetView.styleCallback = nullptr;
    }
}

} // namespace Tulm::Studio::IntegrationUI
