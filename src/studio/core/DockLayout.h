#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ImGuiContext;
struct ImGuiSettingsHandler;
struct ImGuiTextBuffer;

namespace Tulm::Studio {

class GlobalContext;

// The editor's fixed dock layer on the plain UI library. The area between the menu bar and the status bar holds
// five regions: a left and a right column, a bottom row and the tool-bar strip between them, and the centre,
// which draws nothing and takes no input, so the 3D views show and receive the pointer through it. Each side
// region shows one of its slots; a slot is split evenly into dock spaces, and the editor windows docked into one
// dock space share it as tabs. Handles on the inner edges resize the columns and the row.
//
// The slots and ids are the GlobalContext's dock layout state (`dockSlots`, `activeSlots`, `dockNodeIds`); this
// class keeps what the dock spaces hold: which window is docked where, the tab shown in each dock space and the
// region sizes in pixels. It keeps them in the UI layout file through a section of its own; a file without that
// section, or with one of another shape, gives the default layout. Main thread only.
class DockLayout {
public:
    enum Side : int { ROOT = 0, LEFT = 1, RIGHT = 2, DOWN = 3, UP = 4, CENTER = 5, SIDES = 6 };
    // UI points, origin top-left.
    struct Rect {
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
        float width() const { return x1 - x0; }
        float height() const { return y1 - y0; }
    };

    static const char* SideName(int side);
    // The UI library's id of a text, as it names windows: independent of any window and of the UI context, so
    // the ids stay the same from one run to the next.
    static uint32_t IdOf(const char* text);
    static uint32_t RegionId(int side);
    static uint32_t SlotId(int side, int slot);
    static uint32_t WindowDockId(int side, int window, int slot);

    explicit DockLayout(GlobalContext& global);
    ~DockLayout();
    DockLayout(const DockLayout&) = delete;
    DockLayout& operator=(const DockLayout&) = delete;

    // Adds the layout's section of the UI layout file to the current UI context, once per context; before the
    // file is loaded.
    void installSettingsHandler();

    // Draws the regions, their slots, the dock spaces with their tabs and the resize handles. The first call
    // after start-up takes the layout read from the file, or builds the default one. `toolBar` draws inside the
    // tool-bar strip.
    void render(const std::function<void()>& toolBar);

    // Where a region lies after the last `render`; the centre is what the views get.
    Rect region(int side) const;
    // The centre as the 3D screen takes it: (x, y, width, height) in framebuffer pixels, origin bottom-left.
    void screenArea(float rect[4]) const;
    // The pixel sizes of the left column, the right column and the bottom row as they are kept (before they are
    // fitted into the display).
    float regionSize(int which) const { return sizes_[which]; }

    // Docks the next window that `begin` opens into the dock space `dockId` (0 floats it). With `firstUseOnly`
    // only a window the layout does not know yet (from this run or the file) is docked.
    void setNextWindowDock(uint32_t dockId, bool firstUseOnly);
    // Drops a dock request that no window took.
    void dropNextWindowDock() { nextDockSet_ = false; }
    // A window in place of the UI library's begin: docked into a dock space it fills the space below the tabs
    // and is open only while it is the tab shown and its slot is shown; otherwise it is an ordinary window.
    // `end` must follow every `begin`, whatever it returned.
    bool begin(const char* name, bool* open = nullptr, int flags = 0);
    void end();

    // 0 when the window floats or is unknown.
    uint32_t windowDock(uint32_t windowId) const;
    // Window ids in tab order, of the windows drawn in this frame or the last.
    std::vector<uint32_t> tabs(uint32_t dockId) const;
    // The window whose tab the dock space shows; 0 when it has none.
    uint32_t selectedWindow(uint32_t dockId) const;
    // Shows the window's tab from the next frame on.
    void selectWindow(uint32_t dockId, uint32_t windowId);
    // Shows the first tab of a dock space that has tabs; leaves one without alone.
    void selectFirstTab(uint32_t dockId);
    // The same for every dock space of every slot.
    void selectFirstTabs();
    bool isDockSpace(uint32_t dockId) const;
    // The dock space shown at (x, y) UI points in the last frame; 0 for none.
    uint32_t dockSpaceAt(float x, float y) const;
    // The window whose tab is being dragged in the current UI context; 0 for none.
    static uint32_t DraggedTab();

private:
    struct DockSpace;
    struct DockedWindow;
    struct Stored;

    void establish();
    bool applyStored();
    void buildDefault();
    void fitRegions();
    void renderSide(int side);
    void renderSlot(int side, int slot, const Rect& area, bool current);
    void renderDockSpace(DockSpace& space, const Rect& cell, bool current);
    void renderSplitter(int which);
    DockSpace* findSpace(uint32_t id);
    const DockSpace* findSpace(uint32_t id) const;
    DockedWindow* findWindow(uint32_t id);
    const DockedWindow* findWindow(uint32_t id) const;

    static void* readOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name);
    static void readLine(ImGuiContext*, ImGuiSettingsHandler* handler, void* entry, const char* line);
    static void readInit(ImGuiContext*, ImGuiSettingsHandler* handler);
    static void applyAll(ImGuiContext*, ImGuiSettingsHandler* handler);
    static void writeAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out);

    GlobalContext& global_;
    std::vector<DockSpace> spaces_;
    std::vector<DockedWindow> windows_;
    std::vector<bool> begun_;
    Stored* stored_;
    Rect regions_[SIDES];
    // Left, right, down in pixels; negative until the layout is established.
    float sizes_[3] = {-1.0f, -1.0f, -1.0f};
    bool established_ = false;
    uint32_t nextDock_ = 0;
    bool nextDockSet_ = false;
    bool nextDockFirstUseOnly_ = false;
    float grab_ = 0.0f;
};

} // namespace Tulm::Studio
