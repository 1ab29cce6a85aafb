// Window layer logic that needs no X display: descriptors, position codes, phase names, and a manager on
// Filament's no-op back end without an SDL video subsystem.
#include "Tulm/Window/WindowManager.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Window/RenderContextScope.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/detail/Window_impl.h"
#include "WindowTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>

using Tulm::RenderContext;
using Tulm::WindowDescriptor;
using Tulm::WindowManager;

namespace {

// The context is a function-local static, built on the first call and shared by the tests that ask
// for it. Whatever a test sets on its manager, such as the quit flag, the phase or the create
// lock, must be put back before the test ends, or the next test starts from it.
Tulm::Context* noopContext() {
    static Tulm::Context* context = windowtest::newWindowContext(4);
    return context;
}

// Deletes the shared context after the last test, while the program is still in main, instead of
// leaving it to static destruction. If a test filter ran nothing that needed the context, this
// call first builds it and then deletes it.
class NoopContextEnvironment : public ::testing::Environment {
public:
    void TearDown() override { delete noopContext(); }
};
// The registration happens during static initialization, so it is in place before the tests are
// run. GoogleTest takes ownership of the environment object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new NoopContextEnvironment);

} // namespace

TEST(WindowDescriptor, DefaultsChainingAndProcessDefault) {
    WindowDescriptor d;
    EXPECT_EQ(d.title(), "");
    EXPECT_EQ(d.display(), -1);
    EXPECT_EQ(d.flags(), 0u);
    d.setTitle("t").setX(-1).setY(-2).setWidth(640).setHeight(480).setResizable(true).setHidden(true);
    EXPECT_EQ(d.flags(), WindowDescriptor::RESIZABLE | WindowDescriptor::HIDDEN);
    // Each setter touches its own bit. Clearing HIDDEN leaves RESIZABLE (0x20) standing, and high
    // DPI adds 0x2000, which gives 0x2020.
    d.setHidden(false).setAllowHighDpi(true);
    EXPECT_EQ(d.flags(), 0x2020u);
    EXPECT_EQ(d.x(), -1);
    EXPECT_EQ(d.y(), -2);

    // The default descriptor is shared by the whole process. The copy taken here is put back at
    // the end, since a later window or test would otherwise start from the title "t" and 640x480.
    const WindowDescriptor saved = WindowDescriptor::getDefault();
    WindowDescriptor::setDefault(d);
    WindowDescriptor loaded;
    WindowDescriptor::loadDefault(loaded);
    EXPECT_EQ(loaded.title(), "t");
    EXPECT_EQ(loaded.width(), 640);
    EXPECT_EQ(loaded.flags(), 0x2020u);
    WindowDescriptor::setDefault(saved);
    EXPECT_EQ(WindowDescriptor::getDefault().title(), "");
}

// A coordinate of zero or more is an offset from the display's origin, while -1 and -2 ask for a
// centred and an undefined position. Those two become SDL's codes, with the display's index in the
// low 16 bits.
TEST(Window_impl, PositionCodes) {
    struct Case {
        int coordinate, display, origin, expected;
    };
    // For example, 100 on a display that starts at 1920 gives 2020. For -1 on display 1 the origin
    // of 1920 plays no part: the result is 0x2FFF0000 with 1 in its low bits.
    const Case cases[] = {
        {100, -1, 0, 100},
        {100, 1, 1920, 2020},
        {-1, 1, 1920, int(0x2FFF0001u)},
        {-2, 2, 0, int(0x1FFF0002u)},
        // Without a display, "centred" and "undefined" still reach SDL as codes, not as the coordinate -1.
        {-1, -1, 0, int(0x2FFF0000u)},
        {-2, -1, 0, int(0x1FFF0000u)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tulm::Window_impl::positionCode(c.coordinate, c.display, c.origin), c.expected)
            << c.coordinate << " on display " << c.display;
    }
}

