/*
 * Runs shape operations on the geometry items of a selection, which geometriesOf picks out
 * together with their plan shapes. The boolean operations, division and buffering pass pointers to
 * the live features to Tulm::ShapeOps; if that succeeds, commitResults creates the results and
 * removes the sources in one command group. Cascade replaces its sources itself, while Align and
 * Originate move the items by their boxes. Checks come before a group is opened, so a refused
 * operation leaves the document as it was.
 */
#include "studio/editing/ShapeAction.h"

#include "studio/core/ActionSupport.h"
#include "studio/editing/ConfirmBoxDelegatorBufferOp.h"
#include "studio/editing/ItemAction.h"
#include "studio/commands/CommandItemTranslate.h"
#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/FeatureEditing.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include "Tulm/Shape/ShapeOps.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI::ShapeAction {

using Tulm::Impl::Feature;
namespace FeatureType = Tulm::Impl::FeatureType;
namespace FeatureEditing = Tulm::Impl::FeatureEditing;

namespace {

// The selected geometry items with their plan shapes, in selection order.
struct Shaped {
    GeometryItem* item;
    Tulm::Plan::Shape* shape;
};

// Null entries, other kinds of objects and geometries without a shape are dropped, so callers can
// use both pointers unchecked. Repeated objects are kept.
std::vector<Shaped> geometriesOf(const SelectedObjects& selection) {
    std::vector<Shaped> out;
    out.reserve(selection.size());
    for (Identifiable* object : selection) {
        GeometryItem* item = object ? object->asGeometryItem() : nullptr;
        if (item && item->shape()) {
            out.push_back(Shaped{item, item->shape()});
        }
    }
    return out;
}

std::vector<Item*> itemsOf(const std::vector<Shaped>& shapes) {
    std::vector<Item*> items;
    items.reserve(shapes.size());
    for (const Shaped& s : shapes) {
        items.push_back(s.item);
    }
    return items;
}

// The alive check has to come before project(), which is called on the layer itself.
bool usableLayer(const Layer* layer) {
    return layer && Statable::checkAlive(layer) && layer->project();
}

using Operation = void (*)(Tulm::ShapeOps::ShapeOperation&);

// Shared body of the four boolean operations; they differ in the operation, the smallest number of
// shapes and the labels. Nothing is changed until commitResults, so a failure leaves the sources
// in place.
void boolean(const ShapeOperationContext& context, const SelectedObjects& selection, bool split, Operation operation,
             size_t minimum, const char* label, const char* icon) {
    const std::vector<Shaped> shapes = geometriesOf(selection);
    // Too few shapes: the operation does not run, so the sources stay.
    if (shapes.size() < minimum) {
        return;
    }
    Tulm::ShapeOps::ShapeOperation op;
    op.plane = 0;
    op.separate = split ? 1 : 0;
    for (const Shaped& s : shapes) {
        // The inputs point at the items' own features, not at copies, so the items must outlive
        // the operation. They follow the selection order, on which a difference depends.
        op.inputs.push_back(&s.shape->feature);
    }
    operation(op);
    if (op.failed) {
        return;
    }
    commitResults(context, itemsOf(shapes), op.outputs, label, icon);
}

// The shape's box, brought up to date first.
Box boundsOf(Tulm::Plan::Shape& shape) {
    shape.refresh();
    return Box{shape.center, shape.halfExtents};
}

// Goes through the corners: the spans 0 to 4 and 6 to 10 give lo 0 and hi 10, thus centre 5 and
// half extent 5.
Box unite(const Box& a, const Box& b) {
    const double3 lo = min(a.center - a.halfExtent, b.center - b.halfExtent);
    const double3 hi = max(a.center + a.halfExtent, b.center + b.halfExtent);
    return Box{(lo + hi) * 0.5, (hi - lo) * 0.5};
}

const char* alignLabel(int axis, int side, const char*& icon) {
    static constexpr const char* kLabels[2][3] = {
        {"Shape - Align Left", "Shape - Align Center", "Shape - Align Right"},
        {"Shape - Align Top", "Shape - Align Middle", "Shape - Align Bottom"}};
    static constexpr const char* kIcons[2][3] = {
        {GeometryIcon::AlignLeft, GeometryIcon::AlignCenter, GeometryIcon::AlignRight},
        {GeometryIcon::AlignTop, GeometryIcon::AlignMiddle, GeometryIcon::AlignBottom}};
    const int row = axis == 0 ? 0 : 1;
    // Clamped as in Align, so the label fits the movement even for a side out of range: -1, 0 and
    // 1 pick columns 0, 1 and 2, and 5 counts as 1.
    const int column = std::clamp(side, -1, 1) + 1;
    icon = kIcons[row][column];
    return kLabels[row][column];
}

// One lines feature of the cuts that split a parallelogram into columns x rows pieces, each cut reaching one step
// beyond the shape on both ends.
Feature cuttingLines(const Feature& feature, int columns, int rows) {
    // Needs a first segment with at least four corners in ring order, p[1] and p[3] being the
    // neighbours of p[0]; Divide lets only parallelograms through.
    const Feature::Vertex* p = feature.vertices.data() + feature.segments[0].offset;
    const Feature::Vertex a = (p[1] - p[0]) / double(columns);
    const Feature::Vertex b = (p[3] - p[0]) / double(rows);
    Feature lines;
    lines.featureType = FeatureType::Lines;
    for (int i = 1; i < columns; ++i) {
        // For corners (0, 0), (4, 0), (4, 2), (0, 2) with 2 columns and 1 row, a is (2, 0) and b
        // is (0, 2), so the one cut runs from (2, -2) to (2, 4). The overhang makes sure it
        // crosses both edges despite rounding.
        const Feature::Vertex cut[2] = {p[0] + double(i) * a - b, p[3] + double(i) * a + b};
        Feature::appendSegment(lines, Tulm::Impl::SegmentType::Polyline, cut, 2);
    }
    for (int j = 1; j < rows; ++j) {
        const Feature::Vertex cut[2] = {p[0] + double(j) * b - a, p[1] + double(j) * b + a};
        Feature::appendSegment(lines, Tulm::Impl::SegmentType::Polyline, cut, 2);
    }
    return lines;
}

} // namespace

