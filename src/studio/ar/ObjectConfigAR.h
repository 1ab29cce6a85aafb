#pragma once

#include "studio/document/DocumentMath.h"
#include "studio/document/Reference.h"

#include <cstddef>
#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;
class Identifiable;
class Item;
class Stage;
class Statable;
struct ObjectConfigARMultiple;

// When and where the AR client shows an object (a model, a video, an audio or an info panel): within
// `renderingRange` it is drawn, within `actionRange` it acts (plays, opens), or inside the custom range, a
// geometry, instead of the two distances. A plain record embedded by value in its owner.
struct ObjectConfigAR {
    enum Visibility : int32_t { Around = 0, Navigation = 1, Always = 2 };

    // The panel rows of one record, written in place and not undoable: "Visibility", "Rendering Range", "Action
    // Range" and, when `owner` is an item, "Custom Range" over the semantic areas of its stage that hold it.
    // True when a row changed the record.
    bool renderEditable(Identifiable* owner);
    // The rows for several records at once (no custom range): a field shows "*" until set here, and a set value
    // goes to every record that holds another. `objects` are the selected objects or their AR appendices.
    static bool renderEditableMultiple(ObjectConfigARMultiple& state, Statable* const* objects, size_t count);

    int32_t visibility = Around;
    float renderingRange = 20.0f;
    float actionRange = 3.0f;
    Reference customRange; // a GeometryItem
};

// The multi-selection panels' aggregate of ObjectConfigAR: the values set through the panel since the selection
// last changed, one bit each in `mask` (0x1 visibility, 0x2 rendering range, 0x4 action range).
struct ObjectConfigARMultiple {
    static constexpr uint32_t VisibilitySet = 0x1;
    static constexpr uint32_t RenderingRangeSet = 0x2;
    static constexpr uint32_t ActionRangeSet = 0x4;

    void reset() { *this = ObjectConfigARMultiple{}; }

    int32_t visibility = ObjectConfigAR::Around;
    float renderingRange = 20.0f;
    float actionRange = 3.0f;
    uint32_t mask = 0;
};

// Whether the geometry may be the custom range of an object on `ownerStage` at `ownerPosition`: a live geometry
// of that stage, in a layer with the "Semantic Area" usage, whose polygon holds the position on the ground.
bool IsCustomRangeCandidate(const Identifiable* candidate, const Stage* ownerStage, const double3& ownerPosition);
// "Custom Range": the geometry picker over the candidates for `owner` ("-" for none); true when the choice
// re-pointed `reference`.
bool RenderCustomRangeRow(Item& owner, Reference& reference);

} // namespace Tulm::Studio::IntegrationUI
