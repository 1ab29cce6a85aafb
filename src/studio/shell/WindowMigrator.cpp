/*
 * Moves studio windows between the main screen and temporary OS windows. For each screen, render
 * runs posted tasks, draws the windows whose hostScreen is that screen, and then lets migrate feed
 * the pointer and drag state to a state machine. The step bits it returns start tear-offs and
 * drops, which wait for a signal of the window manager because they re-parent windows and release
 * screens that may be in use during drawing. The hostScreen pointer alone decides where a window
 * is drawn; null means nowhere.
 */
#include "studio/shell/WindowMigrator.h"

#include "studio/core/DockLayout.h"
#include "studio/core/GlobalContext.h"
#include "studio/shell/GrowingPool.h"
#include "studio/shell/MigrationMachine.h"
#include "studio/shell/NativeWindowDrag.h"
#include "studio/core/StudioWindow.h"
#include "studio/shell/TemporaryWindow.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/ScratchText.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/InputRecord.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Tulm::Studio::IntegrationUI {

void WindowMigrator::Descriptor::setLabel(const char* text, size_t length) {
    // A null text gives an empty label whatever length was passed.
    label.assign(text ? text : "", text ? length : 0);
    // ImGui derives its window ids with the same hash, so this id finds the live window. The hash
    // restarts at "###", so "Name###key" and "###key" give one id.
    id = ImHashStr(label.c_str(), label.size(), 0);
}

void WindowMigrator::Descriptor::setRenderCallback(RenderCallback callback, int64_t value) {
    renderCallback = std::move(callback);
    userValue = value;
}

// The first pending request wins unless replace is set. Kind 1 is a size in pixels and kind 2 a
// pair of factors on the shown size; 0 means nothing is pending.
void WindowMigrator::Descriptor::requestSize(int32_t kind, float x, float y) {
    if (sizeKind != 0 && !replace) {
        return;
    }
    sizeKind = kind;
    size[0] = x;
    size[1] = y;
}

// Follows the same first-wins rule. Kind 1 is an absolute position, kind 2 factors on the shown
// position, and kind 3 an offset from the mouse.
void WindowMigrator::Descriptor::requestPosition(int32_t kind, float x, float y) {
    if (positionKind != 0 && !replace) {
        return;
    }
    positionKind = kind;
    position[0] = x;
    position[1] = y;
}

// kNoDock marks "nothing asked", so 0 remains usable as a request to float.
void WindowMigrator::Descriptor::setDockId(uint32_t value) {
    if (dockId != kNoDock && !replace) {
        return;
    }
    dockId = value;
}

bool WindowMigrator::Descriptor::isOpen() const {
    if (!hostScreen) {
        return false;
    }
    // Calling openState with null asks for the owner's state; a pointer to a bool sets it. A
    // window without the callback counts as open while it has a host.
    return !openState || openState(nullptr);
}

// What the migrator follows from frame to frame: the state machine, the window being moved and the temporary
// window being dragged.
struct WindowMigrator::Frame {
    MigrationMachine machine;
    Descriptor* current = nullptr;
    // True from the tear-off until the drop. Meanwhile the mouse button alone tells whether the
    // drag ended, and the data below stays frozen.
    bool nativeDrag = false;
    // The window's size and its corner relative to the pointer, taken while the UI library still
    // moves it.
    MigrationData data;
    // Not owned: the pool keeps the object. It is cleared before or when the window is released.
    TemporaryWindow* dragged = nullptr;
    // Starts at the maximum so that frame 0 already counts as a new frame.
    uint64_t lastFrame = std::numeric_limits<uint64_t>::max();
    NativeWindowDrag drag;
    bool followConnected = false;
};

namespace {

// The UI library's moving window, or the window whose tab the dock layer drags; 0 for none.
uint32_t movingWindowId() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) {
        return 0;
    }
    // The root window is used because a drag can start in a child, whose id no descriptor carries.
    if (g->MovingWindow && g->MovingWindow->RootWindow) {
        return g->MovingWindow->RootWindow->ID;
    }
    return DockLayout::DraggedTab();
}

