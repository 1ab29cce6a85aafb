/*
 * Turns a layout mode and a free rectangle into viewports for up to four views. A tree of
 * fractional rectangles hangs below a node named "screen"; setters only record a new mode or area,
 * and the per-frame check compares the recorded state with the last one it handled. On a
 * difference it lays the tree out for the application's output size and then passes the resulting
 * pixel rectangles to the screens. That order matters, because placing a view reads the rectangle
 * the layout pass has just computed.
 */
#include "studio/shell/ScreenLayouts.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/Layout.h"
#include "studio/core/GlobalContext.h"

#include <cmath>
#include <string>

namespace Tulm::Studio::IntegrationUI {

namespace {

// With these bits set, offset and size are fractions of the parent. SetScreenArea clears them on
// "screen" alone, so that node switches to pixels while its halves and quarters go on following
// it.
constexpr uint32_t kRelative =
    Layout::OFFSET_X_RELATIVE | Layout::OFFSET_Y_RELATIVE | Layout::SIZE_W_RELATIVE | Layout::SIZE_H_RELATIVE;
constexpr uint32_t kConstraintsChanged = Layout::NORMALIZE_X | Layout::NORMALIZE_Y;

struct SubLayout {
    const char* name;
    float x, y, w, h;
};

// Fractions of the free area with y counted from the bottom, so "screen.2h$0" at y 0.5 is the
// upper half. With a free area of 1000 by 800 at (200, 100), "screen.4$1" becomes x 700, y 500,
// 500 by 400.
constexpr SubLayout kSubLayouts[] = {
    {"screen.1$0", 0.0f, 0.0f, 1.0f, 1.0f},  {"screen.2h$0", 0.0f, 0.5f, 1.0f, 0.5f},
    {"screen.2h$1", 0.0f, 0.0f, 1.0f, 0.5f}, {"screen.2v$0", 0.0f, 0.0f, 0.5f, 1.0f},
    {"screen.2v$1", 0.5f, 0.0f, 0.5f, 1.0f}, {"screen.4$0", 0.0f, 0.5f, 0.5f, 0.5f},
    {"screen.4$1", 0.5f, 0.5f, 0.5f, 0.5f},  {"screen.4$2", 0.0f, 0.0f, 0.5f, 0.5f},
    {"screen.4$3", 0.5f, 0.0f, 0.5f, 0.5f},
};

// One placement of a view: its layout and whether it is orthographic.
struct Placement {
    int view;
    const char* layout;
    bool orthographic;
};

struct Mode {
    // Views shown, the others hidden; mode -1 hides every view but still places view 0.
    bool shown[4];
    // Only the first `count` entries are filled and read; the rest are zeroed and have a null
    // layout name.
    Placement placements[4];
    int count;
};

// In the order the views are placed (mode 5 places the front view before the top view).
const Mode kModes[] = {
    {{false, false, false, false}, {{0, "screen.1$0", false}}, 1},
    {{true, false, false, false}, {{0, "screen.1$0", false}}, 1},
    {{false, true, false, false}, {{1, "screen.1$0", true}}, 1},
    {{true, true, false, false}, {{0, "screen.2v$0", false}, {1, "screen.2v$1", true}}, 2},
    {{true, true, false, false}, {{0, "screen.2h$0", false}, {1, "screen.2h$1", true}}, 2},
    {{true, true, true, false}, {{0, "screen.2v$0", false}, {1, "screen.4$1", true}, {2, "screen.4$3", true}}, 3},
    {{true, true, true, false}, {{0, "screen.4$0", false}, {2, "screen.4$2", true}, {1, "screen.2v$1", true}}, 3},
    {{true, true, true, true},
     {{0, "screen.4$0", false}, {1, "screen.4$1", true}, {2, "screen.4$2", true}, {3, "screen.4$3", true}},
     4},
};

Screen* view(const GlobalContext& global, int index) {
    if (!global.mainScreen) {
        return nullptr;
    }
    const auto& views = global.mainScreen->groupScreens();
    // A negative index becomes a huge size_t in the cast and fails the same bounds test, so it
    // also yields null. Callers have to test the result.
    return static_cast<size_t>(index) < views.size() ? views[static_cast<size_t>(index)] : nullptr;
}

void setShown(Screen* screen, bool shown) {
    if (!screen) {
        return;
    }
    if (shown) {
        screen->Base::flags |= Base::ACTIVE | Base::ACTIVITY_CHANGED;
    } else if (screen->isActive()) {
        // A screen that is already hidden is left alone, so it reports no activity change;
        // showing, by contrast, raises the change bit even on an active screen.
        screen->Base::flags = (screen->Base::flags & ~Base::ACTIVE) | Base::ACTIVITY_CHANGED;
    }
}

void makeTree(LayoutTree& tree) {
    Layout* root = tree.root();
    // The "screen" node doubles as the mark that the tree is built. Callers can therefore run this
    // before any use, and an area set in pixels is not reset to the full output.
    if (tree.find("screen")) {
        return;
    }
    root->offset = {0.0f, 0.0f};
    root->size = {1.0f, 1.0f};
    root->flags = Layout::SIZE_W_RELATIVE | Layout::SIZE_H_RELATIVE | kConstraintsChanged;
    Layout* screen = root->addChild("screen");
    screen->offset = {0.0f, 0.0f};
    screen->size = {1.0f, 1.0f};
    screen->flags = kRelative | kConstraintsChanged;
    // All sub-layouts are siblings below "screen" and overlap one another; a mode picks those that
    // fit together.
    for (const SubLayout& sub : kSubLayouts) {
        Layout* layout = screen->addChild(sub.name);
        layout->offset = {sub.x, sub.y};
        layout->size = {sub.w, sub.h};
        layout->flags = kRelative | kConstraintsChanged;
    }
}

} // namespace

void InitializeScreenLayouts() {
    InitializeScreenLayouts(*GlobalContext::Instance());
}

void InitializeScreenLayouts(GlobalContext& global) {
    makeTree(*global.screenLayouts);
    if (global.context) {
        // The callback holds a plain pointer, so the context must outlive the connection. A
        // further call would connect a further check.
        GlobalContext* target = &global;
        global.context->postRenderSignal.connect(Runnable::create([target]() { UpdateScreenLayouts(*target); }));
    }
    UpdateScreenLayouts(global);
}

void UpdateScreenLayouts() {
    UpdateScreenLayouts(*GlobalContext::Instance());
}

void UpdateScreenLayouts(GlobalContext& global) {
    LayoutTree& tree = *global.screenLayouts;
    makeTree(tree);
    const Layout* root = tree.root();
    // The root's rectangle still holds the size of the last layout pass, which makes it the record
    // to compare the output size with.
    const int width = static_cast<int>(root->rect.w);
    const int height = static_cast<int>(root->rect.h);
    const int outputWidth = global.application ? global.application->width : 0;
    const int outputHeight = global.application ? global.application->height : 0;
    const int32_t mode = global.GetInt("screen.layout.mode", -1);
    // Both settings default to -1 and so match at the start; it is the dirty flag's default of
    // true that lets the first check through.
    const int32_t last = global.GetInt("screen.layout.mode.last", -1);
    if (width == outputWidth && height == outputHeight && mode == last &&
        !global.GetFlag("screen.layout.dirty", true)) {
        return;
    }
    tree.layout(static_cast<float>(outputWidth), static_cast<float>(outputHeight));
    global.SetInt("screen.layout.mode.last", mode);
    global.ClearFlag("screen.layout.dirty");
    ApplyScreenLayoutMode(global);
}

void ApplyScreenLayoutMode() {
    ApplyScreenLayoutMode(*GlobalContext::Instance());
}

void ApplyScreenLayoutMode(GlobalContext& global) {
    LayoutTree& tree = *global.screenLayouts;
    const int32_t mode = global.GetInt("screen.layout.mode", -1);
    if (mode >= -1 && mode <= 6) {
        // Mode -1 maps to entry 0 and mode 6 to entry 7, the last one. The range test above guards
        // this index, so a new mode needs both a table entry and a wider test.
        const Mode& m = kModes[mode + 1];
        for (int i = 0; i < 4; ++i) {
            setShown(view(global, i), m.shown[i]);
        }
        // A mode change is logged once with the views it shows, so a session's layouts can be followed.
        static int32_t loggedMode = -2;
        std::string placed;
        for (int i = 0; i < m.count; ++i) {
            const Placement& p = m.placements[i];
            Screen* screen = view(global, p.view);
            const Layout* layout = tree.find(p.layout);
            // A missing screen or layout skips just this placement; the other views are still
            // placed.
            if (!screen || !layout) {
                continue;
            }
            const Layout::Rect& r = layout->rect;
            const Screen::Projection projection{p.orthographic ? 1 : 0, Screen::ADAPTIVE, 45.0};
            // The inset of one pixel per side leaves a two-pixel gap between neighbours. In mode 2
            // on a 1600 by 900 area at the origin, view 0 gets (1, 1, 798, 898) and view 1 starts
            // at x 801.
            screen->setViewport(Screen::Rect{r.x + 1.0f, r.y + 1.0f, r.w - 2.0f, r.h - 2.0f}, projection);
            if (mode != loggedMode) {
                placed += fmt::format(" {}:({}, {}, {}, {})", p.view, r.x + 1.0f, r.y + 1.0f, r.w - 2.0f, r.h - 2.0f);
            }
        }
        // The logged mode starts at -2, outside the valid range, so that mode -1 is logged as
        // well.
        if (mode != loggedMode && m.count > 0) {
            loggedMode = mode;
            Logger::debug("ScreenLayouts -> mode : {}, views :{}", mode, placed);
        }
    }
    if (global.uiScreen) {
        const Layout::Rect& r = tree.root()->rect;
        global.uiScreen->setViewport(r.x, r.y, r.w, r.h);
    }
}

void SetScreenArea(const float rect[4]) {
    SetScreenArea(*GlobalContext::Instance(), rect);
}

void SetScreenArea(GlobalContext& global, const float rect[4]) {
    // The first reported area turns the single perspective view on; a mode that was already chosen
    // stays.
    if (global.GetInt("screen.layout.mode", -1) == -1) {
        global.SetInt("screen.layout.mode", 0);
    }
    makeTree(*global.screenLayouts);
    Layout* screen = global.screenLayouts->find("screen");
    const Layout::Rect& r = screen->rect;
    // The comparison is with the rectangle from the last layout pass, in pixels, not with the
    // offset and size stored on the node.
    if (std::fabs(rect[0] - r.x) < 1e-4f && std::fabs(rect[1] - r.y) < 1e-4f && std::fabs(rect[2] - r.w) < 1e-4f &&
        std::fabs(rect[3] - r.h) < 1e-4f) {
        return;
    }
    screen->offset = {rect[0], rect[1]};
    screen->size = {rect[2], rect[3]};
    screen->flags = (screen->flags & ~kRelative) | kConstraintsChanged;
    // Nothing moves here: the flag makes the next UpdateScreenLayouts lay the tree out again and
    // place the views.
    global.SetFlag("screen.layout.dirty");
}

} // namespace Tulm::Studio::IntegrationUI
