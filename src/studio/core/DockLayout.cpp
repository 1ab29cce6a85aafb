/*
 * Keeps the editor's dock layout in Dear ImGui: it splits the display into side regions around a
 * free centre, cuts the side regions into slots and dock spaces, and places named windows in them
 * as tabs. The first render() after start or after a settings load takes the stored layout or
 * builds the default. Each frame, render() must run before the windows' begin() calls, because
 * begin() shows a docked window only if its space was drawn in the same frame and has it selected.
 * The ini callbacks fill a Stored copy, which is checked later, once the dock spaces are known.
 */
#include "studio/core/DockLayout.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/UI/Widgets.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace Tulm::Studio {

namespace {

// Indexed by the side constants, so the order has to match them. The texts go into hashed ids and
// ImGui window names; renaming one changes those ids.
constexpr const char* kSideNames[DockLayout::SIDES] = {"root", "left", "right", "down", "up", "center"};
constexpr const char* kSectionType = "VelmoraDock";
constexpr const char* kSectionName = "Layout";
// Raise it when a line of the section changes its meaning: a stored layout with another number is
// turned down and the default one is built.
constexpr int kFormatVersion = 1;
// The payload under this type is the 32-bit id of the dragged window. The drag source, the drop
// target, begin() and DraggedTab() have to agree on it.
constexpr const char* kTabPayload = "dock.window";
// Width of the resize handles, and what a region and the centre keep at least while one is dragged.
constexpr float kGrip = 4.0f;
// These minimums bind only while a handle is dragged. Sizes from the layout file or the defaults
// may be smaller, down to 0.
constexpr float kMinRegion = 40.0f;
constexpr float kMinCentre = 40.0f;

// The regions must not come to the front on focus, since the docked windows are separate top-level
// windows lying over them. Positions are worked out anew each frame, so ImGui need not save them.
constexpr ImGuiWindowFlags kRegionFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;
// Unlike the regions, docked windows keep their own scrollbars and may come to the front.
constexpr ImGuiWindowFlags kDockedFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoSavedSettings;

// The handler's user data may outlive its layout (the UI context goes later, or never saves): only a live layout
// is reached through it.
std::mutex liveMutex;
// Built on first use. It takes no lock itself, so callers hold liveMutex.
std::unordered_set<const DockLayout*>& liveLayouts() {
    static std::unordered_set<const DockLayout*> live;
    return live;
}
// Only the address is looked up and nothing is read through it, so a pointer to a destroyed layout
// may be passed.
bool isLive(const DockLayout* layout) {
    std::lock_guard<std::mutex> lock(liveMutex);
    return liveLayouts().count(layout) != 0;
}

} // namespace

// One cell that holds windows as tabs. The list of them is rebuilt in establish(), while the
// rectangles and frame numbers are refreshed as the cells are drawn.
struct DockLayout::DockSpace {
    uint32_t id = 0;
    int side = 0;
    int slot = 0;
    int index = 0;
    Rect rect;
    // The part of rect below the tab bar, where begin() puts the selected window. Without tabs it
    // equals rect.
    Rect content;
    // Far enough back that a space never drawn fails the test against the previous frame even at
    // frame 0, where the bound is -1; a start value of 0 would pass.
    int shownFrame = -100;
    // The window whose tab is showing, or 0 while none was chosen yet; begin() then gives the
    // place to the first window that asks.
    uint32_t selected = 0;
    // A wanted tab, passed to the tab bar as a request. It becomes `selected` only when the tab
    // bar really shows it.
    uint32_t pendingSelect = 0;
};

// A window is remembered here once it was begun or read from the file, and stays listed when it is
// no longer drawn. Dock 0 means that it floats.
struct DockLayout::DockedWindow {
    uint32_t id = 0;
    uint32_t dock = 0;
    // Empty for a window known only from the layout file; it gets no tab until begin() has
    // supplied the name.
    std::string label;
    int lastFrame = -100;
};

// The section as read from the layout file, kept until the first frame checks it against the dock spaces.
struct DockLayout::Stored {
    // Set once the layout section was opened, so a second section of the same name is noticed.
    bool present = false;
    // Something in the file was not understood. One such line or section is enough to turn the
    // whole stored layout down.
    bool foreign = false;
    // A settings load has finished and establish() has not dealt with it yet.
    bool pending = false;
    int version = 0;
    // Negative on purpose: a section without a Size line then fails the range check in
    // applyStored().
    float sizes[3] = {-1.0f, -1.0f, -1.0f};
    std::vector<int> active;
    // Pairs of window and dock space here, but of dock space and window in `selected`, each in the
    // order of its text line.
    std::vector<std::pair<uint32_t, uint32_t>> windows;
    std::vector<std::pair<uint32_t, uint32_t>> selected;
};