// The engine window whose outer rectangle holds the global point, in the manager's focus order; null for none.
Tulm::Window* windowAt(WindowManager* manager, int x, int y, const Tulm::Window* except) {
    if (!manager) {
        return nullptr;
    }
    for (int32_t id : manager->focusOrder()) {
        Tulm::Window* window = manager->findWindow(id);
        if (!window || window == except || window->isHidden() || !window->isActive()) {
            continue;
        }
        int wx = 0, wy = 0, ww = 0, wh = 0;
        window->getPosition(wx, wy);
        window->getSize(ww, wh);
        // The right and bottom edges are exclusive: a window at 100 with width 200 holds 100 to
        // 299.
        if (x >= wx && x < wx + ww && y >= wy && y < wy + wh) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

WindowMigrator::WindowMigrator() : temporaryDescriptor_(std::make_unique<WindowDescriptor>()), frame_(std::make_unique<Frame>()) {}

// Temporary windows hold no engine objects of their own: the window manager has them.
WindowMigrator::~WindowMigrator() = default;

WindowMigrator& WindowMigrator::instance() {
    static WindowMigrator migrator;
    return migrator;
}

Tulm::Window* WindowMigrator::windowOf(const UI::ScreenUI* screen) const {
    if (!screen) {
        return nullptr;
    }
    // Temporary screens are looked up first; after them only the main screen has a window, and
    // other screens give null.
    if (TemporaryWindow* temporary = temporaryWindowOf(screen)) {
        return temporary->engineWindow();
    }
    GlobalContext* global = GlobalContext::Instance();
    if (context_ && screen == global->uiScreen && global->window) {
        return global->window->engineWindow;
    }
    return nullptr;
}

const char* WindowMigrator::stateName(int state) { return MigrationMachine::stateName(state); }

bool WindowMigrator::isMouseFarOutside(float x, float y, float left, float top, float width, float height) {
    // The margin applies on all four sides and the tests are strict, so a pointer exactly at the
    // margin is still near.
    return x < left - kTearOffDistance || y < top - kTearOffDistance || x > left + width + kTearOffDistance ||
           y > top + height + kTearOffDistance;
}

void WindowMigrator::resizeFactors(const float oldSize[2], const float newSize[2], float oldScale, float newScale,
                                   float factors[2]) {
    // The scale ratio turns the size ratio into UI units: from 800 to 1200 pixels with the scale
    // going from 1 to 2 gives 1.5 * 0.5 = 0.75. Sizes or scales that are not positive count as a
    // ratio of 1.
    const float s = oldScale > 0.0f && newScale > 0.0f ? oldScale / newScale : 1.0f;
    for (int i = 0; i < 2; ++i) {
        factors[i] = oldSize[i] > 0.0f ? newSize[i] / oldSize[i] * s : 1.0f;
    }
}

void WindowMigrator::init(Context* context) {
    context_ = context;
    // A second init keeps the pool and the windows that are live in it.
    if (!pool_) {
        pool_ = std::make_unique<GrowingPool<TemporaryWindow>>(
            kInitialPoolSize, [this] { return std::make_unique<TemporaryWindow>(this, context_); },
            [this](TemporaryWindow* window) {
                window->open();
                // live_ mirrors the windows taken from the pool: this callback adds on acquire,
                // and the next one removes on release.
                live_.push_back(window);
            },
            [this](TemporaryWindow* window) {
                window->close();
                std::erase(live_, window);
            });
    }
    // Position and size are placeholders; tearOff overwrites them before it takes a window from
    // the pool.
    temporaryDescriptor_->setTitle("Velmora (Temporary Window)")
        .setAllowHighDpi(true)
        .setResizable(true)
        .setBorderless(true)
        .setHidden(false)
        .setX(0)
        .setY(0)
        .setWidth(100)
        .setHeight(100);
    WindowManager* manager = context_ ? context_->getWindowManager() : nullptr;
    // Connecting twice would follow the drag twice per frame. If there is no manager yet, the flag
    // stays false and a later init can connect.
    if (manager && !frame_->followConnected) {
        frame_->followConnected = true;
        manager->beginSignal().connect(Runnable::create([this] { followNativeDrag(); }));
    }
}

size_t WindowMigrator::poolCapacity() const { return pool_ ? pool_->capacity() : 0; }

int WindowMigrator::migrationState() const { return frame_->machine.state(); }

bool WindowMigrator::isHostScreen(const UI::ScreenUI* screen) const {
    return screen && std::find(hosts_.begin(), hosts_.end(), screen) != hosts_.end();
}

WindowMigrator::TemporaryWindow* WindowMigrator::temporaryWindowOf(const UI::ScreenUI* screen) const {
    for (TemporaryWindow* window : live_) {
        // The null test matters because a temporary window may have no screen, and null would then
        // match it.
        if (screen && window->screen() == screen) {
            return window;
        }
    }
    return nullptr;
}

WindowMigrator::Descriptor* WindowMigrator::registerWindow(RenderCallback render, const std::string& label,
                                                           DockTargetCallback dockTarget,
                                                           OpenStateCallback openState) {
    auto window = std::make_unique<Descriptor>();
    window->setLabel(label.data(), label.size());
    window->setRenderCallback(std::move(render), 0);
    window->dockTarget = std::move(dockTarget);
    window->openState = std::move(openState);
    window->hostScreen = GlobalContext::Instance()->uiScreen;
    windows_.push_back(std::move(window));
    // The pointer stays valid while the vector grows, since the vector holds owning pointers;
    // reset ends its life.
    return windows_.back().get();
}

void WindowMigrator::addHostScreen(UI::ScreenUI* screen) {
    if (screen && std::find(hosts_.begin(), hosts_.end(), screen) == hosts_.end()) {
        hosts_.push_back(screen);
    }
}

void WindowMigrator::removeHostScreen(UI::ScreenUI* screen) { std::erase(hosts_, screen); }

// The lock lets other threads post; the task itself runs in the next runTasks.
void WindowMigrator::post(std::function<void()> task) {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
}

void WindowMigrator::runTasks() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(tasksMutex_);
        // Swapping the list out lets tasks run without the lock, so a task may post another one;
        // that one waits for the next run.
        due.swap(tasks_);
    }
    for (auto& task : due) {
        task();
    }
}

