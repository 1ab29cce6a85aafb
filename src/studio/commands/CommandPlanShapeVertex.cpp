/*
 * Redoes and undoes the removal or insertion of one vertex in a segment of a plan shape. Both
 * commands are made after the edit, so their constructors only record it and notify the owner
 * item's links. Redo and undo seek the segment with a cursor, edit it if found, and finish with
 * changed. The add command also keeps the shape's links list in step with its vertices.
 */
#include "studio/commands/CommandPlanShapeVertex.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/Item.h"
#include "studio/document/PlanOwner.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

using Tulm::Impl::FeatureEditing::SegmentCursor;
using Tulm::Impl::FeatureEditing::VertexLocator;

namespace {

// Runs after the edit, so that the links are notified when the shape has its new vertices. A shape
// without an owner item is only flagged.
void changed(Tulm::Plan::Shape* shape) {
    shape->flags |= Tulm::Plan::Object::CHANGED;
    if (Item* item = ownerItem(shape)) {
        item->notifyLinks();
    }
}

} // namespace

CommandPlanShapeVertexRemove::CommandPlanShapeVertexRemove(Tulm::Plan::Shape* shape, const VertexLocator& locator,
                                                           const double3& removed)
    : shape(shape), vertex(removed), vertexIndex(uint32_t(locator.vertexIndex)), position(uint32_t(locator.position)),
      segment(locator.segment) {
    if (Item* item = ownerItem(shape)) {
        item->notifyLinks();
    }
}

const char* CommandPlanShapeVertexRemove::name() const {
    return commandText("Shape - Remove Vertex");
}

const char* CommandPlanShapeVertexRemove::icon() const {
    return GeometryIcon::VertexRemove;
}

bool CommandPlanShapeVertexRemove::redo() {
    SegmentCursor cursor{&shape->feature};
    if (cursor.seek(segment)) {
        cursor.erase(int32_t(position));
    }
    changed(shape);
    return true;
}

bool CommandPlanShapeVertexRemove::undo() {
    SegmentCursor cursor{&shape->feature};
    if (cursor.seek(segment)) {
        cursor.insert(int32_t(position), &vertex, 1);
    }
    changed(shape);
    return true;
}

CommandPlanShapeVertexAdd::CommandPlanShapeVertexAdd(Tulm::Plan::Shape* shape, const VertexLocator& locator)
    : shape(shape), vertexIndex(uint32_t(locator.vertexIndex)), position(uint32_t(locator.position)),
      segment(locator.segment) {
    // The shape holds the vertex already, hence the after-insert form. If links is too short to
    // have an entry there, hasEntry stays false and redo and undo leave links alone.
    const int64_t inserted = insertedIndex(true);
    if (inserted >= 0) {
        vertex = shape->feature.vertices[size_t(inserted)];
        if (size_t(inserted) < shape->links.size()) {
            entry = shape->links[size_t(inserted)];
            hasEntry = true;
        }
    }
    if (Item* item = ownerItem(shape)) {
        item->notifyLinks();
    }
}

// Returns -1 when the segment does not exist or, after the insert, has no such vertex. With offset
// 10 and position 1, a segment of 3 vertices before the insert and 4 after it gives 12 both times.
int64_t CommandPlanShapeVertexAdd::insertedIndex(bool afterInsert) const {
    const auto& segments = shape->feature.segments;
    if (segment < 0 || size_t(segment) >= segments.size()) {
        return -1;
    }
    const auto& s = segments[size_t(segment)];
    // Before the insert the index may equal the count, which is where an appended vertex goes;
    // afterwards the last valid index is count - 1.
    const int32_t last = afterInsert ? s.count - 1 : s.count;
    if (last < 0) {
        return -1;
    }
    const int64_t index = int64_t(s.offset) + std::min(int32_t(position) + 1, last);
    // Only the after-insert index must name an existing vertex; the other may lie one past the
    // end.
    return index < int64_t(shape->feature.vertices.size()) || !afterInsert ? index : -1;
}

const char* CommandPlanShapeVertexAdd::name() const {
    return commandText("Shape - Add Vertex");
}

const char* CommandPlanShapeVertexAdd::icon() const {
    return GeometryIcon::VertexAdd;
}

bool CommandPlanShapeVertexAdd::redo() {
    if (Item* item = ownerItem(shape)) {
        item->notifyLinks();
    }
    SegmentCursor cursor{&shape->feature};
    if (cursor.seek(segment)) {
        // Must be computed before the insert, which changes the segment's count that insertedIndex
        // reads.
        const int64_t at = insertedIndex(false);
        cursor.insert(int32_t(position) + 1, &vertex, 1);
        auto& refs = shape->links;
        // An index equal to the size is allowed here, as it appends; the erase in undo needs an
        // existing element.
        if (hasEntry && at >= 0 && size_t(at) <= refs.size()) {
            refs.insert(refs.begin() + ptrdiff_t(at), entry);
        }
    }
    changed(shape);
    return true;
}

bool CommandPlanShapeVertexAdd::undo() {
    SegmentCursor cursor{&shape->feature};
    if (cursor.seek(segment)) {
        // Taken while the vertex is still in the segment, as the after-insert form expects.
        const int64_t at = insertedIndex(true);
        cursor.erase(int32_t(position) + 1);
        auto& refs = shape->links;
        if (hasEntry && at >= 0 && size_t(at) < refs.size()) {
            refs.erase(refs.begin() + ptrdiff_t(at));
        }
    }
    changed(shape);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