// An unknown side gives an empty text instead of null, so the result can go straight into a format
// string.
const char* DockLayout::SideName(int side) {
    return side >= 0 && side < SIDES ? kSideNames[side] : "";
}

// ImGui's own string hash, with a length of 0 meaning up to the terminator. A "###" in the text
// restarts the hash, so a window title may change in front of it while the id stays the same.
uint32_t DockLayout::IdOf(const char* text) {
    return ImHashStr(text, 0, 0);
}

uint32_t DockLayout::RegionId(int side) {
    char text[64];
    std::snprintf(text, sizeof text, "dock.layout.%s", SideName(side));
    return IdOf(text);
}

uint32_t DockLayout::SlotId(int side, int slot) {
    char text[64];
    std::snprintf(text, sizeof text, "dock.window.%s$%d", SideName(side), slot);
    return IdOf(text);
}

// The number after the $ is the window's place and the one after the @ is the slot: left, window
// 0, slot 1 gives "dock.window.left$0@1". In SlotId the number after the $ is the slot.
uint32_t DockLayout::WindowDockId(int side, int window, int slot) {
    char text[64];
    std::snprintf(text, sizeof text, "dock.window.%s$%d@%d", SideName(side), window, slot);
    return IdOf(text);
}

// The layout owns `stored_`. Entering the live set is what lets the settings callbacks reach this
// object.
DockLayout::DockLayout(GlobalContext& global) : global_(global), stored_(new Stored) {
    std::lock_guard<std::mutex> lock(liveMutex);
    liveLayouts().insert(this);
}

DockLayout::~DockLayout() {
    {
        // Leave the live set before `stored_` is deleted, so that a later callback finds the
        // layout gone rather than a freed Stored.
        std::lock_guard<std::mutex> lock(liveMutex);
        liveLayouts().erase(this);
    }
    delete stored_;
}

// Needs a current ImGui context, otherwise it does nothing. Call it before the ini settings are
// loaded, as a handler added later gets no section from that load.
void DockLayout::installSettingsHandler() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) {
        return;
    }
    const ImGuiID type = ImHashStr(kSectionType);
    for (ImGuiSettingsHandler& handler : context->SettingsHandlers) {
        if (handler.TypeHash == type) {
            // The context already has a handler of this type, perhaps from an earlier layout.
            // Redirecting it avoids a second handler that would write the section twice.
            handler.UserData = this;
            return;
        }
    }
    ImGuiSettingsHandler handler;
    handler.TypeName = kSectionType;
    handler.TypeHash = type;
    handler.ReadInitFn = readInit;
    handler.ReadOpenFn = readOpen;
    handler.ReadLineFn = readLine;
    handler.ApplyAllFn = applyAll;
    handler.WriteAllFn = writeAll;
    handler.UserData = this;
    context->SettingsHandlers.push_back(handler);
}

void DockLayout::readInit(ImGuiContext*, ImGuiSettingsHandler* handler) {
    auto* layout = static_cast<DockLayout*>(handler->UserData);
    if (isLive(layout)) {
        *layout->stored_ = Stored{};
    }
}

// Returning null makes ImGui skip the lines of the section. A section with another name, or a
// repeated one, also marks the stored layout as foreign.
void* DockLayout::readOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    auto* layout = static_cast<DockLayout*>(handler->UserData);
    if (!isLive(layout)) {
        return nullptr;
    }
    Stored& stored = *layout->stored_;
    if (std::strcmp(name, kSectionName) != 0 || stored.present) {
        stored.foreign = true;
        return nullptr;
    }
    stored.present = true;
    return &stored;
}

// Each format ends in %n, which stores how many characters were read, and the line counts only if
// it ends there. "Size=250,300,200" gives n = 16 and line[16] is the terminator; with an extra "x"
// at the end it matches nothing and is marked foreign.
void DockLayout::readLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    Stored& stored = *static_cast<Stored*>(entry);
    int n = 0;
    unsigned a = 0;
    unsigned b = 0;
    float s[3];
    int v[DockLayout::SIDES];
    if (std::sscanf(line, "Version=%d%n", &stored.version, &n) == 1 && line[n] == 0) {
        return;
    }
    if (std::sscanf(line, "Size=%f,%f,%f%n", &s[0], &s[1], &s[2], &n) == 3 && line[n] == 0) {
        std::copy(s, s + 3, stored.sizes);
        return;
    }
    if (std::sscanf(line, "Active=%d,%d,%d,%d,%d,%d%n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &n) == 6 &&
        line[n] == 0) {
        stored.active.assign(v, v + DockLayout::SIDES);
        return;
    }
    if (std::sscanf(line, "Window=0x%08X,0x%08X%n", &a, &b, &n) == 2 && line[n] == 0) {
        stored.windows.emplace_back(a, b);
        return;
    }
    if (std::sscanf(line, "Tab=0x%08X,0x%08X%n", &a, &b, &n) == 2 && line[n] == 0) {
        stored.selected.emplace_back(a, b);
        return;
    }
    if (line[0] != 0) {
        stored.foreign = true;
    }
}

