/*
 * Draws the inspector of a route-graph node and edits its weight, transit settings and joints to
 * other nodes. Picking a transit type goes through ApplyTransitType, which also resets constraint
 * and weight to that type's defaults. The joint list records clicks while it walks the node's map
 * and carries them out after the loop. Linking and unlinking run as commands, while the other
 * edits write to the node directly. The picker is a single shared object that keeps its candidate
 * list between frames.
 */
#include "studio/panels/EditableGraphNodeItem.h"

#include "studio/editing/CommandGraphNodeJoint.h"
#include "studio/core/GlobalContext.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/commands/CommandManager.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"

#include "Tulm/UI/Icons.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kRemoveGlyph = Icons::Remove;
constexpr const char* kSearchGlyph = Icons::Search;

// "name [stage]", or "#id [stage]" for a node without a name.
const char* nodeText(const GraphNodeItem& node, char* buffer, size_t size) {
    const Stage* stage = node.getStage();
    const char* stageName = stage ? stage->displayName() : "";
    if (node.name.empty()) {
        std::snprintf(buffer, size, "#%d [%s]", node.id, stageName);
    } else {
        std::snprintf(buffer, size, "%s [%s]", node.name.c_str(), stageName);
    }
    return buffer;
}

// Writes the index only when an entry is clicked, and returns true in that frame even if the same
// entry was picked again. An index outside the table shows an empty preview.
bool translatedCombo(const char* key, int* index, const char* const* names, int count) {
    const char* preview = *index >= 0 && *index < count ? TranslatedText(names[*index]) : "";
    bool picked = false;
    if (ImGui::BeginCombo(TranslatedLabel(key), preview)) {
        for (int i = 0; i < count; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(TranslatedText(names[i]), i == *index)) {
                *index = i;
                picked = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

} // namespace

const char* const* TransitTypeNames() {
    // The position is the stored transitType. ApplyTransitType relies on this order: 1 is Entrance
    // and 5 to 7 are Escalator, Elevator and Stairway.
    static const char* const names[kTransitTypeCount] = {
        "None",     "Entrance", "Gate",     "Speedgate", "Crosswalk", "Escalator", "Elevator", "Stairway",
        "Moving Walk", "Overpass", "Underpass", "Subway", "Tunnel",    "Bridge",    "Slope",    "Figment"};
    return names;
}

const char* const* TransitConstraintNames() {
    // The position is the stored transitConstraintType, and ApplyTransitType uses the numbers 0, 2
    // and 3 from this order.
    static const char* const names[kTransitConstraintCount] = {"Direct Transition", "Visual Cues", "Barometer",
                                                               "None"};
    return names;
}

void ApplyTransitType(GraphNodeItem& node, int32_t type) {
    node.transitType = type;
    node.pendingFlags |= GraphNodeItem::TransitChanged;
    // Type 6 (Elevator) gives constraint 2 and weight 10, type 1 (Entrance) gives 0 and 1, and
    // type 4 (Crosswalk) gives 3 and 1. A weight set by hand earlier is replaced.
    const bool vertical = type >= 5 && type <= 7;
    const int32_t constraint = vertical ? 2 : (type == 1 ? 0 : 3);
    const float weight = vertical ? 10.0f : 1.0f;
    // Constraint and weight are marked only when they differ from the defaults, while
    // TransitChanged above is set on each call.
    if (node.transitConstraintType != constraint) {
        node.transitConstraintType = constraint;
        node.pendingFlags |= GraphNodeItem::TransitTypeChanged;
    }
    if (node.weight != weight) {
        node.weight = weight;
        node.pendingFlags |= GraphNodeItem::WeightChanged;
    }
    node.touch();
}

std::vector<GraphNodeItem*> JointCandidates(const Project& project, const GraphNodeItem& node) {
    std::vector<GraphNodeItem*> list;
    for (Statable* object : project.typeIndex().objectsOf(typeid(GraphNodeItem))) {
        // The static_cast relies on the index listing nothing but GraphNodeItem objects under this
        // type. In the test below, checkAlive stands ahead of the reads of the other node's
        // fields, so those are skipped for a node that is not alive.
        GraphNodeItem* other = static_cast<GraphNodeItem*>(object);
        // A node joined already is left out: linking it again and undoing would take its joint away.
        if (other != &node && Statable::checkAlive(other) && other->transitType == node.transitType &&
            other->layer() != node.layer() && !node.joints.contains(other)) {
            list.push_back(other);
        }
    }
    return list;
}

const char* JointDirectionGlyph(const GraphNodeItem& node, const GraphNodeItem& other) {
    int direction = 0;
    if (!node.jointDirection(&other, direction)) {
        return "?";
    }
    // Indexed by the joint direction: 0 from this node to the other, 1 from the other to this one,
    // 2 both ways.
    static const char* const glyphs[3] = {Icons::ThisToOther, Icons::OtherToThis, Icons::BothWays};
    return direction >= 0 && direction <= 2 ? glyphs[direction] : "?";
}

JointPicker& JointPicker::instance() {
    static JointPicker picker;
    return picker;
}

GraphNodeItem* JointPicker::render(GraphNodeItem* panelNode) {
    // Cleared on each call, so a click is returned in one frame only and the caller does not link
    // the same node again in the next.
    chosen = nullptr;
    Project* project = panelNode ? panelNode->project() : nullptr;
    if (!project) {
        return nullptr;
    }
    const int32_t hash = project->typeIndex().changeHash(typeid(GraphNodeItem));
    ImGui::PushID("joint.selector");
    char label[16];
    std::snprintf(label, sizeof label, "%s", kSearchGlyph);
    const bool typed = ImGui::InputText(label, search, sizeof search);
    // The list holds plain pointers across frames, so it depends on the change hash moving
    // whenever a node is added or removed. Comparing the node as well is needed because all node
    // panels share this picker.
    if (typed || panelNode != node || hash != changeHash) {
        node = panelNode;
        changeHash = hash;
        candidates = JointCandidates(*project, *panelNode);
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(1, 1, 1, 0.02f));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    if (ImGui::BeginChild("##scroll")) {
        char text[320];
        for (GraphNodeItem* candidate : candidates) {
            // The rows share the label "##", so the node id is what keeps their ImGui ids apart.
            // The selectable spans the row, and the node's text is then drawn over it on the same
            // line.
            ImGui::PushID(candidate->id);
            if (ImGui::Selectable("##", false, ImGuiSelectableFlags_AllowItemOverlap,
                                  ImVec2(0, ImGui::GetFrameHeight()))) {
                chosen = candidate;
            }
            ImGui::SameLine();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(nodeText(*candidate, text, sizeof text));
            ImGui::PopID();
        }
    }
    // EndChild has to be called even when BeginChild returned false, unlike EndCombo, which
    // belongs inside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
    ImGui::PopID();
    return chosen;
}

void EditableGraphNodeItem::render(TypeBase* object, bool) {
    // The node is reached through Identifiable and its asGraphNodeItem rather than a direct cast;
    // null at either step draws nothing.
    Identifiable* identifiable = AsIdentifiable(object);
    GraphNodeItem* node = identifiable ? identifiable->asGraphNodeItem() : nullptr;
    if (!node) {
        return;
    }
    last = node;
    PanelScope scope(node);
    if (TranslatedCollapsingHeader("GraphNodeItem", true)) {
        RenderIdentityPanel(node, true);
    }
    if (TranslatedCollapsingHeader("Coordinate", true)) {
        const double3 p = double3(node->getPosition());
        const double position[3] = {p.x, p.y, p.z};
        RenderCoordinateText(position);
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        if (ImGui::DragFloat(TranslatedText("Weight"), &node->weight, 1.0f, 1.0f, 64.0f, "%.0f")) {
            node->pendingFlags |= GraphNodeItem::WeightChanged;
        }
        // The combo works on a copy, so the node's type changes only through ApplyTransitType,
        // together with its defaults.
        int type = node->transitType;
        if (translatedCombo("Transit Type", &type, TransitTypeNames(), kTransitTypeCount)) {
            ApplyTransitType(*node, type);
        }
        // Read after the type combo, so a constraint reset by a new type is already shown in this
        // frame.
        int constraint = node->transitConstraintType;
        if (translatedCombo("Transit Constraint Type", &constraint, TransitConstraintNames(),
                            kTransitConstraintCount)) {
            node->transitConstraintType = constraint;
            node->pendingFlags |= GraphNodeItem::TransitTypeChanged;
        }
    }
    // Type 0 is "None"; such a node gets neither the joint list nor the picker.
    if (node->transitType != 0 && TranslatedCollapsingHeader("Joints", true)) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
        GraphNodeItem* removeWith = nullptr;
        GraphNodeItem* goTo = nullptr;
        int shown = 0;
        char text[320];
        // The list is changed only after the loop: a direction click writes into the map being walked.
        GraphNodeItem* turn = nullptr;
        for (const auto& [other, weight] : node->joints) {
            // Joints that canJoin refuses stay in the map but are not listed. They are not counted
            // in shown either, so the banner can appear while the map still has entries.
            if (!node->canJoin(other)) {
                continue;
            }
            ++shown;
            ImGui::PushID(other->id);
            char button[32];
            // The fixed id after ### keeps the button the same widget when its glyph changes with
            // the direction.
            std::snprintf(button, sizeof button, "%s###button.direction", JointDirectionGlyph(*node, *other));
            if (ImGui::Button(button)) {
                turn = other;
            }
            ImGui::SameLine();
            ImGui::AlignTextToFramePadding();
            if (ImGui::Button(nodeText(*other, text, sizeof text))) {
                goTo = other;
            }
            // Right-aligns the remove button: window width less the right padding less the
            // button's own width. With a 300 wide window, padding 8, a glyph 14 wide and frame
            // padding 4, it starts at 300 - 8 - (14 + 8) = 270.
            ImGui::SameLine(ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x -
                            (ImGui::CalcTextSize(kRemoveGlyph).x + ImGui::GetStyle().FramePadding.x * 2.0f));
            if (ImGui::Button(kRemoveGlyph)) {
                removeWith = other;
            }
            ImGui::PopID();
        }
        if (shown == 0) {
            RenderWarningBanner(TranslatedText("No joints available"));
        }
        // Matches the three colours pushed above, and comes before the picker, which pushes its
        // own set.
        ImGui::PopStyleColor(3);
        if (turn) {
            int direction = 0;
            if (node->jointDirection(turn, direction)) {
                // Clicks cycle 0, 1, 2 and back to 0. When jointDirection finds no direction,
                // which the button shows as "?", the click changes nothing.
                node->setJointDirection(turn, (direction + 1) % 3);
            }
        }
        if (goTo) {
            if (Project* project = node->project()) {
                // Replaces the selection with the other node, so the inspector's subject changes;
                // the rest of this draw still uses the node it began with.
                project->selection().SelectOnly(goTo);
            }
            FocusItem(goTo, true);
        }
        if (removeWith) {
            // The template argument picks the operation: 1 unlinks, 0 links. Waiting until the
            // loop has ended keeps the command from changing the map under the iterator.
            PanelCommands().execute<CommandGraphNodeLinkOrUnlinkJoint<1>>(node, removeWith);
        }
        if (TranslatedCollapsingHeader("Jointable Graph Nodes", false)) {
            // The picker returns a node only in the frame it is clicked, so one click runs one
            // link command.
            if (GraphNodeItem* candidate = JointPicker::instance().render(node)) {
                PanelCommands().execute<CommandGraphNodeLinkOrUnlinkJoint<0>>(node, candidate);
            }
        }
    }
    RenderAppendixPanels(node, false);
}

} // namespace Tulm::Studio::IntegrationUI
