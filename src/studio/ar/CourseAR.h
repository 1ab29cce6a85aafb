#pragma once

#include "studio/document/ItemNodable.h"
#include "studio/document/PointerHash.h"

#include <tsl/robin_set.h>

#include <vector>

namespace Tulm::Studio::IntegrationUI {

class GraphNodeItem;

// One course of a tour (item type 102, in a Tour layer): an ordered walk over the project's route-graph nodes,
// the items linked to it, and the navigation indicators the AR client shows while it is followed. It is drawn as
// a coloured path raised by its place in the layer (up to four courses over the same nodes stay apart), numbered
// from 1, and only a tap near a drawn segment picks it. The node list holds plain pointers: every reader skips
// null and removed nodes. Main thread only.
class CourseAR : public ItemNodable {
public:
    CourseAR();

    const std::type_info& typeInfo() const override { return typeid(CourseAR); }
    const char* typeName() const override { return "CourseAR"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "CourseAR"; }

    void initialize() override;
    void renderOverlay(Tulm::SceneVisitor* visitor, float seconds) override;
    // Some node is present.
    bool canFocus() const override;
    float3 getPosition() const override;
    // The mean position of the present nodes; the origin without any.
    double3 getPositionAccurate() const override;
    // The nodes' box on the ground, raised by the height offset and grown by 0.05; the zero box without nodes.
    Box contentBounds() const override;
    // Only taps, within four pick radii of a drawn segment.
    bool pick(Tulm::PickQuery& query, const mat4* box, float* distance) override;

    // ((order mod 4) + 1) x 0.25: 0.25, 0.5, 0.75 or 1.0 above the nodes.
    double heightOffset() const;
    // The first node in walking order that is set, has a live record and is alive; null without.
    const GraphNodeItem* firstLiveNode() const;

    std::vector<GraphNodeItem*> graphNodes;
    tsl::robin_set<Item*, PointerHash> models;
    float nextRange = 5.0f;
    float4 color{1.0f};
    bool activeIndoor = true;
    bool activeNextstep = false;
    bool activeTurnspot = false;
    bool activeGround = false;
};

} // namespace Tulm::Studio::IntegrationUI