void DockLayout::applyAll(ImGuiContext*, ImGuiSettingsHandler* handler) {
    auto* layout = static_cast<DockLayout*>(handler->UserData);
    if (isLive(layout)) {
        // The next frame checks it against the dock spaces and takes it, or builds the default layout.
        layout->stored_->pending = true;
        // Makes the next render() run establish() again, so settings loaded in mid-session replace
        // the current layout too.
        layout->established_ = false;
    }
}

void DockLayout::writeAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    const auto* layout = static_cast<const DockLayout*>(handler->UserData);
    if (!isLive(layout)) {
        return;
    }
    const Stored& stored = *layout->stored_;
    // Before the first frame there is no layout of our own yet. Unless a well-formed section was
    // read, nothing is written rather than a set of meaningless sizes.
    if (!layout->established_ && !(stored.pending && stored.present && !stored.foreign)) {
        return;
    }
    // Before the first frame the file's own layout is written back as it was read.
    const bool asRead = !layout->established_;
    const float* sizes = asRead ? stored.sizes : layout->sizes_;
    out->appendf("[%s][%s]\n", kSectionType, kSectionName);
    out->appendf("Version=%d\n", asRead ? stored.version : kFormatVersion);
    out->appendf("Size=%.1f,%.1f,%.1f\n", sizes[0], sizes[1], sizes[2]);
    std::vector<int> active = asRead ? stored.active : layout->global_.activeSlots;
    // Without this line the section would be refused on the next load, since applyStored() wants
    // one entry per side.
    if (active.size() == SIDES) {
        out->appendf("Active=%d,%d,%d,%d,%d,%d\n", active[0], active[1], active[2], active[3], active[4], active[5]);
    }
    if (asRead) {
        for (const auto& [window, dock] : stored.windows) {
            out->appendf("Window=0x%08X,0x%08X\n", window, dock);
        }
        for (const auto& [dock, window] : stored.selected) {
            out->appendf("Tab=0x%08X,0x%08X\n", dock, window);
        }
    } else {
        // Floating windows are written too, with dock 0. They are then known after a restart, and
        // a first-use dock request leaves them floating.
        for (const DockedWindow& window : layout->windows_) {
            out->appendf("Window=0x%08X,0x%08X\n", window.id, window.dock);
        }
        for (const DockSpace& space : layout->spaces_) {
            if (space.selected != 0) {
                out->appendf("Tab=0x%08X,0x%08X\n", space.id, space.selected);
            }
        }
    }
    out->append("\n");
}

// The pointer goes into the vector and is good only until spaces_ is rebuilt; the same holds for
// findWindow() and an insertion into windows_.
DockLayout::DockSpace* DockLayout::findSpace(uint32_t id) {
    auto it = std::find_if(spaces_.begin(), spaces_.end(), [id](const DockSpace& s) { return s.id == id; });
    return it == spaces_.end() ? nullptr : &*it;
}

const DockLayout::DockSpace* DockLayout::findSpace(uint32_t id) const {
    return const_cast<DockLayout*>(this)->findSpace(id);
}

DockLayout::DockedWindow* DockLayout::findWindow(uint32_t id) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [id](const DockedWindow& w) { return w.id == id; });
    return it == windows_.end() ? nullptr : &*it;
}

const DockLayout::DockedWindow* DockLayout::findWindow(uint32_t id) const {
    return const_cast<DockLayout*>(this)->findWindow(id);
}

bool DockLayout::isDockSpace(uint32_t dockId) const {
    return findSpace(dockId) != nullptr;
}