// Copies the feature into a new item of the target layer and returns null if no geometry item
// could be made. The caller opens the command group, so that several results can share one entry.
GeometryItem* createGeometryItem(const ShapeOperationContext& context, const Feature& feature) {
    Item* item =
        ItemAction::CreateItem(context.targetLayer, typeid(GeometryItem), ItemType::Geometry, context.itemName, true);
    GeometryItem* geometry = item ? item->asGeometryItem() : nullptr;
    if (!geometry) {
        return nullptr;
    }
    Tulm::Plan::Shape* shape = geometry->shape();
    shape->feature.vertices = feature.vertices;
    shape->feature.indices = feature.indices;
    shape->feature.segments = feature.segments;
    shape->feature.featureType = feature.featureType;
    shape->flags |= Tulm::Plan::Object::CHANGED;
    geometry->pendingFlags = ~0u;
    geometry->update();
    // Called after update(), so the callback gets an item that already holds its shape.
    if (context.onCreated) {
        context.onCreated(geometry);
    }
    return geometry;
}

// Returns false before touching the document when the layer cannot be used. The results must stay
// alive during the call, since kept points into them.
bool commitResults(const ShapeOperationContext& context, const std::vector<Item*>& sources,
                   const std::vector<Feature>& results, const char* label, const char* icon) {
    std::vector<const Feature*> kept;
    kept.reserve(results.size());
    for (const Feature& result : results) {
        // featureType is tested as bits: a result with neither lines nor polygons makes no item.
        if (result.featureType & (FeatureType::Lines | FeatureType::Polygons)) {
            kept.push_back(&result);
        }
    }
    // Removing the sources while nothing can take the results would lose the shapes.
    if (!usableLayer(context.targetLayer) ||
        (!kept.empty() && !Layer::Accepts(context.targetLayer, ItemType::Geometry))) {
        return false;
    }
    // A source listed twice is removed once, and null entries are dropped.
    std::vector<Item*> unique;
    unique.reserve(sources.size());
    for (Item* source : sources) {
        if (source && std::find(unique.begin(), unique.end(), source) == unique.end()) {
            unique.push_back(source);
        }
    }
    CommandGroup group(MapCommands(), commandText(label), icon);
    // The results are created before the sources are removed, so onCreated runs before any source
    // is taken out. With nothing kept, the sources are removed all the same.
    for (const Feature* result : kept) {
        createGeometryItem(context, *result);
    }
    for (Item* source : unique) {
        ItemAction::RemoveItem(context.targetLayer, source, true);
    }
    return true;
}