WindowMigrator::Descriptor* WindowMigrator::find(const std::string& windowId) const {
    // A size of 0 makes the hash read up to the terminator. The prefix gives the same id as a
    // label of the form "Name###key".
    const uint32_t id = ImHashStr(("###" + windowId).c_str(), 0, 0);
    for (const auto& window : windows_) {
        if (window->id == id) {
            return window.get();
        }
    }
    return nullptr;
}

void WindowMigrator::reset() {
    windows_.clear();
    hosts_.clear();
    refreshed_ = false;
    // The release callback erases the window from live_, which is what ends this loop.
    while (!live_.empty()) {
        pool_->release(live_.back());
    }
    // The signal connection outlives the reset, so its flag must too, or the next init would
    // connect a second time.
    const bool connected = frame_->followConnected;
    *frame_ = Frame();
    frame_->followConnected = connected;
    std::lock_guard lock(tasksMutex_);
    tasks_.clear();
}

// Hands the pending requests to ImGui and the dock layer as "next window" settings, so it must run
// right before the window's render callback.
void WindowMigrator::applyRequests(Descriptor& window) {
    if (window.sizeKind == 0 && window.positionKind == 0 && !window.focus && window.dockId == Descriptor::kNoDock) {
        return;
    }
    // The dock layer belongs to the main window's UI context; in temporary windows every window floats.
    DockLayout* layout = drawingTemporary_ ? nullptr : GlobalContext::Instance()->dockLayout.get();
    const ImGuiWindow* shown = ImGui::FindWindowByID(window.id);
    // A window just dropped as floating counts as undocked although the layout may still list it;
    // otherwise its size would be ignored.
    const bool docked = layout && layout->windowDock(window.id) != 0 && !window.floating;
    if (!docked) {
        if (window.sizeKind == 1) {
            ImGui::SetNextWindowSize(ImVec2(window.size[0], window.size[1]));
        } else if (window.sizeKind == 2 && shown) {
            // ImGui truncates sizes to whole pixels; the extra hundredth keeps a product such as
            // 299.999 from becoming 299.
            ImGui::SetNextWindowSize(
                ImVec2(shown->Size.x * window.size[0] + 0.01f, shown->Size.y * window.size[1] + 0.01f));
        }
    }
    // Factors do not move a docked window, while an absolute or mouse-relative position pulls it
    // out of its dock.
    if (window.positionKind != 0 && (!docked || window.positionKind != 2)) {
        ImVec2 at(window.position[0], window.position[1]);
        if (window.positionKind == 2) {
            at = shown ? ImVec2(shown->Pos.x * at.x + 0.01f, shown->Pos.y * at.y + 0.01f) : ImVec2(0, 0);
        } else if (window.positionKind == 3) {
            at = ImVec2(ImGui::GetIO().MousePos.x + at.x, ImGui::GetIO().MousePos.y + at.y);
        }
        // Factors need a shown window to act on; without one the position request is dropped.
        if (window.positionKind != 2 || shown) {
            ImGui::SetNextWindowPos(at);
            // A placed window leaves its dock space.
            if (layout) {
                layout->setNextWindowDock(0, false);
            }
        }
    }
    if (window.focus) {
        ImGui::SetNextWindowFocus();
    }
    // Comes after the position so that an explicit dock replaces the 0 set there.
    if (window.dockId != Descriptor::kNoDock && layout) {
        layout->setNextWindowDock(window.dockId, false);
    }
    // Requests last for one drawing, including those that could not be applied.
    window.sizeKind = 0;
    window.positionKind = 0;
    window.focus = false;
    window.dockId = Descriptor::kNoDock;
    window.floating = false;
}