// The dock spaces follow the slots of the GlobalContext; the layout is then taken from the file or built anew.
void DockLayout::establish() {
    global_.InitializeDockLayout();
    std::vector<DockSpace> spaces;
    for (int side = LEFT; side <= DOWN; ++side) {
        for (const GlobalContext::DockSlot& slot : global_.dockSlots[static_cast<size_t>(side)]) {
            for (size_t i = 0; i < slot.windows.size(); ++i) {
                DockSpace space;
                space.id = static_cast<uint32_t>(slot.windows[i]);
                space.side = side;
                space.slot = slot.index;
                space.index = static_cast<int>(i);
                // spaces_ still holds the previous set here, so a space that survives the rebuild
                // keeps its tab. buildDefault() clears this again; applyStored() replaces it where
                // the file names a tab.
                if (const DockSpace* old = findSpace(space.id)) {
                    space.selected = old->selected;
                    space.pendingSelect = old->pendingSelect;
                }
                spaces.push_back(space);
            }
        }
    }
    // Has to come before applyStored(), which checks the ids of the file against the new spaces.
    spaces_ = std::move(spaces);
    const bool fromFile = stored_->pending && applyStored();
    if (!fromFile) {
        if (stored_->pending) {
            Logger::info("GlobalContext::Render() -> layout file of another shape : default dock layout");
        }
        buildDefault();
    }
    stored_->pending = false;
    for (int side = ROOT; side < SIDES; ++side) {
        global_.dockNodeIds[static_cast<size_t>(side)] = RegionId(side);
    }
    global_.dockFlagsPending = true;
    established_ = true;
}

// Checks everything first and changes the layout only afterwards, so a false result leaves sizes,
// slots and windows as they were.
bool DockLayout::applyStored() {
    const Stored& stored = *stored_;
    if (!stored.present || stored.foreign || stored.version != kFormatVersion || stored.active.size() != SIDES) {
        return false;
    }
    for (float size : stored.sizes) {
        if (!std::isfinite(size) || size < 0.0f || size > 1.0e5f) {
            return false;
        }
    }
    for (int side = ROOT; side < SIDES; ++side) {
        const auto slots = static_cast<int>(global_.dockSlots[static_cast<size_t>(side)].size());
        const int active = stored.active[static_cast<size_t>(side)];
        // A side with 2 slots accepts 0 and 1. A side without slots accepts just 0, the value that
        // buildDefault() gives it.
        if (active < 0 || (active >= slots && active != 0)) {
            return false;
        }
    }
    for (const auto& [window, dock] : stored.windows) {
        // Dock 0 is a valid entry for a floating window; another dock has to be one of the present
        // spaces.
        if (window == 0 || (dock != 0 && !findSpace(dock))) {
            return false;
        }
    }
    for (const auto& [dock, window] : stored.selected) {
        if (!findSpace(dock)) {
            return false;
        }
    }
    std::copy(stored.sizes, stored.sizes + 3, sizes_);
    global_.activeSlots = stored.active;
    windows_.clear();
    for (const auto& [window, dock] : stored.windows) {
        // If the file lists a window twice, the first line wins, which keeps the ids in windows_
        // unique.
        if (!findWindow(window)) {
            windows_.push_back(DockedWindow{window, dock, {}, -100});
        }
    }
    for (const auto& [dock, window] : stored.selected) {
        DockSpace* space = findSpace(dock);
        space->selected = window;
        // Setting `selected` alone would not last, because the tab bar would choose a tab itself
        // and overwrite it.
        space->pendingSelect = window;
    }
    return true;
}

// Fractions of the display (a value up to 1) or pixels, each cut to its limit.
void DockLayout::buildDefault() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const auto sizeOf = [](float value, float extent, float limit) {
        // With an extent of 1600, 0.25 gives 400 pixels and 300 stays 300; a limit of 350 would
        // cut the first to 350. Exactly 1 still counts as a fraction, the full extent.
        return std::min(value <= 1.0f ? value * extent : value, limit);
    };
    sizes_[0] = sizeOf(global_.leftWidth, display.x, global_.leftMaxWidth);
    sizes_[1] = sizeOf(global_.rightWidth, display.x, global_.rightMaxWidth);
    sizes_[2] = sizeOf(global_.downHeight, display.y, global_.downMaxHeight);
    global_.activeSlots.assign(SIDES, 0);
    // Forgetting the windows makes them count as new at their next begin(), so first-use dock
    // requests apply again.
    windows_.clear();
    for (DockSpace& space : spaces_) {
        space.selected = 0;
        space.pendingSelect = 0;
    }
    // Holds for a single render() pass, in which the dock spaces being drawn call the expansion
    // registry.
    global_.dockLayoutBuilt = true;
}

