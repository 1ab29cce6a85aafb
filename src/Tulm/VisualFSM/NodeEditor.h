#pragma once

#include "Tulm/VisualFSM/NodeCanvas.h"

#include <imgui.h>
#include <math/vec2.h>

#include <tsl/robin_map.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tulm::VisualFSM {

// The node canvas of the state-machine editor, drawn on ImGui's draw lists: nodes with a title bar, input and
// output pins and framed tags, links between pins as curves, a grid, panning (middle button, or the left one
// while the pan modifier is held), zoom about a point (0.1 to 10), click and box selection, node drags and the
// link gestures (started at a pin, dropped on nothing, created between two pins). Everything is laid out and
// drawn at the current zoom by the canvas itself, so text stays one scaled run and no widget needs scaling.
//
// A frame submits the content between `begin` and `end`; `end` resolves the mouse on this frame's layout, then
// draws, and the link events and the selection are read after it. Node positions are kept in grid space; a
// screen point is origin + (grid + panning) * zoom. Main thread only, inside a frame of the current UI context.
class NodeEditor : public NodeCanvas {
public:
    enum Color : int {
        NodeBackground,
        NodeBackgroundHovered,
        NodeBackgroundSelected,
        NodeOutline,
        TitleBar,
        TitleBarHovered,
        TitleBarSelected,
        Link,
        LinkHovered,
        LinkSelected,
        Pin,
        PinHovered,
        BoxSelector,
        BoxSelectorOutline,
        GridBackground,
        GridLine,
        ColorCount,
    };
    enum StyleVar : int { NodeBorderThickness, StyleVarCount };
    enum class PinShape : int { CircleFilled, TriangleFilled };

    struct Style {
        float gridSpacing = 32.0f;
        float nodeCornerRounding = 4.0f;
        float linkThickness = 3.0f;
        // Curve segments per unit of link length on the screen; 8 to 32 a link.
        float linkLineSegmentsPerLength = 0.1f;
        float values[StyleVarCount] = {1.0f};
        ImVec2 nodePadding{8.0f, 8.0f};
        float pinRadius = 4.0f;
        // In pixels, whatever the zoom.
        float pinHoverRadius = 10.0f;
        float linkHoverDistance = 7.0f;
        bool gridLines = true;
        ImU32 colors[ColorCount];

        Style();
    };

    static constexpr float kMinZoom = 0.1f;
    static constexpr float kMaxZoom = 10.0f;
    // Nodes are at least this wide inside their padding.
    static constexpr float kMinContentWidth = 100.0f;

    NodeEditor() = default;
    ~NodeEditor() override;
    NodeEditor(const NodeEditor&) = delete;
    NodeEditor& operator=(const NodeEditor&) = delete;

    // The canvas the model's node views draw into; making one current makes it the commands' canvas too.
    static NodeEditor* current();
    void makeCurrent();

    // Fills the rest of the current window's content region.
    void begin(const char* id = "###node.editor");
    void end();

    void beginNode(int32_t id);
    void endNode();
    void nodeTitle(std::string_view text);
    void inputPin(int32_t id, PinShape shape, std::string_view text, ImU32 textColor);
    void outputPin(int32_t id, PinShape shape, std::string_view text, ImU32 textColor);
    // A framed text line of the node (frame padding 4, rounding 4).
    void nodeTag(std::string_view text, ImU32 background);
    // Drawn when both pins were submitted this frame; a link's id lives beside the node ids.
    void link(int32_t id, int32_t startPin, int32_t endPin);

    // What the mouse did in the last `end`.
    bool isLinkStarted(int32_t* pin) const;
    bool isLinkDropped(int32_t* pin, bool includingDetached = true) const;
    bool isLinkCreated(int32_t* startPin, int32_t* endPin) const;
    bool isNodeHovered(int32_t id) const;
    bool isEditorHovered() const { return canvasHovered; }
    // A node drag ended in the last `end`, wherever the pointer was let go; `draggedNodes` are the nodes it moved.
    bool isNodeDragEnded() const { return nodeDragEnded; }
    const std::vector<int32_t>& draggedNodes() const { return nodesDragged; }

    // In the order they were selected.
    const std::vector<int32_t>& selectedNodes() const { return nodesSelected; }
    const std::vector<int32_t>& selectedLinks() const { return linksSelected; }
    bool isNodeSelected(int32_t id) const;
    bool isLinkSelected(int32_t id) const;
    void selectNode(int32_t id);
    void selectLink(int32_t id);
    void clearNodeSelection();
    void clearLinkSelection();
    void clearLinkSelection(int32_t id);

    // Grid positions; a node the canvas has never seen is at the origin.
    filament::math::float2 nodePosition(int32_t id) const;
    void setNodeScreenPosition(int32_t id, ImVec2 screen);
    // Where a pin drawn in the last frame is on the screen; false for one not drawn.
    bool pinScreenPosition(int32_t pin, ImVec2& screen) const;
    // Width and height in grid units, as last laid out; zero for a node not drawn yet.
    ImVec2 nodeDimensions(int32_t id) const;