void WindowMigrator::refresh() {
    // Runs once until reset. A window registered later has its dock target asked when it is opened
    // from the menu.
    if (!refreshed_) {
        refreshed_ = true;
        for (const auto& window : windows_) {
            if (window->dockTarget) {
                if (auto dock = window->dockTarget()) {
                    window->setDockId(*dock);
                }
            }
        }
    }
    const uint64_t frame = context_ ? context_->frameCount : 0;
    // render runs once per screen, so the frame number limits the scan to one per frame.
    if (context_ && frame != frame_->lastFrame) {
        frame_->lastFrame = frame;
        collectClosedTemporaryWindows();
    }
}

void WindowMigrator::collectClosedTemporaryWindows() {
    // Collected first because release erases from live_, which would break the loop over it.
    std::vector<TemporaryWindow*> closed;
    for (TemporaryWindow* window : live_) {
        Tulm::Window* engine = window->engineWindow();
        // The one being dragged is not yet shown by the time the frame runs.
        if (window != frame_->dragged && (!engine || engine->isHidden())) {
            closed.push_back(window);
        }
    }
    for (TemporaryWindow* window : closed) {
        for (const auto& descriptor : windows_) {
            if (window->screen() && descriptor->hostScreen == window->screen()) {
                Logger::debug("IntegrationUI::WindowMigrator::collectClosedTemporaryWindows() -> closed : {}",
                              descriptor->label);
                // Cleared before the release, so that no descriptor points at the screen of a
                // window back in the pool.
                descriptor->hostScreen = nullptr;
                if (descriptor->openState) {
                    bool open = false;
                    // Tells the owner that its window was closed, so that its own flag agrees with
                    // the missing host.
                    descriptor->openState(&open);
                }
            }
        }
        pool_->release(window);
    }
}

// Runs once for each screen. Tasks and refresh come first because they can change which windows
// the screen hosts.
void WindowMigrator::render(UI::ScreenUI* screen) {
    runTasks();
    refresh();
    std::vector<Descriptor*> drawn;
    for (const auto& window : windows_) {
        if (window->hostScreen && window->hostScreen == screen) {
            drawn.push_back(window.get());
        }
    }
    TemporaryWindow* temporary = temporaryWindowOf(screen);
    if (drawn.empty()) {
        if (temporary) {
            // Released between frames, since this screen is being drawn right now. The check is
            // repeated then, in case a window has moved in.
            postBetweenFrames([this, screen] { releaseTemporaryWindow(screen); });
        }
        return;
    }
    if (temporary) {
        // One window: the OS window does the resizing and the window moves by its title bar only.
        ImGuiIO& io = ImGui::GetIO();
        const bool several = drawn.size() > 1;
        io.ConfigWindowsResizeFromEdges = several;
        io.ConfigWindowsMoveFromTitleBarOnly = !several;
        // ImGui resizes from edges only when the backend reports mouse cursors, so the flag
        // follows the setting.
        if (several) {
            io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
        } else {
            io.BackendFlags &= ~ImGuiBackendFlags_HasMouseCursors;
        }
    }
    Frame& f = *frame_;
    const uint32_t movingId = movingWindowId();
    const bool movingHere = movingId != 0 && std::any_of(drawn.begin(), drawn.end(), [movingId](const Descriptor* d) {
        return d->id == movingId;
    });
    // Once a native drag runs, the grab point and size from before the tear-off must stay.
    if (movingHere && !f.nativeDrag) {
        if (const ImGuiWindow* moving = ImGui::FindWindowByID(movingId)) {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            // Kept inside the window, so that the pointer holds the torn-off window (a tab lies above it).
            f.data.offset[0] = std::clamp(moving->Pos.x - mouse.x, 1.0f - moving->Size.x, -1.0f);
            // A window at y 300 with the pointer at 350 gives -50. A pointer on a tab 10 pixels
            // above the window would give +10, which becomes -1.
            f.data.offset[1] = std::clamp(moving->Pos.y - mouse.y, 1.0f - moving->Size.y, -1.0f);
            f.data.size[0] = moving->Size.x;
            f.data.size[1] = moving->Size.y;
        }
    }
    // applyRequests reads this flag and leaves the dock layer alone while it is set.
    drawingTemporary_ = temporary != nullptr;
    for (Descriptor* window : drawn) {
        applyRequests(*window);
        // A sole window fills its OS window. This comes after applyRequests so that it overrides a
        // requested place or size.
        if (temporary && drawn.size() == 1) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        }
        if (window->renderCallback) {
            window->renderCallback(screen, window->userValue);
        }
        // A window that did not open this frame (the street viewer without a shot) leaves its placement requests
        // behind: they must not move the next window that opens, such as a docked one out of its dock.
        ImGui::GetCurrentContext()->NextWindowData.ClearFlags();
        if (DockLayout* layout = GlobalContext::Instance()->dockLayout.get()) {
            layout->dropNextWindowDock();
        }
    }
    drawingTemporary_ = false;
    migrate(screen, drawn);
}