// The kept sizes, fitted into the display so that the centre never goes negative.
void DockLayout::fitRegions() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float top = global_.menuBarHeight;
    const float bottom = std::max(top, display.y - global_.statusBarHeight);
    const float height = bottom - top;
    const float left = std::clamp(sizes_[0], 0.0f, std::max(0.0f, display.x));
    // The left side is served first and the right gets what remains: on a display 1000 wide, 700
    // and 500 become 700 and 300, and the centre has width 0. sizes_ itself is not cut, so the
    // wanted widths return on a larger display.
    const float right = std::clamp(sizes_[1], 0.0f, std::max(0.0f, display.x - left));
    const float down = std::clamp(sizes_[2], 0.0f, height);
    const float up = std::clamp(global_.toolBarHeight, 0.0f, height - down);
    regions_[ROOT] = {0.0f, top, display.x, bottom};
    regions_[LEFT] = {0.0f, top, left, bottom};
    regions_[RIGHT] = {display.x - right, top, display.x, bottom};
    regions_[DOWN] = {left, bottom - down, display.x - right, bottom};
    regions_[UP] = {left, top, display.x - right, top + up};
    regions_[CENTER] = {left, top + up, display.x - right, bottom - down};
}

DockLayout::Rect DockLayout::region(int side) const {
    return side >= 0 && side < SIDES ? regions_[side] : Rect{};
}

// The centre as x, y, width and height in framebuffer pixels, with y counted from the bottom. On a
// display 800 high with scale 2, a centre ending at y = 600 starts at (800 - 600) * 2 = 400.
void DockLayout::screenArea(float rect[4]) const {
    const ImGuiIO& io = ImGui::GetIO();
    const Rect& centre = regions_[CENTER];
    const ImVec2 scale = io.DisplayFramebufferScale;
    rect[0] = centre.x0 * scale.x;
    rect[1] = (io.DisplaySize.y - centre.y1) * scale.y;
    rect[2] = centre.width() * scale.x;
    rect[3] = centre.height() * scale.y;
}

// The regions are fitted before anything is drawn, as the tool bar, the sides and the resize
// handles all read them. The centre gets no window here.
void DockLayout::render(const std::function<void()>& toolBar) {
    if (!established_) {
        establish();
    }
    fitRegions();

    const Rect& up = regions_[UP];
    if (up.width() >= 1.0f && up.height() >= 1.0f) {
        ImGui::SetNextWindowPos(ImVec2(up.x0, up.y0));
        ImGui::SetNextWindowSize(ImVec2(up.width(), up.height()));
        const int vars = Widgets::PushFlatWindowStyle();
        char name[64];
        std::snprintf(name, sizeof name, "##window.layout.%s", SideName(UP));
        const bool begun = ImGui::Begin(name, nullptr, kRegionFlags);
        // The flat style is needed only for Begin itself; popping it now keeps it away from the
        // contents.
        ImGui::PopStyleVar(vars);
        if (begun && toolBar) {
            toolBar();
        }
        ImGui::End();
    }
    for (int side : {LEFT, RIGHT, DOWN}) {
        renderSide(side);
    }
    global_.dockLayoutBuilt = false;
}

