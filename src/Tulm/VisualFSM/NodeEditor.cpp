/*
 * Runs an immediate-mode node graph on Dear ImGui. Between begin() and end() the caller submits
 * nodes, pins, tags and links, which are rebuilt each frame, while positions, selection, stacking
 * order, pan and zoom outlive the frame under the caller's ids. endNode() lays a node out in
 * unscaled grid units, and gridToScreen() turns those into pixels. The real work is in end(): it
 * forgets ids that were not submitted, finds what is under the mouse, applies the mouse to the
 * current mode, places the pins again and draws. The event flags set there can be queried until
 * the next end().
 */
#include "Tulm/VisualFSM/NodeEditor.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace Tulm::VisualFSM {

namespace {

NodeEditor* currentEditor = nullptr;

// These are grid units like the rest of a node's layout; drawing multiplies them by the zoom.
constexpr float kTagPadding = 4.0f;
constexpr float kTagRounding = 4.0f;
constexpr float kRowSpacing = 4.0f;

float lengthOf(ImVec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Projects p onto the line and clamps to the ends. For a = (0, 0), b = (10, 0) and p = (13, 4), t
// is 1.3, clamped to 1, so the distance is measured to b and is 5. A segment of zero length uses t
// = 0, the distance to a.
float distanceToSegment(ImVec2 p, ImVec2 a, ImVec2 b) {
    const ImVec2 ab = b - a;
    const float lengthSquared = ab.x * ab.x + ab.y * ab.y;
    float t = lengthSquared > 0.0f ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return lengthOf(p - (a + ab * t));
}

// The cubic in Bernstein form: t = 0 gives points[0], t = 1 gives points[3], and t = 0.5 weighs
// the four points 1/8, 3/8, 3/8 and 1/8.
ImVec2 bezier(const ImVec2 points[4], float t) {
    const float u = 1.0f - t;
    return points[0] * (u * u * u) + points[1] * (3 * u * u * t) + points[2] * (3 * u * t * t) +
           points[3] * (t * t * t);
}

// Edges are inclusive, so rectangles that merely touch count as overlapping.
bool overlaps(ImVec2 aMin, ImVec2 aMax, ImVec2 bMin, ImVec2 bMax) {
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y;
}

template <typename T> bool contains(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Puts back the last `count` values a push replaced.
template <typename T, size_t N> void restore(std::vector<std::pair<int, T>>& stack, T (&slots)[N], int count) {
    // Newest first, so a slot pushed twice ends with its oldest value. A count larger than the
    // stack stops when the stack is empty.
    for (int i = 0; i < count && !stack.empty(); ++i) {
        slots[stack.back().first] = stack.back().second;
        stack.pop_back();
    }
}

// Removes every copy of the value and keeps the order of the others, which matters for the
// stacking order.
template <typename T> void erase(std::vector<T>& list, T value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

NodeEditor::Style::Style() {
    colors[NodeBackground] = IM_COL32(50, 50, 50, 255);
    colors[NodeBackgroundHovered] = IM_COL32(75, 75, 75, 255);
    colors[NodeBackgroundSelected] = IM_COL32(75, 75, 75, 255);
    colors[NodeOutline] = IM_COL32(100, 100, 100, 255);
    colors[TitleBar] = IM_COL32(41, 74, 122, 255);
    colors[TitleBarHovered] = IM_COL32(66, 150, 250, 255);
    colors[TitleBarSelected] = IM_COL32(66, 150, 250, 255);
    colors[Link] = IM_COL32(61, 133, 224, 200);
    colors[LinkHovered] = IM_COL32(66, 150, 250, 255);
    colors[LinkSelected] = IM_COL32(66, 150, 250, 255);
    colors[Pin] = IM_COL32(53, 150, 250, 180);
    colors[PinHovered] = IM_COL32(53, 150, 250, 255);
    colors[BoxSelector] = IM_COL32(61, 133, 224, 30);
    colors[BoxSelectorOutline] = IM_COL32(61, 133, 224, 150);
    colors[GridBackground] = IM_COL32(40, 40, 50, 200);
    colors[GridLine] = IM_COL32(200, 200, 200, 40);
}

// Each pointer is cleared only if it still names this editor, so destroying one editor does not
// unregister another that became current later.
NodeEditor::~NodeEditor() {
    if (currentEditor == this) {
        currentEditor = nullptr;
    }
    if (NodeCanvas::current() == this) {
        NodeCanvas::setCurrent(nullptr);
    }
}

NodeEditor* NodeEditor::current() {
    return currentEditor;
}

void NodeEditor::makeCurrent() {
    currentEditor = this;
    NodeCanvas::setCurrent(this);
}

// Saves the old value for popColor(). Nodes copy their colours in beginNode() and links in link(),
// so a push has to come before those calls. The grid, the selection box and the link being dragged
// read the style in draw(), so a push meant for them has to last through end().
void NodeEditor::pushColor(Color color, ImU32 value) {
    colorStack.push_back({color, style.colors[color]});
    style.colors[color] = value;
}

void NodeEditor::popColor(int count) {
    restore(colorStack, style.colors, count);
}

// The border thickness is likewise copied by beginNode(), so push it before the node begins.
void NodeEditor::pushStyleVar(StyleVar var, float value) {
    varStack.push_back({var, style.values[var]});
    style.values[var] = value;
}

void NodeEditor::popStyleVar(int count) {
    restore(varStack, style.values, count);
}

// Panning is in grid units and is added before scaling. With origin (100, 50), panning (10, 0) and
// zoom 2, grid point (5, 5) lands at (130, 60). screenToGrid() is the exact inverse and has to
// change along with it.
ImVec2 NodeEditor::gridToScreen(ImVec2 grid) const {
    return origin + (grid + viewPanning) * viewZoom;
}

ImVec2 NodeEditor::screenToGrid(ImVec2 screen) const {
    return (screen - origin) / viewZoom - viewPanning;
}

void NodeEditor::setZoom(float zoom, ImVec2 pivot) {
    // Read with the old zoom and panning; the new panning is then solved so that this grid point
    // stays under the pivot. With origin 0, panning 0 and zoom 1, a pivot at x = 100 covers grid x
    // = 100; at zoom 2 the panning becomes 50 - 100 = -50, and (100 - 50) * 2 is 100 again.
    // Clamping comes first, so the point also holds still at the zoom limits.
    const ImVec2 under = screenToGrid(pivot);
    viewZoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    viewPanning = (pivot - origin) / viewZoom - under;
}

// Leaves the panning alone, so the point that stays still on screen is the canvas's top left
// corner.
void NodeEditor::setZoom(float zoom) {
    viewZoom = std::clamp(zoom, kMinZoom, kMaxZoom);
}

// An unknown node reads as (0, 0), the same as a node that really is there; nodeGridPosition()
// tells the two apart.
filament::math::float2 NodeEditor::nodePosition(int32_t id) const {
    const auto found = placements.find(id);
    return found == placements.end() ? filament::math::float2{0, 0}
                                     : filament::math::float2{found->second.grid.x, found->second.grid.y};
}

bool NodeEditor::nodeGridPosition(int32_t node, filament::math::float2& position) const {
    const auto found = placements.find(node);
    if (found == placements.end()) {
        return false;
    }
    position = {found->second.grid.x, found->second.grid.y};
    return true;
}

void NodeEditor::setNodeGridPosition(int32_t node, filament::math::float2 position) {
    // Creates the placement if there is none, so a node can be positioned before it is first
    // submitted; beginNode() then finds the position already there.
    placements[node].grid = ImVec2(position.x, position.y);
}

void NodeEditor::setNodeScreenPosition(int32_t id, ImVec2 screen) {
    // Converted with the origin, pan and zoom of this moment; later panning moves the node along
    // with the grid.
    placements[id].grid = screenToGrid(screen);
}

// Pins get their screen positions in end(), and begin() discards them, so ask after end() and
// before the next begin(). `screen` is left untouched when the pin is not found.
bool NodeEditor::pinScreenPosition(int32_t id, ImVec2& screen) const {
    const PinRecord* record = pin(id);
    if (record) {
        screen = record->screen;
    }
    return record != nullptr;
}

// The size is in grid units, without zoom, as layOut() last stored it; it stays available after
// the frame's records are cleared.
ImVec2 NodeEditor::nodeDimensions(int32_t id) const {
    const auto found = placements.find(id);
    return found == placements.end() ? ImVec2(0, 0) : found->second.extent;
}

bool NodeEditor::mouseInside() const {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    return mouse.x >= origin.x && mouse.y >= origin.y && mouse.x < origin.x + size.x && mouse.y < origin.y + size.y;
}

filament::math::float2 NodeEditor::mouseGridPosition() const {
    const ImVec2 grid = screenToGrid(ImGui::GetIO().MousePos);
    return {grid.x, grid.y};
}

void NodeEditor::setShownFSM(const FSM* fsm) {
    // Node ids are unique only within one machine, so a drag carried over to another would move
    // whichever nodes there share the ids. The drag is dropped here without raising nodeDragEnded.
    if (fsm != shown && mode == Mode::DraggingNodes) {
        mode = Mode::None;
        nodesDragged.clear();
    }
    shown = fsm;
}

bool NodeEditor::isNodeSelected(int32_t id) const {
    return contains(nodesSelected, id);
}

bool NodeEditor::isLinkSelected(int32_t id) const {
    return contains(linksSelected, id);
}

void NodeEditor::selectNode(int32_t id) {
    // Ids must not repeat: the selection is copied into nodesDragged, and a repeated id would move
    // twice as far as the pointer.
    if (!isNodeSelected(id)) {
        nodesSelected.push_back(id);
    }
}

void NodeEditor::selectLink(int32_t id) {
    if (!isLinkSelected(id)) {
        linksSelected.push_back(id);
    }
}

void NodeEditor::clearNodeSelection() {
    nodesSelected.clear();
}

void NodeEditor::clearLinkSelection() {
    linksSelected.clear();
}

void NodeEditor::clearLinkSelection(int32_t id) {
    erase(linksSelected, id);
}

// `pin` may be null, and is written only when a drag started in the last end().
bool NodeEditor::isLinkStarted(int32_t* pin) const {
    if (linkStarted && pin) {
        *pin = eventStart;
    }
    return linkStarted;
}

bool NodeEditor::isLinkDropped(int32_t* pin, bool) const {
    if (linkDropped && pin) {
        *pin = eventStart;
    }
    return linkDropped;
}

// The start is the pin where the drag began, so it is the input pin when the user dragged
// backwards. Callers that need output first have to look at which is which.
bool NodeEditor::isLinkCreated(int32_t* startPin, int32_t* endPin) const {
    if (linkCreated) {
        if (startPin) {
            *startPin = eventStart;
        }
        if (endPin) {
            *endPin = eventEnd;
        }
    }
    return linkCreated;
}

bool NodeEditor::isNodeHovered(int32_t id) const {
    // hoveredNode keeps its last id when nothing is hovered, so the flag has to be tested with it.
    return hasHoveredNode && hoveredNode == id;
}

void NodeEditor::begin(const char* id) {
    ImGui::BeginChild(id, ImVec2(0, 0), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse);
    // All conversions between grid and screen use this origin until the next begin().
    origin = ImGui::GetCursorScreenPos();
    size = ImGui::GetContentRegionAvail();
    // Layout measures text at this size without zoom, which makes a node's extent in grid units
    // the same at every zoom.
    fontSize = ImGui::GetFontSize();
    // Only the submissions are cleared. Placements, selection and stacking order stay, and end()
    // later prunes the last two against what was submitted.
    nodes.clear();
    pins.clear();
    pinIndex.clear();
    nodeIndex.clear();
    linkIndex.clear();
    links.clear();
    open = nullptr;
    inFrame = true;
}

void NodeEditor::beginNode(int32_t id) {
    // Taken before the record is added, so the size is the index the new record will have.
    nodeIndex[id] = nodes.size();
    NodeRecord& node = nodes.emplace_back();
    node.id = id;
    // A copy, so that colours popped before end() still apply when the node is drawn there.
    std::copy(std::begin(style.colors), std::end(style.colors), std::begin(node.colors));
    node.borderThickness = style.values[NodeBorderThickness];
    // Points into `nodes` and is valid only until the next node is added; endNode() resets it.
    open = &node;
    // A node seen for the first time goes on top. The flag saves searching depthOrder each frame
    // and has to match membership in it; end() clears it when it removes the id.
    if (Placement& placement = placements[id]; !placement.ordered) {
        placement.ordered = true;
        depthOrder.push_back(id);
    }
}

void NodeEditor::endNode() {
    if (open) {
        // Layout waits until the node is complete, because its width depends on the widest of all
        // its texts.
        layOut(*open);
    }
    open = nullptr;
}

void NodeEditor::nodeTitle(std::string_view text) {
    if (open) {
        open->title = text;
    }
}

void NodeEditor::inputPin(int32_t id, PinShape shape, std::string_view text, ImU32 textColor) {
    if (!open) {
        return;
    }
    // Records refer to each other by index, because `pins` and `nodes` may reallocate as they
    // grow. A pin submitted outside a node is ignored.
    pinIndex[id] = pins.size();
    open->pins.push_back(pins.size());
    pins.push_back(PinRecord{id, true, shape, std::string(text), textColor, {}, {}, {}, open->id, nodes.size() - 1});
}

// Differs from inputPin() only in the `input` flag, which decides the side of the node and which
// pins it can link to.
void NodeEditor::outputPin(int32_t id, PinShape shape, std::string_view text, ImU32 textColor) {
    if (!open) {
        return;
    }
    pinIndex[id] = pins.size();
    open->pins.push_back(pins.size());
    pins.push_back(PinRecord{id, false, shape, std::string(text), textColor, {}, {}, {}, open->id, nodes.size() - 1});
}

void NodeEditor::nodeTag(std::string_view text, ImU32 background) {
    if (open) {
        open->tags.push_back(TagRecord{std::string(text), background, {}, {}});
    }
}

// Pins are named by id and looked up only in end(), so a link may be submitted before its nodes.
// If either pin is missing, the link is neither drawn nor hoverable.
void NodeEditor::link(int32_t id, int32_t startPin, int32_t endPin) {
    linkIndex[id] = links.size();
    LinkRecord& record = links.emplace_back();
    record.id = id;
    record.start = startPin;
    record.end = endPin;
    // Slots are normal, hovered and selected, in the order draw() picks from.
    record.colors[0] = style.colors[Link];
    record.colors[1] = style.colors[LinkHovered];
    record.colors[2] = style.colors[LinkSelected];
}

// The node's own space, in grid units: title bar, then the input row, one row per output pin, then the tags.
void NodeEditor::layOut(NodeRecord& node) {
    ImFont* font = ImGui::GetFont();
    auto width = [&](const std::string& text) {
        return font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, text.c_str()).x;
    };
    const ImVec2 pad = style.nodePadding;
    // The widest text sets the width of the whole node; a tag also counts its own padding on both
    // sides.
    float content = std::max(kMinContentWidth, width(node.title));
    for (size_t index : node.pins) {
        content = std::max(content, width(pins[index].text));
    }
    for (const TagRecord& tag : node.tags) {
        content = std::max(content, width(tag.text) + 2 * kTagPadding);
    }
    node.titleExtent = ImVec2(content + 2 * pad.x, fontSize + 2 * pad.y);
    // y is the top of the next row. With font size 13 and vertical padding 4 the title is 21 high
    // and rows start at 25; one input sits at 25 and one output at 42, leaving y at 59. Without
    // tags the node is then 59 - 4 + 4 = 59 high.
    float y = node.titleExtent.y + pad.y;
    const float right = pad.x + content;
    // Inputs first, on their own rows, then the outputs, right-aligned.
    for (bool inputs : {true, false}) {
        for (size_t index : node.pins) {
            PinRecord& pinRecord = pins[index];
            if (pinRecord.input != inputs) {
                continue;
            }
            const float textWidth = width(pinRecord.text);
            pinRecord.textOffset = ImVec2(inputs ? pad.x : right - textWidth, y);
            // The pin's centre lies on the node's left or right edge, halfway down its text row.
            pinRecord.offset = ImVec2(inputs ? 0.0f : content + 2 * pad.x, y + fontSize * 0.5f);
            y += fontSize + kRowSpacing;
        }
    }
    for (TagRecord& tag : node.tags) {
        tag.offset = ImVec2(pad.x, y);
        tag.extent = ImVec2(width(tag.text) + 2 * kTagPadding, fontSize + 2 * kTagPadding);
        y += tag.extent.y + kRowSpacing;
    }
    // The last row added spacing that nothing follows, so it is taken off before the bottom
    // padding.
    node.extent = ImVec2(content + 2 * pad.x, y - kRowSpacing + pad.y);
    placements[node.id].extent = node.extent;
}

// The pointer is good only until another pin is added or begin() clears the list.
const NodeEditor::PinRecord* NodeEditor::pin(int32_t id) const {
    const auto found = pinIndex.find(id);
    return found == pinIndex.end() ? nullptr : &pins[found->second];
}

// Null when the id was not submitted this frame, even if its placement is remembered.
NodeEditor::NodeRecord* NodeEditor::submitted(int32_t id) {
    const auto found = nodeIndex.find(id);
    return found == nodeIndex.end() ? nullptr : &nodes[found->second];
}

ImVec2 NodeEditor::nodeScreenMin(const NodeRecord& node) const {
    const auto found = placements.find(node.id);
    return gridToScreen(found == placements.end() ? ImVec2(0, 0) : found->second.grid);
}

// The end of depthOrder is the front: it is drawn last and tested first for hover.
void NodeEditor::bringToFront(int32_t id) {
    erase(depthOrder, id);
    depthOrder.push_back(id);
}

void NodeEditor::curve(ImVec2 from, ImVec2 to, ImVec2 points[4]) const {
    // The curve leaves to the right and arrives from the left, even when the target lies behind
    // the start. At zoom 1 a horizontal gap of 200 gives a reach of 100, while a gap of 20 gets
    // the minimum of 40, which keeps the bend visible.
    const float reach = std::max(std::fabs(to.x - from.x) * 0.5f, 40.0f * viewZoom);
    points[0] = from;
    points[1] = from + ImVec2(reach, 0);
    points[2] = to - ImVec2(reach, 0);
    points[3] = to;
}

// Measures against 24 straight pieces of the curve, so the result is a close approximation, in the
// units of the points given.
float NodeEditor::distanceToCurve(const ImVec2 points[4], ImVec2 p) const {
    constexpr int kSamples = 24;
    float best = FLT_MAX;
    ImVec2 previous = points[0];
    for (int i = 1; i <= kSamples; ++i) {
        const ImVec2 next = bezier(points, float(i) / float(kSamples));
        best = std::min(best, distanceToSegment(p, previous, next));
        previous = next;
    }
    return best;
}

void NodeEditor::placePins() {
    for (PinRecord& pinRecord : pins) {
        pinRecord.screen = nodeScreenMin(nodes[pinRecord.nodeIndex]) + pinRecord.offset * viewZoom;
    }
}

void NodeEditor::resolveHover() {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    hasHoveredPin = hasHoveredNode = hasHoveredLink = false;
    // The distances and link curves below read the pins' screen positions, so these have to be
    // current first.
    placePins();
    if (!canvasHovered) {
        return;
    }
    // Front to back: the topmost node under the mouse, and a pin of it or of any node within reach.
    float nearest = style.pinHoverRadius;
    for (const PinRecord& pinRecord : pins) {
        const float distance = lengthOf(mouse - pinRecord.screen);
        // The radius is in screen pixels and does not scale with zoom. The nearest pin wins, and
        // at equal distance the one submitted later.
        if (distance <= nearest) {
            nearest = distance;
            hoveredPin = pinRecord.id;
            hasHoveredPin = true;
        }
    }
    for (auto it = depthOrder.rbegin(); it != depthOrder.rend(); ++it) {
        const NodeRecord* node = submitted(*it);
        if (!node) {
            continue;
        }
        const ImVec2 min = nodeScreenMin(*node);
        if (ImRect(min, min + node->extent * viewZoom).Contains(mouse)) {
            hoveredNode = node->id;
            hasHoveredNode = true;
            break;
        }
    }
    // Links are drawn beneath nodes, so one is considered only where neither a pin nor a node is
    // hit. A pin and a node can both be hovered at once; handleMouse() then prefers the pin.
    if (hasHoveredPin || hasHoveredNode) {
        return;
    }
    float closest = style.linkHoverDistance;
    for (const LinkRecord& record : links) {
        const PinRecord* start = pin(record.start);
        const PinRecord* end = pin(record.end);
        if (!start || !end) {
            continue;
        }
        ImVec2 points[4];
        curve(start->screen, end->screen, points);
        const float distance = distanceToCurve(points, mouse);
        if (distance <= closest) {
            closest = distance;
            hoveredLink = record.id;
            hasHoveredLink = true;
        }
    }
}

void NodeEditor::boxSelect() {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The box may be dragged in any direction, so its corners are sorted here.
    const ImVec2 min(std::min(boxStart.x, mouse.x), std::min(boxStart.y, mouse.y));
    const ImVec2 max(std::max(boxStart.x, mouse.x), std::max(boxStart.y, mouse.y));
    // The selection is rebuilt each frame of the drag, so items drop out again when the box
    // shrinks.
    nodesSelected.clear();
    linksSelected.clear();
    for (const NodeRecord& node : nodes) {
        const ImVec2 nodeMin = nodeScreenMin(node);
        if (overlaps(min, max, nodeMin, nodeMin + node.extent * viewZoom)) {
            nodesSelected.push_back(node.id);
        }
    }
    for (const LinkRecord& record : links) {
        const PinRecord* start = pin(record.start);
        const PinRecord* end = pin(record.end);
        if (!start || !end) {
            continue;
        }
        ImVec2 points[4];
        curve(start->screen, end->screen, points);
        // A link is selected as soon as one of 17 evenly spaced values of t gives a point inside
        // the box.
        for (int i = 0; i <= 16; ++i) {
            const ImVec2 p = bezier(points, float(i) / 16.0f);
            if (p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y) {
                linksSelected.push_back(record.id);
                break;
            }
        }
    }
}

void NodeEditor::handleMouse() {
    const ImGuiIO& io = ImGui::GetIO();
    // Events last for one end(): they are cleared here before any new one is raised.
    linkStarted = linkDropped = linkCreated = nodeDragEnded = false;
    const bool panHeld = panModifier && *panModifier;
    // The pointer's way to a press is no part of the drag it starts.
    const bool starting = mode == Mode::None;
    // A press counts only when idle and over the canvas; a mode already running carries on below
    // wherever the pointer goes.
    if (mode == Mode::None && canvasHovered) {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Middle) || (panHeld && ImGui::IsMouseClicked(ImGuiMouseButton_Left))) {
            mode = Mode::Panning;
        } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            // Tested from the smallest target to the largest: pin, node, link, then empty canvas,
            // which starts a selection box.
            if (hasHoveredPin) {
                mode = Mode::DraggingLink;
                dragPin = hoveredPin;
                linkStarted = true;
                eventStart = hoveredPin;
            } else if (hasHoveredNode) {
                // Pressing a node that is already selected keeps the whole selection, so a group
                // can be dragged by any of its nodes. An unselected node replaces the node
                // selection, or joins it with Ctrl held.
                if (!isNodeSelected(hoveredNode)) {
                    if (!io.KeyCtrl) {
                        nodesSelected.clear();
                    }
                    linksSelected.clear();
                    nodesSelected.push_back(hoveredNode);
                }
                bringToFront(hoveredNode);
                mode = Mode::DraggingNodes;
                // A copy, so changing the selection during the drag does not change which nodes
                // move.
                nodesDragged = nodesSelected;
            } else if (hasHoveredLink) {
                nodesSelected.clear();
                linksSelected.clear();
                linksSelected.push_back(hoveredLink);
            } else {
                nodesSelected.clear();
                linksSelected.clear();
                boxStart = io.MousePos;
                mode = Mode::BoxSelecting;
            }
        }
    }
    // Runs in the frame of the press too, so a button already up again by then ends the mode at
    // once.
    switch (mode) {
    case Mode::Panning:
        // Letting go of the modifier ends a pan with the left button, just as letting go of the
        // button does.
        if (ImGui::IsMouseDown(ImGuiMouseButton_Middle) || (panHeld && ImGui::IsMouseDown(ImGuiMouseButton_Left))) {
            if (!starting) {
                // Panning is in grid units: at zoom 2 a 10 pixel move adds 5, which shows as 10
                // pixels again.
                viewPanning += io.MouseDelta / viewZoom;
            }
        } else {
            mode = Mode::None;
        }
        break;
    case Mode::DraggingNodes:
        // A release read with the moves before it (a slow frame) still takes them: the nodes end under the pointer.
        if (!starting) {
            for (int32_t id : nodesDragged) {
                placements[id].grid += io.MouseDelta / viewZoom;
            }
        }
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            mode = Mode::None;
            // Raised on every release, including a plain click that moved nothing.
            nodeDragEnded = true;
        }
        break;
    case Mode::BoxSelecting:
        boxSelect();
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            mode = Mode::None;
        }
        break;
    case Mode::DraggingLink:
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            mode = Mode::None;
            // Looked up again by id, because the pin records were rebuilt since the press. If the
            // starting pin is gone or no pin is within reach, the link is dropped.
            const PinRecord* from = pin(dragPin);
            const PinRecord* to = hasHoveredPin ? pin(hoveredPin) : nullptr;
            eventStart = dragPin;
            // Only between an input and an output pin; anything else drops the link.
            if (from && to && to->id != from->id && to->input != from->input) {
                linkCreated = true;
                eventEnd = to->id;
            } else {
                linkDropped = true;
            }
        }
        break;
    case Mode::None:
        break;
    }
}