void Union(const ShapeOperationContext& context, const SelectedObjects& selection, bool split) {
    // The minimum of 1 lets a single geometry through, whereas the other three operations need
    // two.
    boolean(context, selection, split, &Tulm::ShapeOps::Union, 1, "Shape - Union", GeometryIcon::Union);
}

void Intersection(const ShapeOperationContext& context, const SelectedObjects& selection, bool split) {
    boolean(context, selection, split, &Tulm::ShapeOps::Intersection, 2, "Shape - Intersection",
            GeometryIcon::Intersection);
}

void Difference(const ShapeOperationContext& context, const SelectedObjects& selection, bool split) {
    boolean(context, selection, split, &Tulm::ShapeOps::Difference, 2, "Shape - Difference", GeometryIcon::Difference);
}

void SymmetricDifference(const ShapeOperationContext& context, const SelectedObjects& selection, bool split) {
    boolean(context, selection, split, &Tulm::ShapeOps::SymDifference, 2, "Shape - Symmetric Difference",
            GeometryIcon::SymDifference);
}

void Align(const ShapeOperationContext&, const SelectedObjects& selection, int axis, int side) {
    const std::vector<Shaped> shapes = geometriesOf(selection);
    // Axes 0 and 2, x and z, span the ground; height is not aligned.
    if (shapes.empty() || (axis != 0 && axis != 2)) {
        return;
    }
    // Starts from a real box because an empty one at the origin would pull the origin into the
    // group. Uniting the first shape with itself again changes nothing.
    Box group = boundsOf(*shapes.front().shape);
    for (const Shaped& s : shapes) {
        group = unite(group, boundsOf(*s.shape));
    }
    const double s = double(std::clamp(side, -1, 1));
    // Fixed before any item moves, so the order of the moves does not matter. For a group from 0
    // to 10 and side -1 the target is 5 - 5 = 0.
    const double target = group.center[axis] + s * group.halfExtent[axis];
    const char* icon = nullptr;
    const char* label = alignLabel(axis, side, icon);
    CommandManager& manager = MapCommands();
    CommandGroup entry(manager, commandText(label), icon);
    for (const Shaped& shaped : shapes) {
        const Box box = boundsOf(*shaped.shape);
        double3 delta(0.0);
        // Compares the same side of the shape with the target: with centre 7, half extent 1 and
        // side -1, that edge is at 6, so a target of 0 gives a delta of -6.
        delta[axis] = target - (box.center[axis] + s * box.halfExtent[axis]);
        manager.execute<CommandItemTranslate>(shaped.item, delta);
    }
}

void Divide(const ShapeOperationContext& context, const SelectedObjects& selection, int columns, int rows) {
    // Counts below 1 would make the steps in cuttingLines divide by zero or run backwards, and 1 x
    // 1 has no cuts.
    if (columns < 1 || rows < 1 || (columns == 1 && rows == 1)) {
        return;
    }
    std::vector<Shaped> kept = geometriesOf(selection);
    // Shapes that are not parallelograms are left out here and so are not among the sources
    // removed at the end.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const Shaped& s) { return !FeatureEditing::isParallelogram(s.shape->feature); }),
               kept.end());
    if (kept.empty()) {
        return;
    }
    std::vector<Feature> pieces;
    pieces.reserve(kept.size() * size_t(columns) * size_t(rows));
    for (const Shaped& s : kept) {
        // op.cutter points to this local, so it has to live until Divide returns.
        const Feature cuts = cuttingLines(s.shape->feature, columns, rows);
        Tulm::ShapeOps::DivideOperation op;
        op.cutter = &cuts;
        op.plane = 0;
        op.separate = 1;
        op.inputs.push_back(&s.shape->feature);
        Tulm::ShapeOps::Divide(op);
        if (op.failed) {
            // One failure gives up the whole division; the pieces gathered so far are dropped and
            // no item has changed yet.
            return;
        }
        std::move(op.outputs.begin(), op.outputs.end(), std::back_inserter(pieces));
    }
    commitResults(context, itemsOf(kept), pieces, "Shape - Division", GeometryIcon::Division);
}

void OpenBufferBox(const ShapeOperationContext& context) {
    ConfirmBoxDelegatorBufferOp::Open(context);
}