void DockLayout::renderSide(int side) {
    const Rect& area = regions_[side];
    // A region under one pixel is skipped along with its slots and its resize handle. Its spaces
    // keep an old shownFrame, so begin() hides their windows.
    if (area.width() < 1.0f || area.height() < 1.0f) {
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "##window.layout.%s", SideName(side));
    ImGui::SetNextWindowPos(ImVec2(area.x0, area.y0));
    ImGui::SetNextWindowSize(ImVec2(area.width(), area.height()));
    const int vars = Widgets::PushFlatWindowStyle();
    const bool begun = ImGui::Begin(name, nullptr, kRegionFlags | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar(vars);
    if (begun) {
        const auto& slots = global_.dockSlots[static_cast<size_t>(side)];
        const int active =
            global_.activeSlots.size() > static_cast<size_t>(side) ? global_.activeSlots[static_cast<size_t>(side)] : 0;
        for (const GlobalContext::DockSlot& slot : slots) {
            // Slots that are not active are begun as well, but with one pixel and without their
            // dock spaces.
            renderSlot(side, slot.index, area, slot.index == active);
        }
        renderSplitter(side == LEFT ? 0 : side == RIGHT ? 1 : 2);
    }
    ImGui::End();
}

void DockLayout::renderSlot(int side, int slot, const Rect& area, bool current) {
    char name[64];
    std::snprintf(name, sizeof name, "##window.layout.%s$%d", SideName(side), slot);
    // The slot leaves the inner edge to the resize handle, which it would cover otherwise.
    Rect inner = area;
    if (side == LEFT) {
        inner.x1 = std::max(inner.x0, inner.x1 - kGrip);
    } else if (side == RIGHT) {
        inner.x0 = std::min(inner.x1, inner.x0 + kGrip);
    } else {
        inner.y0 = std::min(inner.y1, inner.y0 + kGrip);
    }
    ImGui::SetCursorScreenPos(ImVec2(inner.x0, inner.y0));
    ImGui::SetNextWindowBgAlpha(0.0f);
    // Never 0, because BeginChild takes that to mean the remaining space.
    const ImVec2 size =
        current ? ImVec2(std::max(1.0f, inner.width()), std::max(1.0f, inner.height())) : ImVec2(1.0f, 1.0f);
    const bool begun = ImGui::BeginChild(name, size, false, kRegionFlags | ImGuiWindowFlags_NoBackground);
    if (begun && current) {
        std::vector<DockSpace*> cells;
        for (DockSpace& space : spaces_) {
            if (space.side == side && space.slot == slot) {
                cells.push_back(&space);
            }
        }
        const auto n = static_cast<float>(cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            // Equal heights in a column, equal widths in the bottom row.
            Rect cell = inner;
            const auto at = static_cast<float>(i);
            if (side == DOWN) {
                // Both edges are worked out from the whole width instead of adding up steps, so
                // neighbours meet exactly: with 900 pixels and 3 cells the second runs from 300 to
                // 600.
                cell.x0 = inner.x0 + inner.width() * at / n;
                cell.x1 = inner.x0 + inner.width() * (at + 1.0f) / n;
            } else {
                cell.y0 = inner.y0 + inner.height() * at / n;
                cell.y1 = inner.y0 + inner.height() * (at + 1.0f) / n;
            }
            renderDockSpace(*cells[i], cell, true);
        }
    }
    ImGui::EndChild();
}

// Insets the cell, then draws its background, tab bar and drop target. The contents of the
// selected window come later, when begin() places a window of its own over `content`.
void DockLayout::renderDockSpace(DockSpace& space, const Rect& cell, bool current) {
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const float px = padding.x * 0.5f;
    const float py = padding.y * 0.5f;
    const bool first = space.index == 0;
    const bool last = std::none_of(spaces_.begin(), spaces_.end(), [&](const DockSpace& s) {
        return s.side == space.side && s.slot == space.slot && s.index > space.index;
    });
    Rect rect = cell;
    if (space.side == DOWN) {
        rect.x0 += first ? 0.0f : px * 0.5f;
        rect.x1 -= last ? 0.0f : px * 0.5f;
        rect.y0 += py;
        rect.y1 -= py;
    } else {
        rect.x0 += px;
        rect.x1 -= px;
        // Half the padding goes to an outer edge and a quarter to each side of an inner one. With
        // a padding of 8 that is 4 pixels at the top and 2 + 2 between two cells, so the gaps look
        // even.
        rect.y0 += first ? py : py * 0.5f;
        rect.y1 -= last ? py : py * 0.5f;
    }
    space.rect = rect;
    space.content = rect;
    if (!current || rect.width() < 1.0f || rect.height() < 1.0f) {
        return;
    }
    // Set only when the space is really drawn; begin() compares it with the current frame.
    space.shownFrame = ImGui::GetFrameCount();

    char name[64];
    std::snprintf(name, sizeof name, "##window.layout.%s$%d@%d", SideName(space.side), space.index, space.slot);
    ImGui::SetCursorScreenPos(ImVec2(rect.x0, rect.y0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
    if (ImGui::BeginChild(name, ImVec2(rect.width(), rect.height()), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        if (global_.dockLayoutBuilt) {
            ExpansionRegistry::instance().buildDockLayout(space.id);
        }
        const int frame = ImGui::GetFrameCount();
        bool anyTab = false;
        for (const DockedWindow& window : windows_) {
            // The windows call begin() after this, so the latest sign of life is from the previous
            // frame. A window that is no longer begun loses its tab this way.
            if (window.dock == space.id && window.lastFrame >= frame - 1 && !window.label.empty()) {
                anyTab = true;
                break;
            }
        }
        if (anyTab && ImGui::BeginTabBar("##tabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
            for (const DockedWindow& window : windows_) {
                if (window.dock != space.id || window.lastFrame < frame - 1 || window.label.empty()) {
                    continue;
                }
                const ImGuiTabItemFlags flags = space.pendingSelect == window.id ? ImGuiTabItemFlags_SetSelected : 0;
                const bool selected = ImGui::BeginTabItem(window.label.c_str(), nullptr, flags);
                // A tab dragged onto another dock space moves its window there.
                if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover)) {
                    ImGui::SetDragDropPayload(kTabPayload, &window.id, sizeof window.id);
                    ImGui::TextUnformatted(window.label.c_str(), ImGui::FindRenderedTextEnd(window.label.c_str()));
                    ImGui::EndDragDropSource();
                }
                if (selected) {
                    // This follows clicks as well as requests, since the tab bar has the last word
                    // on which tab is open.
                    space.selected = window.id;
                    ImGui::EndTabItem();
                }
            }
            ImGui::EndTabBar();
            // A request holds until the tab bar shows it.
            if (space.selected == space.pendingSelect) {
                space.pendingSelect = 0;
            }
            space.content.y0 = std::min(ImGui::GetCursorScreenPos().y, rect.y1);
        }
        // The target covers the whole cell, not just the tab bar, so a tab can be dropped anywhere
        // on it.
        if (ImGui::BeginDragDropTargetCustom(ImRect(rect.x0, rect.y0, rect.x1, rect.y1), space.id)) {
            if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kTabPayload)) {
                uint32_t id = 0;
                std::memcpy(&id, payload->Data, sizeof id);
                if (DockedWindow* moved = findWindow(id)) {
                    moved->dock = space.id;
                    // Asks for the moved window to be in front in its new place; an id that is not
                    // known is ignored.
                    space.pendingSelect = id;
                }
            }
            ImGui::EndDragDropTarget();
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// `which` is also the index into sizes_: 0 left, 1 right, 2 down. A changed size takes effect when
// fitRegions() runs in the next frame.
void DockLayout::renderSplitter(int which) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const Rect& left = regions_[LEFT];
    const Rect& right = regions_[RIGHT];
    const Rect& down = regions_[DOWN];
    const Rect& root = regions_[ROOT];
    const bool horizontal = which != 2;
    Rect grip;
    if (which == 0) {
        grip = {left.x1 - kGrip, left.y0, left.x1, left.y1};
    } else if (which == 1) {
        grip = {right.x0, right.y0, right.x0 + kGrip, right.y1};
    } else {
        grip = {down.x0, down.y0, down.x1, down.y0 + kGrip};
    }
    if (grip.width() < 1.0f || grip.height() < 1.0f) {
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(grip.x0, grip.y0));
    ImGui::InvisibleButton("##splitter", ImVec2(grip.width(), grip.height()));
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float edge = which == 0 ? left.x1 : which == 1 ? right.x0 : down.y0;
    if (ImGui::IsItemActivated()) {
        // Remembers where on the handle the press was, so the edge does not jump to the pointer.
        // Pressing at 248 on an edge at 250 gives -2, and moving to 298 puts the edge at 300.
        grab_ = (horizontal ? mouse.x : mouse.y) - edge;
    }
    if (ImGui::IsItemActive()) {
        const float to = (horizontal ? mouse.x : mouse.y) - grab_;
        if (which == 0) {
            // With a display of 1600 and a right side of 300, the left may grow to 1600 - 300 - 40
            // = 1260. The inner max keeps the upper bound from falling below the lower one on a
            // small display, which std::clamp does not allow.
            sizes_[0] = std::clamp(to, kMinRegion, std::max(kMinRegion, display.x - right.width() - kMinCentre));
        } else if (which == 1) {
            sizes_[1] =
                std::clamp(display.x - to, kMinRegion, std::max(kMinRegion, display.x - left.width() - kMinCentre));
        } else {
            const float room = root.height() - global_.toolBarHeight - kMinCentre;
            sizes_[2] = std::clamp(root.y1 - to, kMinRegion, std::max(kMinRegion, room));
        }
    }
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
        ImGui::SetMouseCursor(horizontal ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(grip.x0, grip.y0), ImVec2(grip.x1, grip.y1),
                                                  ImGui::GetColorU32(ImGuiCol_SeparatorActive));
    }
}

// Applies to the next begin() only, whichever window that is. With firstUseOnly it leaves alone a
// window that is already known, including one read from the layout file.
void DockLayout::setNextWindowDock(uint32_t dockId, bool firstUseOnly) {
    nextDock_ = dockId;
    nextDockSet_ = true;
    nextDockFirstUseOnly_ = firstUseOnly;
}

// Pair each call with end(), even when it returns false. The window is noted before visibility is
// decided, so one behind another tab still counts as alive and keeps its tab.
bool DockLayout::begin(const char* name, bool* open, int flags) {
    const uint32_t id = IdOf(name);
    DockedWindow* window = findWindow(id);
    const bool known = window != nullptr;
    if (!window) {
        windows_.push_back(DockedWindow{id, 0, {}, -100});
        window = &windows_.back();
    }
    window->label = name;
    window->lastFrame = ImGui::GetFrameCount();
    if (nextDockSet_) {
        if (!(nextDockFirstUseOnly_ && known)) {
            // A dock id that is not a present space makes the window float.
            window->dock = findSpace(nextDock_) ? nextDock_ : 0;
        }
        nextDockSet_ = false;
    }
    DockSpace* space = window->dock ? findSpace(window->dock) : nullptr;
    if (!space) {
        // Pushed as true whatever Begin returns, because ImGui wants an End for a collapsed window
        // too.
        begun_.push_back(true);
        return ImGui::Begin(name, open, flags);
    }
    if (space->selected == 0) {
        // The first window to begin in an untouched space is shown at once, without waiting for a
        // tab bar.
        space->selected = id;
        space->pendingSelect = id;
    }
    // Another tab is open, or the space was not drawn this frame. ImGui's Begin is skipped, and
    // the false entry tells end() to skip End.
    if (space->shownFrame != ImGui::GetFrameCount() || space->selected != id) {
        begun_.push_back(false);
        return false;
    }
    const Rect& content = space->content;
    ImGui::SetNextWindowPos(ImVec2(content.x0, content.y0));
    ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, content.width()), std::max(1.0f, content.height())));
    begun_.push_back(true);
    // While a tab is dragged the docked windows let the pointer through to the dock spaces under them.
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    const bool draggingTab = payload && payload->IsDataType(kTabPayload);
    return ImGui::Begin(name, open, flags | kDockedFlags | (draggingTab ? ImGuiWindowFlags_NoMouseInputs : 0));
}

