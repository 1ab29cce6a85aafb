/*
 * Keeps the world boxes of the selected objects and, for each view, the list of those its camera
 * may show. A view first calls refresh() on the shared boxes and then update() on its own, which
 * compares generation and layout numbers to find out how much is stale. Entries are matched by
 * position: the per-view flags and slots use the same indices as the shared list, so a change of
 * layout forces a full rebuild. The results are matrices grouped into runs of one colour.
 */
#include "studio/editing/SelectionBoxes.h"

#include "studio/document/ColorRGBA8.h"
#include "studio/document/Item.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"

#include "Tulm/Draw/Frustum.h"
#include "Tulm/Scene/CameraMatrices.h"

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The colour of a selected object's box: its layer's, a layer's own; nothing for a stage or an object without
// a layer.
bool boxColor(const Identifiable* object, uint32_t& color) {
    const Layer* layer = object->asLayer();
    if (!layer) {
        const Item* item = object->asItem();
        layer = item ? item->layer() : nullptr;
    }
    if (!layer) {
        return false;
    }
    color = toRGBA8(layer->color.x, layer->color.y, layer->color.z);
    return true;
}

// Maps the cube from -1 to 1 onto the box: the corner (1, 1, 1) lands on center + halfExtent. In
// the result, columns 0 to 2 are the box's half axes in the world and column 3 is its centre,
// which is how ViewVolume::outside reads it.
mat4 worldBox(const ItemNodable& nodable, const Box& local) {
    mat4 unit;
    unit[0][0] = local.halfExtent.x;
    unit[1][1] = local.halfExtent.y;
    unit[2][2] = local.halfExtent.z;
    unit[3] = double4(local.center, 1.0);
    return nodable.getWorldTransform() * unit;
}

bool sameBox(const Box& a, const Box& b) {
    return a.center == b.center && a.halfExtent == b.halfExtent;
}

// The view's frustum around the camera, as the draw list clips camera-relative positions.
struct ViewVolume {
    ViewVolume(const mat4& model, const mat4& projection) : eye(model[3].xyz) {
        // The view's rotation alone: world directions into view directions.
        mat4 rotation = Tulm::viewFromModel(model);
        // The translation is cleared because outside() subtracts the eye itself; with both, the
        // camera's position would be applied twice.
        rotation[3] = double4(0.0, 0.0, 0.0, 1.0);
        frustum.setMatrix(projection * rotation);
    }

    // Whether the box lies wholly outside one plane; the margin keeps every box of which the draw list could
    // still show a corner.
    bool outside(const mat4& box) const {
        const double3 center = box[3].xyz - eye;
        for (int k = 0; k < 6; ++k) {
            const double3 n = frustum.planes[k].xyz;
            const double d = frustum.distance(k, center);
            // Half the box's width along the plane's normal, which holds for rotated and sheared
            // boxes too. With d = 5 and r = 3 the nearest point is still 2 outside, so the box is
            // dropped; with d = 2 it reaches across the plane and stays.
            const double r =
                std::abs(dot(n, box[0].xyz)) + std::abs(dot(n, box[1].xyz)) + std::abs(dot(n, box[2].xyz));
            if (d - r > 1e-9 * (std::abs(d) + r + 1.0)) {
                return true;
            }
        }
        return false;
    }

    Tulm::Impl::Frustum frustum;
    double3 eye;
};

} // namespace

SelectionBoxes& SelectionBoxes::shared() {
    static SelectionBoxes boxes;
    return boxes;
}

void SelectionBoxes::refresh(Project& project, int32_t view, uint64_t frame) {
    // A view outside 0 to 31 gets no bit, so its request leads to a new reading. The range test
    // also keeps the shift below the width of the type.
    const uint32_t bit = view >= 0 && view < 32 ? 1u << view : 0;
    const size_t size = project.selection().list().size();
    // With the frame number standing still, view 0 reads and sets readViews to 1, view 1 shares
    // that reading and makes it 3, and view 0 finds its bit set and starts the next round.
    if (readProject == &project && readFrame == frame && bit && !(readViews & bit) && readSize == size &&
        placement == Tulm::Node::latestPlacementStamp()) {
        readViews |= bit;
        return;
    }
    readProject = &project;
    readFrame = frame;
    readViews = bit;
    readSize = size;
    read(project);
}