// Gathers the state of the drag, runs the machine for one round and acts on the steps it returns.
// Posted steps carry their data by value because the frame state can change before they run.
void WindowMigrator::migrate(UI::ScreenUI* screen, const std::vector<Descriptor*>& listed) {
    Frame& f = *frame_;
    const int state = f.machine.state();
    const uint32_t moving = movingWindowId();
    Descriptor* movingListed = nullptr;
    for (Descriptor* window : listed) {
        if (moving != 0 && window->id == moving) {
            movingListed = window;
        }
    }
    // Moving windows belong to the UI context that draws them; a native drag is followed from any.
    const bool local = state == MigrationMachine::None || state == MigrationMachine::Moving ||
                       state == MigrationMachine::InIn0 || state == MigrationMachine::InOut0;
    if (state == MigrationMachine::None && !movingListed) {
        return;
    }
    // Another screen has no such moving window and would take the drag for ended, so these states
    // are handled by the host's screen alone.
    if (local && state != MigrationMachine::None && (!f.current || f.current->hostScreen != screen)) {
        return;
    }
    Descriptor* current = state == MigrationMachine::None ? movingListed : f.current;

    WindowManager* manager = context_ ? context_->getWindowManager() : nullptr;
    int mouseX = 0, mouseY = 0;
    bool buttonDown = ImGui::GetIO().MouseDown[0];
    if (manager) {
        manager->globalMouseState(mouseX, mouseY);
        if (Tulm::Window* any = manager->getWindow(0)) {
            // The global button state still shows a release when the pointer is outside the
            // window, where the UI's own state may miss it.
            buttonDown = (any->globalMouseButtons() & 0x1) != 0;
        }
    }
    Tulm::Window* sourceWindow = manager ? windowOf(screen) : nullptr;

    MigrationMachine::Input in;
    in.movingListed = movingListed != nullptr;
    in.buttonUp = !buttonDown;
    // In a native drag the button alone decides. Otherwise the drag also ends when the UI library
    // moves nothing or a different window.
    in.dragEnded = f.nativeDrag ? !buttonDown : (moving == 0 || !current || current->id != moving || !buttonDown);
    TemporaryWindow* temporary = temporaryWindowOf(screen);
    in.soleWindowOfTemporary = temporary && listed.size() == 1 && listed.front() == current;
    UI::ScreenUI* hostUnderMouse = nullptr;
    if (sourceWindow) {
        int wx = 0, wy = 0, ww = 0, wh = 0;
        sourceWindow->getPosition(wx, wy);
        sourceWindow->getSize(ww, wh);
        in.farOutside = isMouseFarOutside(float(mouseX), float(mouseY), float(wx), float(wy), float(ww), float(wh));
        // The source window is excluded, so an overlapping window behind it can still be found as
        // a new host.
        if (Tulm::Window* under = windowAt(manager, mouseX, mouseY, sourceWindow)) {
            hostUnderMouse = hostShownIn(under, screen);
        }
    }
    in.overHost = hostUnderMouse != nullptr;
    UI::ScreenUI* dropTarget = nullptr;
    if (state == MigrationMachine::OutOut0) {
        in.dropTarget = findDropTarget(&dropTarget);
    }

    const uint32_t steps = f.machine.run(in);
    if (f.machine.state() != state) {
        Logger::debug("IntegrationUI::WindowMigrator::migrate() -> state : {}, window : {}",
                      stateName(f.machine.state()), current ? current->label : std::string());
    }
    // Runs before the steps that read f.current, so that a window starting to move in this round
    // is already known to them.
    if (steps & MigrationMachine::StartMoving) {
        f.current = movingListed;
        f.nativeDrag = false;
    }
    // Clearing current also turns off the move and tear-off steps below, which need a window.
    if (steps & MigrationMachine::EndMoving) {
        f.current = nullptr;
        f.nativeDrag = false;
    }
    Descriptor* window = f.current;
    const MigrationData data = f.data;
    if ((steps & MigrationMachine::MoveToHost) && window && hostUnderMouse) {
        postBetweenFrames([this, window, screen, hostUnderMouse, data] {
            moveToHost(window, screen, hostUnderMouse, data);
        });
        // The posted step holds the window itself, so the frame stops following it at once.
        f.current = nullptr;
    }
    if ((steps & MigrationMachine::TearOff) && window) {
        // In its own OS window the content starts at the corner. The size is cut to whole pixels:
        // 300.7 becomes 300.
        window->requestPosition(1, 0.0f, 0.0f);
        window->requestSize(1, std::trunc(data.size[0]), std::trunc(data.size[1]));
        window->requestFocus();
        postBetweenFrames([this, window, screen, data] { tearOff(window, screen, data); });
    }
    if (steps & MigrationMachine::DropFinished) {
        f.nativeDrag = false;
        f.drag.stop();
        TemporaryWindow* dragged = f.dragged;
        // Emptied before the step is posted. The drop-on-host branch below then finds no dragged
        // window, so one drop cannot be handled twice.
        f.dragged = nullptr;
        f.current = nullptr;
        if (dragged) {
            postBetweenFrames([this, dragged] { dropFinished(dragged); });
        }
    }
    if ((steps & MigrationMachine::DropOnHost) && window && f.dragged && dropTarget) {
        TemporaryWindow* dragged = f.dragged;
        f.dragged = nullptr;
        f.nativeDrag = false;
        f.drag.stop();
        f.current = nullptr;
        // Read before the step is posted, because f.dragged no longer leads to this screen
        // afterwards.
        UI::ScreenUI* source = dragged->screen();
        postBetweenFrames([this, window, source, dropTarget, data] { moveToHost(window, source, dropTarget, data); });
    }
}