TEST(RenderContext, PhaseNames) {
    // The index in this list is the numeric value of the phase, so a phase added or moved in the
    // enumeration must be added or moved here too.
    const char* names[] = {"NONE",     "BEGIN",       "PRE_INPUT", "PRE_LAYOUT",  "WAIT_CHECK", "LAYOUT",
                           "RESOURCE", "SCENE_GRAPH", "INPUT",     "TWEEN",       "EVENT",      "POST_INPUT",
                           "PREPARE",  "PRE_RENDER",  "RENDER",    "POST_RENDER", "END"};
    for (int i = 0; i <= 16; ++i) {
        EXPECT_STREQ(WindowManager::phaseName(uint8_t(i)), names[i]);
    }
    // 17 is the first value past END and 255 the largest a uint8_t holds. Both fall back to
    // "NONE", so an unknown phase never reads beyond the name table.
    EXPECT_STREQ(WindowManager::phaseName(17), "NONE");
    EXPECT_STREQ(WindowManager::phaseName(255), "NONE");
}

// Lookups that give a pointer answer null, those that give an id or an index answer -1, and
// operations on a window answer false. This holds only while the other tests leave no window or
// node in the shared manager.
TEST(WindowManager, EmptyManagerAnswersNullAndMinusOne) {
    WindowManager* m = noopContext()->getWindowManager();
    EXPECT_EQ(m->windowCount(), 0u);
    EXPECT_EQ(m->currentWindowId(), -1);
    EXPECT_EQ(m->getWindow(0), nullptr);
    // -1 is what the manager itself returns for "no window", so a caller may pass it straight back
    // as an index and must get null.
    EXPECT_EQ(m->getWindow(-1), nullptr);
    EXPECT_EQ(m->findWindow(0), nullptr);
    EXPECT_EQ(m->indexOfWindow(0), -1);
    EXPECT_EQ(m->indexOfCurrentWindow(), -1);
    EXPECT_EQ(m->windowIdAt(0), -1);
    EXPECT_EQ(m->windowIdFromSdlId(1), -1);
    EXPECT_EQ(m->sdlIdFromWindowId(0), -1);
    EXPECT_FALSE(m->makeCurrent(0));
    EXPECT_FALSE(m->makeCurrentByIndex(-1));
    EXPECT_FALSE(m->destroyWindow(0));
    EXPECT_EQ(m->releaseWindow(0), nullptr);
    EXPECT_EQ(m->findWindowNode(0), nullptr);
    EXPECT_EQ(m->getWindowNode(0), nullptr);
    EXPECT_FALSE(m->destroyWindowNode(0));
    EXPECT_EQ(m->focusedWindow(), nullptr);
    EXPECT_EQ(m->focusedInputNode(), nullptr);
    EXPECT_EQ(noopContext()->getSwapChain(), nullptr);
    EXPECT_EQ(noopContext()->getInputManager(), nullptr);
    // The four sizes start at 1, so a call that returned without writing them would leave a sum of
    // 4 instead of 0.
    int t = 1, l = 1, b = 1, r = 1;
    m->decorationSizes(t, l, b, r);
    EXPECT_EQ(t + l + b + r, 0);
}

// Every way of making a window reports failure by its return value, -1 for an id and null for a
// pointer, and leaves neither a window nor an entry in the focus order behind.
TEST(WindowManager, CreationFailuresUseNoId) {
    WindowManager* m = noopContext()->getWindowManager();
    windowtest::LogCapture log;
    // Without a video subsystem SDL makes no window; a null native window is refused before SDL is asked.
    EXPECT_EQ(m->createWindow(nullptr), -1);
    EXPECT_TRUE(log.sink->contains("Window_impl failed to create SDL_Window. SDL Error Message: "));
    EXPECT_EQ(m->adoptWindow(nullptr), -1);
    EXPECT_TRUE(log.sink->contains("nullptr was passed as nativeWindow"));
    EXPECT_EQ(m->newWindowFromNative(nullptr), nullptr);
    // While the lock is set, creation is refused with the same -1. It is released again because
    // the manager is shared with the other tests.
    m->setCreateLocked(true);
    EXPECT_TRUE(m->isCreateLocked());
    EXPECT_EQ(m->createWindow(nullptr), -1);
    m->setCreateLocked(false);
    EXPECT_EQ(m->windowCount(), 0u);
    EXPECT_TRUE(m->focusOrder().empty());
}