// Takes the entries of begun_ in reverse order, so nested windows close correctly. A call without
// a matching begin() does nothing.
void DockLayout::end() {
    if (begun_.empty()) {
        return;
    }
    const bool begun = begun_.back();
    begun_.pop_back();
    if (begun) {
        ImGui::End();
    }
}

uint32_t DockLayout::dockSpaceAt(float x, float y) const {
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
    for (const DockSpace& space : spaces_) {
        const Rect& r = space.rect;
        // The previous frame counts as well, so the answer is the same before and after render()
        // has run. The right and bottom edges belong to the neighbour.
        if (space.shownFrame >= frame - 1 && x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
            return space.id;
        }
    }
    return 0;
}

// The window id of the tab being dragged, or 0 when there is no drag or it carries something else.
uint32_t DockLayout::DraggedTab() {
    if (!ImGui::GetCurrentContext()) {
        return 0;
    }
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    if (!payload || !payload->IsDataType(kTabPayload) || payload->DataSize != sizeof(uint32_t)) {
        return 0;
    }
    uint32_t id = 0;
    std::memcpy(&id, payload->Data, sizeof id);
    return id;
}

// 0 stands for a floating window and for an unknown one alike.
uint32_t DockLayout::windowDock(uint32_t windowId) const {
    const DockedWindow* window = findWindow(windowId);
    return window ? window->dock : 0;
}