bool WindowMigrator::findDropTarget(UI::ScreenUI** target) const {
    WindowManager* manager = context_ ? context_->getWindowManager() : nullptr;
    if (!manager) {
        return false;
    }
    int x = 0, y = 0;
    manager->globalMouseState(x, y);
    // The dragged window lies under the pointer and would otherwise hide the host beneath it.
    const Tulm::Window* dragged = frame_->dragged ? frame_->dragged->engineWindow() : nullptr;
    Tulm::Window* under = windowAt(manager, x, y, dragged);
    if (!under) {
        return false;
    }
    *target = hostShownIn(under, nullptr);
    return *target != nullptr;
}

UI::ScreenUI* WindowMigrator::hostShownIn(const Tulm::Window* window, const UI::ScreenUI* except) const {
    // Only listed hosts qualify, and a torn-off window joins the list when its drop finishes.
    for (UI::ScreenUI* host : hosts_) {
        if (host != except && windowOf(host) == window) {
            return host;
        }
    }
    return nullptr;
}

void WindowMigrator::postBetweenFrames(std::function<void()> step, bool atBegin) {
    WindowManager* manager = context_ ? context_->getWindowManager() : nullptr;
    if (!manager) {
        // Without a window manager (tests) nothing waits for a frame to end.
        step();
        return;
    }
    Signal& signal = atBegin ? manager->beginSignal() : manager->endSignal();
    // ONCE drops the connection after one run; otherwise the step would repeat with each signal.
    signal.connect(Runnable::create(std::move(step), Runnable::ONCE));
}

void WindowMigrator::moveToHost(Descriptor* window, UI::ScreenUI* source, UI::ScreenUI* target,
                                MigrationData data) {
    // The order matters: releaseTemporaryWindow refuses while a window still names the source as
    // its host, and the input reset needs the source screen before it is released.
    window->hostScreen = target;
    resetWindowInput(source);
    placeWindow(window, target, data);
    releaseTemporaryWindow(source);
    NativeWindowDrag::refocusPointer(windowOf(target));
}