void NodeEditor::drawNode(ImDrawList* list, const NodeRecord& node) {
    const ImVec2 min = nodeScreenMin(node);
    const ImVec2 max = min + node.extent * viewZoom;
    const bool selected = isNodeSelected(node.id);
    // While a pin is hovered the node is not highlighted, since a press would act on the pin.
    const bool hovered = isNodeHovered(node.id) && !hasHoveredPin;
    const float rounding = style.nodeCornerRounding * viewZoom;
    const ImU32 background = node.colors[selected ? NodeBackgroundSelected : hovered ? NodeBackgroundHovered
                                                                                     : NodeBackground];
    list->AddRectFilled(min, max, background, rounding);
    const ImVec2 titleMax = min + node.titleExtent * viewZoom;
    const ImU32 title = node.colors[selected ? TitleBarSelected : hovered ? TitleBarHovered : TitleBar];
    list->AddRectFilled(min, titleMax, title, rounding, ImDrawFlags_RoundCornersTop);
    // A fully transparent outline colour turns the outline off.
    if ((node.colors[NodeOutline] >> IM_COL32_A_SHIFT) != 0) {
        list->AddRect(min, max, node.colors[NodeOutline], rounding, 0, node.borderThickness * viewZoom);
    }
    ImFont* font = ImGui::GetFont();
    const float scaled = fontSize * viewZoom;
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    list->AddText(font, scaled, min + style.nodePadding * viewZoom, text, node.title.c_str());
    for (size_t index : node.pins) {
        const PinRecord& pinRecord = pins[index];
        list->AddText(font, scaled, min + pinRecord.textOffset * viewZoom, pinRecord.textColor, pinRecord.text.c_str());
        const ImU32 color = node.colors[(hasHoveredPin && hoveredPin == pinRecord.id) ? PinHovered : Pin];
        const float r = style.pinRadius * viewZoom;
        // Every other shape is drawn as a filled circle. The triangle points right, the way links
        // run.
        if (pinRecord.shape == PinShape::TriangleFilled) {
            const ImVec2 c = pinRecord.screen;
            list->AddTriangleFilled(c + ImVec2(-r, -r), c + ImVec2(r, 0), c + ImVec2(-r, r), color);
        } else {
            list->AddCircleFilled(pinRecord.screen, r, color);
        }
    }
    for (const TagRecord& tag : node.tags) {
        const ImVec2 tagMin = min + tag.offset * viewZoom;
        list->AddRectFilled(tagMin, tagMin + tag.extent * viewZoom, tag.background, kTagRounding * viewZoom);
        list->AddText(font, scaled, tagMin + ImVec2(kTagPadding, kTagPadding) * viewZoom, text, tag.text.c_str());
    }
}