    float zoom() const { return viewZoom; }
    // Held to 0.1 to 10; the grid point under `pivot` (screen) stays under it.
    void setZoom(float zoom, ImVec2 pivot);
    void setZoom(float zoom);
    ImVec2 panning() const { return viewPanning; }
    void setPanning(ImVec2 panning) { viewPanning = panning; }
    ImVec2 canvasOrigin() const { return origin; }
    ImVec2 canvasSize() const { return size; }
    ImVec2 gridToScreen(ImVec2 grid) const;
    ImVec2 screenToGrid(ImVec2 screen) const;
    // Covers the canvas with its grid background for the next frames (while nodes jump to new places).
    void paintBackground(int frames) { paintFrames = frames; }
    // While it points at a held key, the left button pans like the middle one.
    void setPanModifier(const bool* key) { panModifier = key; }

    void pushColor(Color color, ImU32 value);
    void popColor(int count = 1);
    void pushStyleVar(StyleVar var, float value);
    void popStyleVar(int count = 1);

    // NodeCanvas.
    const FSM* shownFSM() const override { return shown; }
    bool nodeGridPosition(int32_t node, filament::math::float2& position) const override;
    void setNodeGridPosition(int32_t node, filament::math::float2 position) override;
    bool mouseInside() const override;
    filament::math::float2 mouseGridPosition() const override;
    // Another machine ends a node drag of the one shown before, unreported: its ids mean other nodes here.
    void setShownFSM(const FSM* fsm);

    Style style;

private:
    struct PinRecord {
        int32_t id = 0;
        bool input = false;
        PinShape shape = PinShape::CircleFilled;
        std::string text;
        ImU32 textColor = 0;
        // In node space (grid units from the node's corner), set when the node is laid out.
        ImVec2 offset{0, 0};
        ImVec2 textOffset{0, 0};
        ImVec2 screen{0, 0};
        int32_t node = 0;
        size_t nodeIndex = 0;
    };
    struct TagRecord {
        std::string text;
        ImU32 background = 0;
        ImVec2 offset{0, 0};
        ImVec2 extent{0, 0};
    };
    struct NodeRecord {
        int32_t id = 0;
        std::string title;
        std::vector<size_t> pins;
        std::vector<TagRecord> tags;
        ImU32 colors[ColorCount] = {};
        float borderThickness = 1.0f;
        ImVec2 titleExtent{0, 0};
        ImVec2 extent{0, 0};
    };
    struct LinkRecord {
        int32_t id = 0;
        int32_t start = 0;
        int32_t end = 0;
        ImU32 colors[3] = {};
    };
    struct Placement {
        ImVec2 grid{0, 0};
        ImVec2 extent{0, 0};
        bool ordered = false; // in `depthOrder`
    };
    enum class Mode { None, DraggingNodes, DraggingLink, BoxSelecting, Panning };
    // Pin ids differ in their high half (the state): the identity hash would pile them into a few buckets.
    struct IdHash {
        size_t operator()(int32_t id) const { return size_t(uint64_t(uint32_t(id)) * 0x9E3779B97F4A7C15ull >> 32); }
    };

    void layOut(NodeRecord& node);
    const PinRecord* pin(int32_t id) const;
    ImVec2 nodeScreenMin(const NodeRecord& node) const;
    void placePins();
    void resolveHover();
    void handleMouse();
    void boxSelect();
    void draw();
    void drawNode(ImDrawList* list, const NodeRecord& node);
    // The curve of a link between two screen points, as its four control points.
    void curve(ImVec2 from, ImVec2 to, ImVec2 points[4]) const;
    float distanceToCurve(const ImVec2 points[4], ImVec2 p) const;
    void bringToFront(int32_t id);
    NodeRecord* submitted(int32_t id);

    // Persistent between frames.
    tsl::robin_map<int32_t, Placement, IdHash> placements;
    std::vector<int32_t> depthOrder; // back to front
    std::vector<int32_t> nodesSelected;
    std::vector<int32_t> linksSelected;
    float viewZoom = 1.0f;
    ImVec2 viewPanning{0, 0};
    ImVec2 origin{0, 0};
    ImVec2 size{0, 0};
    Mode mode = Mode::None;
    int32_t dragPin = 0;
    // The selection a node drag took along, from its press on.
    std::vector<int32_t> nodesDragged;
    ImVec2 boxStart{0, 0};
    int paintFrames = 0;
    const bool* panModifier = nullptr;
    const FSM* shown = nullptr;
    // What each push replaced: the slot and its earlier value.
    std::vector<std::pair<int, ImU32>> colorStack;
    std::vector<std::pair<int, float>> varStack;

    // This frame's submission.
    std::vector<NodeRecord> nodes;
    std::vector<PinRecord> pins;
    tsl::robin_map<int32_t, size_t, IdHash> pinIndex;
    tsl::robin_map<int32_t, size_t, IdHash> nodeIndex;
    tsl::robin_map<int32_t, size_t, IdHash> linkIndex;
    std::vector<LinkRecord> links;
    NodeRecord* open = nullptr;
    bool inFrame = false;
    float fontSize = 13.0f;

    // What `end` found.
    bool canvasHovered = false;
    int32_t hoveredNode = 0;
    bool hasHoveredNode = false;
    int32_t hoveredPin = 0;
    bool hasHoveredPin = false;
    int32_t hoveredLink = 0;
    bool hasHoveredLink = false;
    bool linkStarted = false;
    bool linkDropped = false;
    bool linkCreated = false;
    bool nodeDragEnded = false;
    int32_t eventStart = 0;
    int32_t eventEnd = 0;
};

} // namespace Tulm::VisualFSM