void WindowMigrator::placeWindow(Descriptor* window, UI::ScreenUI* target, const MigrationData& data) {
    WindowManager* manager = context_ ? context_->getWindowManager() : nullptr;
    Tulm::Window* engine = windowOf(target);
    float x = 0.0f, y = 0.0f;
    if (manager && engine) {
        int mouseX = 0, mouseY = 0, wx = 0, wy = 0;
        manager->globalMouseState(mouseX, mouseY);
        engine->getPosition(wx, wy);
        // Turns OS units into UI units: a pointer at 1000 over a window at 200 with scale 2 gives
        // x = 400.
        const float k = target->pixelScale > 0.0f ? target->pixelScale : 1.0f;
        x = float(mouseX - wx) / k;
        y = float(mouseY - wy) / k;
        engine->raise();
    }
    // A drop is the user's placement: it overrides what was pending.
    window->sizeKind = 0;
    window->positionKind = 0;
    window->dockId = Descriptor::kNoDock;
    GlobalContext* global = GlobalContext::Instance();
    if (target == global->uiScreen && global->dockLayout) {
        // Only the main screen has dock spaces; 0 means the drop hit none and the window floats.
        const uint32_t space = global->dockLayout->dockSpaceAt(x, y);
        if (space != 0) {
            window->dockId = space;
            window->focus = true;
            Logger::debug("IntegrationUI::WindowMigrator::placeWindow() -> window : {}, dock : {}", window->label,
                          space);
            return;
        }
    }
    window->positionKind = 1;
    // The offset is negative, so x 400 with -50 puts the window at 350 and the pointer keeps its
    // grip.
    window->position[0] = x + data.offset[0];
    window->position[1] = y + data.offset[1];
    window->sizeKind = 1;
    window->size[0] = data.size[0];
    window->size[1] = data.size[1];
    window->focus = true;
    // Makes applyRequests treat the window as undocked, so that the dropped size takes effect.
    window->floating = true;
    Logger::debug("IntegrationUI::WindowMigrator::placeWindow() -> window : {}, position : ({}, {})", window->label,
                  window->position[0], window->position[1]);
}

void WindowMigrator::tearOff(Descriptor* window, UI::ScreenUI* source, MigrationData data) {
    WindowManager* manager = context_ ? context_->getWindowManager() : nullptr;
    int mouseX = 0, mouseY = 0;
    if (manager) {
        manager->globalMouseState(mouseX, mouseY);
    }
    const float scale = scale_ > 0.0f ? scale_ : 1.0f;
    // With an offset of -100, a scale of 2 and the pointer at 800, the window opens at 750. This
    // must be set before the pool opens a window.
    temporaryDescriptor_->setX(int16_t(data.offset[0] / scale + float(mouseX)))
        .setY(int16_t(data.offset[1] / scale + float(mouseY)))
        .setWidth(int16_t(std::max(1.0f, data.size[0] / scale)))
        .setHeight(int16_t(std::max(1.0f, data.size[1] / scale)));
    // Emptied first, since a temporary source is released only when no window names it as host.
    window->hostScreen = nullptr;
    releaseTemporaryWindow(source);
    TemporaryWindow* temporary = pool_ ? pool_->acquire() : nullptr;
    if (!temporary || !temporary->screen()) {
        Logger::warn("IntegrationUI::WindowMigrator::tearOff() -> no temporary window : {}", window->label);
        if (temporary) {
            pool_->release(temporary);
        }
        // The window stays where it was rather than vanish.
        window->hostScreen = isHostScreen(source) ? source : GlobalContext::Instance()->uiScreen;
        frame_->machine.reset();
        frame_->current = nullptr;
        return;
    }
    // Set before the drag starts, because collectClosedTemporaryWindows spares just this window
    // while it is still hidden.
    frame_->dragged = temporary;
    temporary->hosted = window;
    window->hostScreen = temporary->screen();
    resetWindowInput(source);
    nativeDragStart(data);
}

void WindowMigrator::nativeDragStart(const MigrationData& data) {
    frame_->nativeDrag = true;
    const float scale = scale_ > 0.0f ? scale_ : 1.0f;
    // Turns the negative offset into the grab point inside the window: -100 at scale 2 becomes 50.
    const int grabX = int(-data.offset[0] / scale);
    const int grabY = int(-data.offset[1] / scale);
    postBetweenFrames(
        [this, grabX, grabY] {
            // Read again when the step runs, since the drag may have ended in between.
            TemporaryWindow* dragged = frame_->dragged;
            Tulm::Window* window = dragged ? dragged->engineWindow() : nullptr;
            if (!window || !frame_->drag.start(window, grabX, grabY)) {
                Logger::warn("IntegrationUI::WindowMigrator::nativeDragStart() -> not started : {}",
                             window != nullptr);
            }
        },
        true);
}

void WindowMigrator::followNativeDrag() {
    TemporaryWindow* dragged = frame_->dragged;
    // Connected to the manager's begin signal, so this runs outside a drag too and does nothing
    // then.
    if (frame_->drag.isActive() && dragged) {
        frame_->drag.follow(dragged->engineWindow());
    }
}

void WindowMigrator::dropFinished(TemporaryWindow* temporary) {
    finishNativeDrag(temporary);
    // The window may have gone back to the pool before this step ran; only a live one may become a
    // host.
    if (temporary->screen() && std::find(live_.begin(), live_.end(), temporary) != live_.end()) {
        addHostScreen(temporary->screen());
    }
}