void NodeEditor::draw() {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 max = origin + size;
    list->PushClipRect(origin, max, true);
    list->AddRectFilled(origin, max, style.colors[GridBackground]);
    if (style.gridLines) {
        const float step = style.gridSpacing * viewZoom;
        // Below a few pixels apart the lines would only grey the background.
        if (step >= 4.0f) {
            // Finds the first line at or after the left edge. fmod keeps the sign of its first
            // argument: with a step of 24, a scaled panning of 30 gives 6, while -30 gives -6,
            // which the loop moves up to 18.
            const float startX = std::fmod(viewPanning.x * viewZoom, step);
            const float startY = std::fmod(viewPanning.y * viewZoom, step);
            for (float x = startX < 0 ? startX + step : startX; x < size.x; x += step) {
                list->AddLine(ImVec2(origin.x + x, origin.y), ImVec2(origin.x + x, max.y), style.colors[GridLine]);
            }
            for (float y = startY < 0 ? startY + step : startY; y < size.y; y += step) {
                list->AddLine(ImVec2(origin.x, origin.y + y), ImVec2(max.x, origin.y + y), style.colors[GridLine]);
            }
        }
    }
    const float thickness = style.linkThickness * viewZoom;
    // Links come before nodes, so nodes cover them.
    for (const LinkRecord& record : links) {
        const PinRecord* start = pin(record.start);
        const PinRecord* end = pin(record.end);
        if (!start || !end) {
            continue;
        }
        ImVec2 points[4];
        curve(start->screen, end->screen, points);
        const ImU32 color = isLinkSelected(record.id)                         ? record.colors[2]
                            : (hasHoveredLink && hoveredLink == record.id) ? record.colors[1]
                                                                           : record.colors[0];
        // A curve wholly outside the canvas is not tessellated at all.
        const ImVec2 boxMin(std::min({points[0].x, points[1].x, points[2].x, points[3].x}),
                            std::min({points[0].y, points[1].y, points[2].y, points[3].y}));
        const ImVec2 boxMax(std::max({points[0].x, points[1].x, points[2].x, points[3].x}),
                            std::max({points[0].y, points[1].y, points[2].y, points[3].y}));
        // A Bézier curve stays within the hull of its control points, so this box is sure to
        // contain it.
        if (!overlaps(boxMin, boxMax, origin, max)) {
            continue;
        }
        const float length = lengthOf(points[3] - points[0]);
        // Estimated from the straight distance between the ends. With 0.5 segments per length, 400
        // pixels give 20; short links get at least 8 and long ones at most 32.
        const int segments = std::clamp(int(length * style.linkLineSegmentsPerLength * 0.1f), 8, 32);
        list->AddBezierCubic(points[0], points[1], points[2], points[3], color, thickness, segments);
    }
    if (mode == Mode::DraggingLink) {
        if (const PinRecord* from = pin(dragPin)) {
            ImVec2 points[4];
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            // A drag from an input pin runs the curve from the mouse to the pin, so it bends as
            // the finished link would.
            from->input ? curve(mouse, from->screen, points) : curve(from->screen, mouse, points);
            list->AddBezierCubic(points[0], points[1], points[2], points[3], style.colors[Link], thickness, 16);
        }
    }
    // Back to front, the reverse of the order used for hover, so the node seen on top is the one
    // that takes the mouse.
    for (int32_t id : depthOrder) {
        const NodeRecord* node = submitted(id);
        if (!node) {
            continue;
        }
        const ImVec2 min = nodeScreenMin(*node);
        if (overlaps(min, min + node->extent * viewZoom, origin, max)) {
            drawNode(list, *node);
        }
    }
    if (mode == Mode::BoxSelecting) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const ImVec2 min(std::min(boxStart.x, mouse.x), std::min(boxStart.y, mouse.y));
        const ImVec2 boxMax(std::max(boxStart.x, mouse.x), std::max(boxStart.y, mouse.y));
        list->AddRectFilled(min, boxMax, style.colors[BoxSelector]);
        list->AddRect(min, boxMax, style.colors[BoxSelectorOutline]);
    }
    // For this many draws the background colour is laid over the finished canvas.
    if (paintFrames > 0) {
        --paintFrames;
        list->AddRectFilled(origin, max, style.colors[GridBackground]);
    }
    list->PopClipRect();
}