// The windows begun in this or the previous frame, in the order they were first noted, which is
// the order the tab bar submits them in. Tabs hidden behind another one are included.
std::vector<uint32_t> DockLayout::tabs(uint32_t dockId) const {
    std::vector<uint32_t> ids;
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
    for (const DockedWindow& window : windows_) {
        if (window.dock == dockId && window.lastFrame >= frame - 1) {
            ids.push_back(window.id);
        }
    }
    return ids;
}

uint32_t DockLayout::selectedWindow(uint32_t dockId) const {
    const DockSpace* space = findSpace(dockId);
    return space ? space->selected : 0;
}

// Only a request: selectedWindow() changes when the tab bar next shows the tab. If the window has
// no tab there, the request waits until it gets one or another request replaces it.
void DockLayout::selectWindow(uint32_t dockId, uint32_t windowId) {
    if (DockSpace* space = findSpace(dockId)) {
        space->pendingSelect = windowId;
    }
}

// An empty dock space is left alone, without a request.
void DockLayout::selectFirstTab(uint32_t dockId) {
    const std::vector<uint32_t> ids = tabs(dockId);
    if (!ids.empty()) {
        selectWindow(dockId, ids.front());
    }
}

// Reaches the spaces of inactive slots too; their requests wait until the slot is drawn.
void DockLayout::selectFirstTabs() {
    for (const DockSpace& space : spaces_) {
        selectFirstTab(space.id);
    }
}

} // namespace Tulm::Studio