void WindowMigrator::finishNativeDrag(TemporaryWindow* temporary) {
    Tulm::Window* window = temporary ? temporary->engineWindow() : nullptr;
    if (!window) {
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (WindowManager* manager = window->manager()) {
        manager->decorationSizes(top, left, bottom, right);
    }
    // Read before the border returns, since the decoration can shift the reported position.
    int x = 0, y = 0;
    window->getPosition(x, y);
    window->setBorderless(false);
    window->setResizable(true);
    window->applyPendingChanges();
    // X keeps the client size as it is and puts the frame where the window was: moving the frame up and left by
    // the decoration leaves the content where it was dropped.
    window->setX(x - left);
    // With a title bar 30 pixels high, a window dropped at y 300 is placed at 270, so the content
    // starts at 300 again.
    window->setY(y - top);
    window->applyPendingChanges();
}

void WindowMigrator::resetWindowInput(UI::ScreenUI* screen) {
    if (!screen) {
        return;
    }
    if (Tulm::Window* window = windowOf(screen)) {
        if (InputManager* input = window->inputManager()) {
            input->push(InputRecord::makeClearMask(InputBits::kLeftButton | InputBits::kRightButton));
            // The pushed record covers the input queue; this clears the current state at once,
            // without waiting for the queue.
            input->getState().mask &= uint16_t(~(InputBits::kLeftButton | InputBits::kRightButton));
        }
    }
    // The caller may be working in another UI context, which has to be current again at the end.
    ImGuiContext* saved = ImGui::GetCurrentContext();
    ImGuiContext* ui = screen->makeCurrent();
    if (ui) {
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = false;
        io.MouseDown[1] = false;
        ImGuiContext& g = *ui;
        // The release of the button may reach another window, so the old context would go on
        // moving this one.
        g.MovingWindow = nullptr;
        g.ActiveId = 0;
        g.ActiveIdWindow = nullptr;
        if (g.DragDropActive) {
            ImGui::ClearDragDrop();
        }
    }
    ImGui::SetCurrentContext(saved);
}

// Returns true only when a window went back to the pool; a screen that is not temporary or still
// hosts a window is left alone.
bool WindowMigrator::releaseTemporaryWindow(UI::ScreenUI* screen) {
    TemporaryWindow* temporary = temporaryWindowOf(screen);
    if (!temporary) {
        return false;
    }
    for (const auto& window : windows_) {
        if (window->hostScreen == screen) {
            return false;
        }
    }
    // Otherwise the next drag step would act on a window that is back in the pool.
    if (frame_->dragged == temporary) {
        frame_->dragged = nullptr;
    }
    pool_->release(temporary);
    return true;
}
void WindowMigrator::renderMenuItems() {
    int index = 0;
    for (const auto& owned : windows_) {
        Descriptor* window = owned.get();
        // The label serves as the menu text when no display name was given.
        const std::string& shown = window->name.empty() ? window->label : window->name;
        char* label = ScratchText::next();
        // The part after "###" fixes the id, so a changed translation keeps the entry's identity.
        std::snprintf(label, ScratchText::Capacity, "%s###menu.windows.migrator", TranslatedText(shown.c_str()));
        bool open = window->isOpen();
        // Every entry carries the same key; the index scope keeps their ids apart.
        ImGui::PushID(index++);
        const bool toggled = ImGui::MenuItem(label, nullptr, &open);
        ImGui::PopID();
        if (!toggled) {
            continue;
        }
        if (window->openState) {
            // The owner hears of the change at once, while the host changes in a posted task,
            // outside this loop.
            window->openState(&open);
        }
        // The raw pointer is good until reset, which also clears the waiting tasks.
        post([window, open] {
            GlobalContext* global = GlobalContext::Instance();
            if (!open) {
                window->hostScreen = nullptr;
                return;
            }
            std::optional<uint32_t> dock;
            if (window->dockTarget) {
                dock = window->dockTarget();
            }
            if (dock) {
                window->setDockId(*dock);
            } else {
                // Without a dock target the window opens at the left edge just below the menu bar,
                // at a whole pixel.
                window->requestPosition(1, 0.0f, static_cast<float>(static_cast<int>(global->menuBarHeight)));
            }
            // A window opened from the menu goes to the main screen, wherever it was before.
            window->hostScreen = global->uiScreen;
            Logger::debug("IntegrationUI::WindowMigrator::renderMenuItems() -> open : {}, dock : {}", window->label,
                          dock ? *dock : 0u);
        });
    }
}

} // namespace Tulm::Studio::IntegrationUI