// The in-frame mark and the create lock are separate bits of one flags field: both together read
// 0x3, and clearing the first must leave the second set.
TEST(WindowManager, RenderContextFlagsScopeAndDump) {
    WindowManager* m = noopContext()->getWindowManager();
    m->setInFrame(true);
    m->setCreateLocked(true);
    EXPECT_EQ(m->renderContext().flags, 0x3);
    m->setInFrame(false);
    EXPECT_FALSE(m->isInFrame());
    EXPECT_TRUE(m->isCreateLocked());
    m->setCreateLocked(false);
    EXPECT_EQ(m->renderContext().flags, 0);
    {
        // The cast gives the null pointer a type, so that the constructor taking a window is
        // chosen. A scope over no window makes hasWindow() false.
        Tulm::RenderContextScope scope(m, static_cast<Tulm::Window*>(nullptr));
        EXPECT_FALSE(m->hasWindow());
    }
    // The phase is set by hand so that the dump has a name other than "NONE" to print, and is
    // reset at the end for the tests that follow.
    m->renderContext().phase = RenderContext::PREPARE;
    std::ostringstream out;
    m->dump(out);
    EXPECT_NE(out.str().find("Current RenderContext: "), std::string::npos);
    EXPECT_NE(out.str().find("    - Phase : PREPARE\n"), std::string::npos);
    EXPECT_NE(out.str().find("    - Window: "), std::string::npos);
    // With no current window the window line ends in the id -1, directly followed by the line of
    // the window node.
    EXPECT_NE(out.str().find("(-1)\n    - Wnode : "), std::string::npos);
    m->renderContext().phase = RenderContext::NONE;
}

// An event that cannot be routed is dropped, with one debug line or silently, depending on its
// kind. The type numbers in the messages are SDL's own values in decimal: SDL_KEYDOWN is 0x300, so
// 768.
TEST(WindowManager, EventsWithoutAListedWindowAreDropped) {
    WindowManager* m = noopContext()->getWindowManager();
    windowtest::LogCapture log;
    struct Case {
        uint32_t type;
        const char* message; // null: dropped without a line
    };
    const Case cases[] = {
        {SDL_KEYDOWN, "Warning: WindowManager received Event passed to a SDL_Window not managed by WindowManager! "
                      "Event Type is 768 and SDL_WindowId is 7"},
        {SDL_WINDOWEVENT, nullptr},
        {SDL_USEREVENT, "WARNING: PollAndDistributeEvent: Received Events that do not provide Window ID. Event Type "
                        "is 32768 "},
        {SDL_KEYMAPCHANGED, nullptr},
        {SDL_APP_LOWMEMORY, "WARNING: PollAndDistributeEvent: event was passed with id not set. Event type is 258 "},
    };
    for (const Case& c : cases) {
        log.sink->lines.clear();
        SDL_Event event;
        SDL_zero(event);
        event.type = c.type;
        // SDL_Event is a union in which these two fields share their place, so each case carries
        // window id 7, a window the manager does not have.
        event.key.windowID = 7;
        event.window.windowID = 7;
        m->distributeEvent(event);
        if (c.message) {
            // An assertion that ends the test, because the next line reads the first entry and an
            // empty list has none.
            ASSERT_EQ(log.sink->lines.size(), 1u) << c.type;
            EXPECT_EQ(log.sink->lines[0], std::string("[DEBUG] ") + c.message);
        } else {
            EXPECT_TRUE(log.sink->lines.empty()) << c.type;
        }
    }
    // A routed kind with window id 0 counts as "id not set".
    log.sink->lines.clear();
    SDL_Event key;
    SDL_zero(key);
    key.type = SDL_KEYUP;
    m->distributeEvent(key);
    EXPECT_TRUE(log.sink->contains("event was passed with id not set. Event type is 769 "));

    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    // Cleared first, so that the true value afterwards can only come from the quit event.
    m->setQuitRequested(false);
    m->distributeEvent(quit);
    EXPECT_TRUE(m->isQuitRequested());
    m->setQuitRequested(false);
}