void SelectionBoxes::read(Project& project) {
    // Taken before the walk, so that a node placed while it runs still differs from the stored
    // stamp and causes another reading.
    const uint64_t latest = Tulm::Node::latestPlacementStamp();
    const bool placed = latest != placement;
    // Stamped on changed entries during the walk, but it becomes the current generation only if
    // something did change.
    const uint64_t next = boxGeneration + 1;
    bool moved = false;
    bool relaid = false;
    size_t n = 0;
    for (Identifiable* object : project.selection().list()) {
        const Locatable* locatable = object->asLocatable();
        const ItemNodable* nodable = object->asItemNodable();
        uint32_t color = 0;
        const ItemNode* node = nodable ? nodable->getNode() : nullptr;
        if (!locatable || !node || !locatable->showsSelectionBox() || !boxColor(object, color)) {
            continue;
        }
        const Box local = nodable->contentBounds();
        // An empty box is skipped when it also sits at the origin; one centred elsewhere keeps its
        // entry.
        if (local.isEmpty() && local.center == double3(0.0)) {
            continue;
        }
        // n counts the objects that have a box so far and is the index of the next entry; past the
        // old end, entries are appended.
        if (n == list.size()) {
            list.push_back({object, color, local, worldBox(*nodable, local), node->newestPlacementOnPath(), next});
            relaid = true;
            ++n;
            continue;
        }
        Entry& e = list[n++];
        const bool same = e.object == object;
        // If no node was placed since the last reading, the stored path stamp still holds and the
        // walk along the node's path is spared.
        const uint64_t path = same && !placed ? e.path : node->newestPlacementOnPath();
        if (!same || path != e.path || !sameBox(e.local, local)) {
            const mat4 world = worldBox(*nodable, local);
            // A placement can leave the world box as it was; then the entry keeps its old stamp
            // and the views do not test it again.
            if (!(world == e.world)) {
                e.world = world;
                e.changed = next;
                moved = true;
            }
            relaid = relaid || !same;
            e.object = object;
            e.local = local;
            e.path = path;
        }
        // Compared outside the branch above, since a layer's colour can change while the box stays
        // put.
        relaid = relaid || e.color != color;
        e.color = color;
    }
    if (n != list.size()) {
        list.resize(n);
        relaid = true;
    }
    placement = latest;
    // From generation 7, a mere move gives generation 8 and keeps the layout; a new colour or
    // object sets both to 8.
    if (moved || relaid) {
        boxGeneration = next;
    }
    if (relaid) {
        layoutGeneration = next;
    }
}

ViewSelectionBoxes* ViewSelectionBoxes::ofView(int32_t view) {
    static ViewSelectionBoxes views[4];
    return view >= 0 && view < 4 ? &views[view] : nullptr;
}

void ViewSelectionBoxes::update(const SelectionBoxes& shared, const Tulm::Screen* s, const mat4& m, const mat4& p) {
    // An equal layout means that shown and slots still line up with the shared entries, which the
    // partial path below relies on.
    if (made && screen == s && layout == shared.layout() && model == m && projection == p) {
        if (generation == shared.generation()) {
            return;
        }
        // Only boxes moved: those are tested again, and a box that stays shown is changed in place.
        const ViewVolume volume(model, projection);
        const std::vector<SelectionBoxes::Entry>& entries = shared.entries();
        bool shownChanged = false;
        for (size_t k = 0; k < entries.size(); ++k) {
            const SelectionBoxes::Entry& e = entries[k];
            // A view that stopped at generation 5 skips boxes last changed in 5 or before and
            // tests those stamped 6 or later.
            if (e.changed <= generation) {
                continue;
            }
            const uint8_t now = volume.outside(e.world) ? 0 : 1;
            if (now != shown[k]) {
                shown[k] = now;
                shownChanged = true;
            } else if (now) {
                shownBoxes[slots[k]] = e.world;
            }
        }
        // One box appearing or vanishing shifts the slots of the boxes after it and the run
        // counts, so the lists are built afresh.
        if (shownChanged) {
            collect(shared);
        }
        generation = shared.generation();
        return;
    }
    const ViewVolume volume(m, p);
    const std::vector<SelectionBoxes::Entry>& entries = shared.entries();
    shown.resize(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        shown[k] = volume.outside(entries[k].world) ? 0 : 1;
    }
    collect(shared);
    made = true;
    screen = s;
    generation = shared.generation();
    layout = shared.layout();
    model = m;
    projection = p;
}

// The shown flags must be up to date for the present entries. The slot of a hidden entry is not
// written here, so it may be read only where the flag is set.
void ViewSelectionBoxes::collect(const SelectionBoxes& shared) {
    const std::vector<SelectionBoxes::Entry>& entries = shared.entries();
    slots.resize(entries.size());
    shownBoxes.clear();
    shownRuns.clear();
    for (size_t k = 0; k < entries.size(); ++k) {
        if (!shown[k]) {
            continue;
        }
        const SelectionBoxes::Entry& e = entries[k];
        // Hidden entries do not break a run. Shown colours A, A, B, A give the runs A 2, B 1 and A
        // 1, whose counts add up to the size of shownBoxes.
        if (shownRuns.empty() || shownRuns.back().color != e.color) {
            shownRuns.push_back({e.color, 0});
        }
        ++shownRuns.back().count;
        slots[k] = uint32_t(shownBoxes.size());
        shownBoxes.push_back(e.world);
    }
}

} // namespace Tulm::Studio::IntegrationUI