void NodeEditor::end() {
    // Without a matching begin() there is no child window to end, so the call does nothing.
    if (!inFrame) {
        return;
    }
    inFrame = false;
    // One item over the whole canvas takes the mouse, so the window neither moves nor scrolls under a drag.
    ImGui::SetCursorScreenPos(origin);
    // Dear ImGui asserts on an invisible button of zero size, so a collapsed canvas still gets one
    // pixel.
    ImGui::InvisibleButton("###canvas", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
    // The active item keeps the canvas hovered when a drag leaves its rectangle.
    canvasHovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) ||
                    (mode != Mode::None && ImGui::IsItemActive());
    // What is not drawn this frame is not selected, nor dragged, nor ordered.
    auto drawn = [this](int32_t id) { return submitted(id) != nullptr; };
    auto linked = [this](int32_t id) { return linkIndex.contains(id); };
    // Pruned before the mouse is handled, so a drag moves only nodes that are on the canvas this
    // frame.
    nodesSelected.erase(std::remove_if(nodesSelected.begin(), nodesSelected.end(), [&](int32_t id) { return !drawn(id); }),
                        nodesSelected.end());
    nodesDragged.erase(std::remove_if(nodesDragged.begin(), nodesDragged.end(), [&](int32_t id) { return !drawn(id); }),
                       nodesDragged.end());
    linksSelected.erase(std::remove_if(linksSelected.begin(), linksSelected.end(), [&](int32_t id) { return !linked(id); }),
                        linksSelected.end());
    depthOrder.erase(std::remove_if(depthOrder.begin(), depthOrder.end(),
                                    [&](int32_t id) {
                                        if (drawn(id)) {
                                            return false;
                                        }
                                        // Lets beginNode() put the node back on top if it returns.
                                        // Its position stays in placements.
                                        placements[id].ordered = false;
                                        return true;
                                    }),
                     depthOrder.end());
    // Hover has to be settled first, because handleMouse() decides what a press or release hits
    // from the hovered ids.
    resolveHover();
    handleMouse();
    // A drag moved nodes: their pins follow before anything is drawn.
    placePins();
    draw();
    ImGui::EndChild();
}

} // namespace Tulm::VisualFSM