// No window has id 5. Focusing it must not enter it in the focus order, and removing an id that is
// not listed must do nothing.
TEST(WindowManager, FocusOperationsIgnoreUnknownIds) {
    WindowManager* m = noopContext()->getWindowManager();
    m->focusWindow(5);
    EXPECT_EQ(m->focusedWindowId(), -1);
    m->unfocus(5);
    m->removeFromFocusOrder(5);
    EXPECT_TRUE(m->focusOrder().empty());
}

// This test needs a context of its own: the shared manager may already have received key events
// from another test, and its clock would then be running.
TEST(WindowManager, OnlyTheUsersOwnInputRestartsTheInputClock) {
    std::unique_ptr<Tulm::Context> context(windowtest::newWindowContext(4));
    WindowManager* m = context->getWindowManager();
    ASSERT_NE(m, nullptr);
    windowtest::LogCapture log;
    struct Case {
        uint32_t type;
        bool input;
    };
    // Events the system sends by itself come first: they must leave the clock unstarted.
    const Case cases[] = {{SDL_WINDOWEVENT, false},  {SDL_KEYMAPCHANGED, false}, {SDL_USEREVENT, false},
                          {SDL_CLIPBOARDUPDATE, false}, {SDL_DROPBEGIN, false}, {SDL_MOUSEMOTION, true},
                          {SDL_MOUSEBUTTONDOWN, true}, {SDL_MOUSEBUTTONUP, true}, {SDL_MOUSEWHEEL, true},
                          {SDL_KEYDOWN, true},       {SDL_KEYUP, true},         {SDL_TEXTEDITING, true},
                          {SDL_TEXTINPUT, true},     {SDL_FINGERDOWN, true},    {SDL_FINGERMOTION, true}};
    // Latches at the first input event. Until then the time since input must be infinite; from
    // then on it must be a small finite number. The order of the table therefore matters, with the
    // events that are not input in front.
    bool seen = false;
    for (const Case& c : cases) {
        SDL_Event event;
        SDL_zero(event);
        event.type = c.type;
        // The window id is 0, so the event reaches no window, yet an input event still starts the
        // clock.
        m->distributeEvent(event);
        seen = seen || c.input;
        if (seen) {
            EXPECT_LT(m->secondsSinceInput(), 1.0) << c.type;
            EXPECT_GE(m->secondsSinceInput(), 0.0) << c.type;
        } else {
            EXPECT_EQ(m->secondsSinceInput(), std::numeric_limits<double>::infinity()) << c.type;
        }
    }
}

TEST(WindowManager, AFrameDelayIsAWholeNumberOfMillisecondsReadWhenTheManagerIsMade) {
    struct Case {
        const char* text;
        uint32_t millis;
    };
    // Digits alone from 0 to 10000 are taken. Anything else gives 0, meaning no delay: 10001 is
    // not cut down to 10000, and neither a leading space nor a trailing unit is skipped. The
    // twenty-digit number must not wrap round into the valid range.
    const Case cases[] = {{nullptr, 0}, {"", 0},      {"700", 700}, {"1", 1},     {"10000", 10000},
                          {"0", 0},     {"10001", 0}, {"-5", 0},    {" 7", 0},    {"7ms", 0},
                          {"0x10", 0},  {"1.5", 0},   {"abc", 0},   {"99999999999999999999", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(WindowManager::frameDelayFrom(c.text), c.millis) << (c.text ? c.text : "(none)");
    }
    setenv("VELMORA_FRAME_DELAY_MS", "250", 1);
    std::unique_ptr<Tulm::Context> slowed(windowtest::newWindowContext(4));
    // Read once: a later change of the variable leaves the manager as it was made.
    setenv("VELMORA_FRAME_DELAY_MS", "900", 1);
    ASSERT_NE(slowed->getWindowManager(), nullptr);
    EXPECT_EQ(slowed->getWindowManager()->frameDelay(), 250u);
    // Removed before the next context is made, so that its manager sees no variable at all and
    // takes a delay of 0.
    unsetenv("VELMORA_FRAME_DELAY_MS");
    std::unique_ptr<Tulm::Context> plain(windowtest::newWindowContext(4));
    EXPECT_EQ(plain->getWindowManager()->frameDelay(), 0u);
}