void Buffer(const ShapeOperationContext& context, const SelectedObjects& selection,
            const BufferParameters& parameters) {
    const std::vector<Shaped> shapes = geometriesOf(selection);
    if (shapes.empty()) {
        return;
    }
    Tulm::ShapeOps::BufferOperation op;
    op.distance = double(parameters.distance);
    op.endCapStyle = parameters.endCapStyle;
    op.joinStyle = parameters.jointStyle;
    op.quality = parameters.segmentQuality;
    op.singleSided = parameters.singleSided ? 1 : 0;
    op.plane = 0;
    op.separate = parameters.splitResults ? 1 : 0;
    // Reserved once: the inputs point into it.
    std::vector<Feature> outlines;
    outlines.reserve(shapes.size());
    for (const Shaped& s : shapes) {
        const Feature& feature = s.shape->feature;
        // Polygons are replaced by their outlines on request, so the buffer follows the border
        // rather than the area; line features go in as they are.
        if (parameters.outline && (feature.featureType & FeatureType::Polygons)) {
            outlines.push_back(FeatureEditing::toOutline(feature));
            op.inputs.push_back(&outlines.back());
        } else {
            op.inputs.push_back(&feature);
        }
    }
    Tulm::ShapeOps::Buffer(op);
    if (op.failed) {
        return;
    }
    // The sources are the selected items, including those whose outline was buffered in their
    // place.
    commitResults(context, itemsOf(shapes), op.outputs, "Shape - Buffer", GeometryIcon::Buffer);
}

void Cascade(const ShapeOperationContext& context, const SelectedObjects& selection) {
    std::vector<Shaped> kept = geometriesOf(selection);
    // A geometry with a single part would just be replaced by a copy of itself, so it is left
    // alone.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const Shaped& s) { return FeatureEditing::partCount(s.shape->feature) <= 1; }),
               kept.end());
    // Checked up front because the loop removes a source without looking at whether its parts were
    // created; a layer that refuses them would lose the shape.
    if (kept.empty() || !usableLayer(context.targetLayer) || !Layer::Accepts(context.targetLayer, ItemType::Geometry)) {
        return;
    }
    CommandGroup group(MapCommands(), commandText("Shape - Cascade"), GeometryIcon::Cascade);
    for (const Shaped& s : kept) {
        const int32_t parts = FeatureEditing::partCount(s.shape->feature);
        for (int32_t i = 0; i < parts; ++i) {
            createGeometryItem(context, FeatureEditing::extractPart(s.shape->feature, i));
        }
        // Comes after the last extractPart, which still reads the source's feature.
        ItemAction::RemoveItem(context.targetLayer, s.item, true);
    }
}

void Originate(const ShapeOperationContext&, const SelectedObjects& selection) {
    const std::vector<Shaped> shapes = geometriesOf(selection);
    if (shapes.empty()) {
        return;
    }
    CommandManager& manager = MapCommands();
    CommandGroup group(manager, commandText("Shape - Originate"), GeometryIcon::Originate);
    for (const Shaped& s : shapes) {
        const Box box = boundsOf(*s.shape);
        const double3 lo = box.center - box.halfExtent;
        const double3 hi = box.center + box.halfExtent;
        // Uses the largest z because the plane's second coordinate is -z. A box with x from 2 to 6
        // and z from -3 to 1 moves by (-2, -1) in x and z, to 0 to 4 and -4 to 0, so its corner
        // with the smallest x and -z lies on the origin. The items move independently, which
        // brings them all to the same place.
        manager.execute<CommandItemTranslate>(s.item, -double3(lo.x, lo.y, hi.z));
    }
}

void GenerateLinkedPOIs(const SelectedObjects& selection, Layer* layer) {
    if (!usableLayer(layer)) {
        return;
    }
    std::vector<Identifiable*> made;
    {
        // The inner scope ends the group before the selection is replaced below.
        CommandGroup group(MapCommands(), commandText("Shape - Generate And Link To.."), GeometryIcon::Link);
        for (const Shaped& s : geometriesOf(selection)) {
            Item* item = ItemAction::CreateItem(layer, typeid(POIItem), ItemType::POI, "", true);
            POIItem* poi = item ? item->asPOIItem() : nullptr;
            if (!poi) {
                continue;
            }
            poi->setPosition(s.item->getPositionAccurate());
            // Set directly rather than through a link command, as a new POI has no earlier link to
            // restore.
            poi->setLinkedGeometry(s.item);
            poi->update();
            made.push_back(poi);
        }
    }
    Selection& current = layer->project()->selection();
    // Done after the loop, so replacing the selection cannot disturb the objects being read. If no
    // POI was made, the selection ends up empty.
    current.Clear();
    for (Identifiable* poi : made) {
        current.Add(poi);
    }
}

} // namespace Tulm::Studio::IntegrationUI::ShapeAction
