#pragma once

#include "Tulm/Plan/DelegatorImpl.h"
#include "Tulm/Plan/GraphNode.h"
#include "Tulm/Plan/Label.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/Shape.h"
#include "Tulm/Plan/ViewRecord.h"

#include <tsl/robin_set.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Tulm {
class Screen;
}

namespace Tulm::Studio {
class GlobalContext;
}

namespace Tulm::Studio::IntegrationUI {

class GraphNodeItem;
class PlanRenderer;

// The editor's delegator of the plan node. Once a frame it gathers the plan objects of the open project into
// the views' records and a record of the selected objects, follows the current tool, constrains and snaps the
// pointer, finds what a drawn or dragged point would attach to, and moves dragged objects, shape vertices and
// segments live, each frame from the working copies taken when the drag began (so a frame's move is always the
// whole delta). On every pointer, drag and tap event it meets the pick ray with the current stage's plane and picks
// the object or element under the pointer. Main thread only.
class PlanDelegator : public Tulm::Plan::DelegatorImpl {
public:
    // The drawing tool the previews belong to, and the previews: one shape per drawing tool 1 to 5, the graph
    // tool's node and the POI tool's label. They belong to no item and no view record.
    struct DrawingState {
        explicit DrawingState(PlanDelegator* owner);
        // Leaving a drawing tool whose preview holds vertices cancels it in one undo group with the mode change.
        void switchTool(int32_t newTool);
        void clearPreviews();
        // The preview of a drawing tool 1 to 5, else null.
        Tulm::Plan::Shape* preview(int32_t forTool);

        PlanDelegator* owner;
        int32_t tool = -1;
        std::array<Tulm::Plan::Shape, 5> previews;
        Tulm::Plan::GraphNode nodePreview;
        Tulm::Plan::Label labelPreview;
    };

    explicit PlanDelegator(Tulm::Plan::Plan* plan);
    ~PlanDelegator() override;

    // The commit dispatch: the frame's finished gesture, drawing step, confirm or cancel request become commands.
    void finish() override;
    // Everything of the plan a view shows: its objects, joints, selection, guides and the current tool's preview.
    void draw(const Tulm::Plan::ViewPass& pass) override;
    // Also forgets every channel (the objects may be going with their project) and the previews.
    void reset() override;
    void process(const std::vector<Tulm::Plan::ViewPass>& passes) override;
    bool pick(Tulm::PickQuery& query, const filament::math::mat4* box, float* distance) override;

    static Tulm::Plan::ViewRecord* viewRecordOf(Tulm::Plan::Plan* plan, const Tulm::Screen* screen);

    // The working copy of an object, made in the plan's pool on first need during a drag; null for null.
    Tulm::Plan::Object* cloneOf(Tulm::Plan::Object* object);
    Tulm::Plan::Shape* cloneShape(Tulm::Plan::Shape* shape);
    Tulm::Plan::Label* cloneLabel(Tulm::Plan::Label* label);
    Tulm::Plan::GraphNode* cloneGraphNode(Tulm::Plan::GraphNode* node);
    Tulm::Plan::GraphEdge* cloneGraphEdge(Tulm::Plan::GraphEdge* edge);
    // The copy a Ctrl-drag moves: the copy of the object's copy; null while there is none.
    Tulm::Plan::Object* duplicateOf(const Tulm::Plan::Object* object) const;

    // The two directions of a joint between two graph nodes, stored once for the pair.
    struct JointLink {
        GraphNodeItem* first;
        GraphNodeItem* second;
        float weightFirstToSecond;
        float weightSecondToFirst;
    };
    struct JointLinkHash {
        size_t operator()(const JointLink& link) const;
    };
    struct JointLinkEqual {
        bool operator()(const JointLink& a, const JointLink& b) const;
    };

    GlobalContext* context;
    Tulm::Plan::Plan::CloneMap* clones;
    Tulm::Plan::ViewRecord selected;
    DrawingState drawing;
    tsl::robin_set<JointLink, JointLinkHash, JointLinkEqual> jointLinks;
    // The copies the stamp tool's preview laid out last; its click stamps them.
    std::vector<Tulm::Impl::Feature> stampPreview;

private:
    void drawObjects(PlanRenderer& renderer, Tulm::Plan::ViewRecord& view);
    void drawSelection(PlanRenderer& renderer);
    void drawGuides(PlanRenderer& renderer, Channel& channel);
    void drawSecondary(PlanRenderer& renderer, const Channel& channel);
    void drawTool(PlanRenderer& renderer, Channel& channel);
    void drawPreviews(PlanRenderer& renderer, Channel& channel, int32_t tool);
    // The copies the stamp tool would lay out, in outlines.
    void drawStampPreview(PlanRenderer& renderer, const Tulm::Plan::Shape& preview,
                          const filament::math::double3& pointer);
    void drawJointLink(PlanRenderer& renderer, const JointLink& link);
    void drawSelectedShape(PlanRenderer& renderer, Tulm::Plan::Shape& shape);
    void drawSelectedNode(PlanRenderer& renderer, Tulm::Plan::GraphNode& node);
    void drawSelectedLabel(PlanRenderer& renderer, Tulm::Plan::Label& label);
    // Restores a drag's objects from their working copies (a drag that recorded nothing leaves nothing moved).
    void restoreDragged();
    void commitDrag();
    // The copy already in the clone map, or null.
    Tulm::Plan::Object* existingCopy(const Tulm::Plan::Object* object) const;
    void gather(const std::vector<Tulm::Plan::ViewPass>& passes);
    void constrain(Channel& channel, bool& handled);
    void findTargets(Channel& channel);
    void moveSelection(const filament::math::double3& delta, bool command);
    void moveShapeElement(Channel& channel, const filament::math::double3& delta);
};

} // namespace Tulm::Studio::IntegrationUI
