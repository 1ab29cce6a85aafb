// The studio's window event handlers on real windows under Xvfb, fed with synthetic SDL events through the window
// manager's routing: quitting on close, drops after the resize notification, keys held back while a composition
// shows, typing and clicks kept in order over slow frames, sub-windows that hide on close, and the default
// handler's close.
#include "studio/core/WindowEventHandlerStudio.h"

#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowEventHandler.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowTestSupport.h"
#include "studio/shell/Subwindow.h"
#include "studio/core/TextInputComposer.h"
#include "studio/shell/WindowEventHandlerSubwindow.h"

#include <imgui_internal.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using StudioHandler = Tulm::Studio::WindowEventHandlerStudio;

namespace {

// The studio window's state as the handler sees it, and what its notifications reported, in order.
struct OwnerState {
    uint32_t flags = 0;
    int32_t displayIndex = -1;
    // Starts at zero so that the first handle() finds a different size and reports it; tests that
    // care only about later calls handle one frame and then clear `calls`.
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t drawableWidth = 0;
    int32_t drawableHeight = 0;
    int32_t cursorIndex = -1;
    std::vector<SDL_Cursor*> cursors;
    std::vector<std::string> calls;

    // The handler works on these members through the returned Owner, and both lambdas capture
    // `this`, so the struct must stay at its address while a window's handler is bound to it.
    StudioHandler::Owner bind() {
        return {flags,
                displayIndex,
                windowWidth,
                windowHeight,
                drawableWidth,
                drawableHeight,
                cursorIndex,
                cursors,
                [this](int w, int h, int dw, int dh) {
                    // Window size first, then drawable size, as in "resize 320x240 320x240".
                    calls.push_back("resize " + std::to_string(w) + "x" + std::to_string(h) + " " +
                                    std::to_string(dw) + "x" + std::to_string(dh));
                },
                [this](const char* path) { calls.emplace_back(path); }};
    }
};

// Events take the real path here: send() stamps the window's id on an event and passes it to the
// window manager, and it then waits on that window until handle() runs the window's handler over
// all that has gathered. One handle() call therefore stands for one frame, however many events
// were sent before it.
class WindowEventHandlerStudio : public windowtest::WindowTest {
protected:
    void TearDown() override {
        Tulm::WindowManager* m = context->getWindowManager();
        // Destroying a window shortens the list, so index 0 names another window each time round
        // and the loop ends when none is left.
        while (m->windowCount() > 0) {
            m->destroyWindow(m->windowIdAt(0));
        }
        // A test that closes the studio window leaves the quit request set, and the composer is a
        // single shared instance; either would carry over into the next test.
        m->setQuitRequested(false);
        Tulm::Studio::TextInputComposer::instance().reset();
    }
    Tulm::Window* open() {
        Tulm::WindowDescriptor d;
        d.setTitle("handler").setWidth(320).setHeight(240);
        Tulm::WindowManager* m = context->getWindowManager();
        return m->findWindow(m->createWindow(&d));
    }
    Tulm::Window* openStudio(OwnerState& owner) {
        Tulm::Window* window = open();
        if (window) {
            // Takes the place of the default handler that a new window comes with. release() gives
            // up the pointer here, so nothing in this function deletes the handler again.
            window->setEventHandler(std::make_unique<StudioHandler>(owner.bind()).release(), true);
        }
        return window;
    }
    // The event is a copy so that the id can be written into it. SDL has a separate structure for
    // each kind of event, and in a drop windowID lies behind the file pointer, so a new kind of
    // event needs its own case: without one its id stays 0, which is no SDL window's id.
    void send(Tulm::Window* window, SDL_Event event) {
        switch (event.type) {
        case SDL_WINDOWEVENT:
            event.window.windowID = window->sdlWindowId();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.key.windowID = window->sdlWindowId();
            break;
        case SDL_TEXTEDITING:
            event.edit.windowID = window->sdlWindowId();
            break;
        case SDL_TEXTINPUT:
            event.text.windowID = window->sdlWindowId();
            break;
        case SDL_DROPFILE:
            event.drop.windowID = window->sdlWindowId();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            event.button.windowID = window->sdlWindowId();
            break;
        default:
            break;
        }
        context->getWindowManager()->distributeEvent(event);
    }
    static SDL_Event windowEvent(uint8_t which) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        return e;
    }
    static SDL_Event drop(const char* path) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        // SDL hands over dropped paths as memory to be released with SDL_free(), so the copy has
        // to come from SDL's allocator and cannot be a plain literal.
        e.drop.file = SDL_strdup(path);
        return e;
    }
    static SDL_Event key(SDL_Scancode scancode) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        // Only the scancode is filled in, because that is the code hasKey() compares with.
        e.key.keysym.scancode = scancode;
        return e;
    }
    static SDL_Event keyUp(SDL_Scancode scancode) {
        SDL_Event e = key(scancode);
        e.type = SDL_KEYUP;
        return e;
    }
    static SDL_Event button(bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event text(const char* utf8, bool committed) {
        SDL_Event e{};
        e.type = committed ? SDL_TEXTINPUT : SDL_TEXTEDITING;
        // The event is zeroed, so copying one byte less than the array holds leaves a terminator;
        // longer text is cut there, even inside a multi-byte character.
        std::strncpy(committed ? e.text.text : e.edit.text, utf8, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
        return e;
    }
    static void handle(Tulm::Window* window) { window->eventHandler()->handle(window); }
    static bool hasKey(Tulm::Window* window, int code) {
        for (const Tulm::KeySlot& slot : window->inputManager()->buildState().keys) {
            if (slot.inUse() && slot.code == code) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

// The four events reach the handler in one frame. The focus change ahead of the close still sets
// its flag, but drops are only delivered at the end of the frame, so the close discards the one
// sent before it as well as the one sent after it.
TEST_F(WindowEventHandlerStudio, CloseAsksToQuitAndDropsTheRestOfTheFrame) {
    OwnerState owner;
    Tulm::Window* window = openStudio(owner);
    ASSERT_NE(window, nullptr);
    handle(window); // the first frame reports the size
    owner.calls.clear();

    send(window, windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    send(window, drop("/tmp/before-close.glb"));
    send(window, windowEvent(SDL_WINDOWEVENT_CLOSE));
    send(window, drop("/tmp/after-close.glb"));
    handle(window);
    EXPECT_TRUE(context->getWindowManager()->isQuitRequested());
    EXPECT_TRUE(owner.flags & StudioHandler::HAS_FOCUS);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(owner.calls.empty()) << owner.calls.front();
    EXPECT_TRUE(window->pendingEvents().empty());
    // The main window itself stays: the loop ends on the quit request.
    EXPECT_FALSE(window->isCloseRequested());

    // A dropped file that a close cut off is not delivered a frame later either.
    handle(window);
    EXPECT_TRUE(owner.calls.empty());
}

// No frame is handled before the drops, so the first size report falls into the same handle() call
// and the order of the two kinds of notification can be seen.
TEST_F(WindowEventHandlerStudio, DropsArriveAfterTheResizeInDropOrder) {
    OwnerState owner;
    Tulm::Window* window = openStudio(owner);
    ASSERT_NE(window, nullptr);
    send(window, windowEvent(SDL_WINDOWEVENT_SHOWN));
    send(window, drop("/tmp/first.glb"));
    // A space and a two-byte UTF-8 character check that the path arrives byte for byte. The hex
    // escape ends at the dot; a hex digit in that place would become part of it.
    send(window, drop("/tmp/second \xC3\xA9.png"));
    handle(window);
    int w = 0;
    int h = 0;
    // Asked of SDL instead of assuming 320x240. The drawable is expected to have the same size,
    // which holds only on a display without high-density scaling, such as Xvfb.
    SDL_GetWindowSize(window->sdlWindow(), &w, &h);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::vector<std::string> expected = {"resize " + size + " " + size, "/tmp/first.glb",
                                               "/tmp/second \xC3\xA9.png"};
    EXPECT_EQ(owner.calls, expected);
    EXPECT_EQ(owner.windowWidth, w);
    EXPECT_EQ(owner.drawableHeight, h);
    // Compares the whole word, so a stray bit such as HAS_FOCUS would fail here too.
    EXPECT_EQ(owner.flags, StudioHandler::SHOWN);

    // Nothing changed: no notification.
    owner.calls.clear();
    handle(window);
    EXPECT_TRUE(owner.calls.empty());
    send(window, windowEvent(SDL_WINDOWEVENT_HIDDEN));
    handle(window);
    EXPECT_EQ(owner.flags, 0u);
}

// What decides is whether a composition was already showing when the key came, so the same kind of
// key press is sent in three situations: as the composition begins, while it shows, and right
// after its commit.
TEST_F(WindowEventHandlerStudio, KeysWaitWhileACompositionShows) {
    OwnerState owner;
    Tulm::Window* window = openStudio(owner);
    ASSERT_NE(window, nullptr);
    handle(window);

    HeadlessUI ui;
    char buffer[32] = "";
    bool focus = true;
    const auto body = [&] {
        ImGui::Begin("window");
        // Asked for once only: the request concerns the next widget and needs a further frame to
        // take effect, hence the two frames run before the first event.
        if (focus) {
            ImGui::SetKeyboardFocusHere();
            focus = false;
        }
        ImGui::InputText("##field", buffer, sizeof(buffer));
        ImGui::End();
    };
    ui.frames(2, body);
    // One engine frame: the handler, the input manager's build, the UI frame.
    const auto frame = [&](std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) {
            send(window, e);
        }
        // Has to come before the UI frame, so that text handled now is in the field when the
        // checks after this frame look at `buffer`.
        handle(window);
        ui.frame(body);
    };

    frame({text("k", false), key(SDL_SCANCODE_K)});
    EXPECT_TRUE(hasKey(window, SDL_SCANCODE_K)) << "the composition was not yet shown";
    EXPECT_EQ(std::string(buffer), "k");
    // A is sent ahead of the new composing text and is held back all the same, because "k" has
    // been showing since the previous frame.
    frame({key(SDL_SCANCODE_A), text("ka", false)});
    EXPECT_FALSE(hasKey(window, SDL_SCANCODE_A));
    EXPECT_EQ(std::string(buffer), "ka");
    // The commit comes first in the queue, so no composition shows any more when Return is
    // reached; the buffer keeps one "ka" and not a second copy behind the composed one.
    frame({text("ka", true), key(SDL_SCANCODE_RETURN)});
    EXPECT_TRUE(hasKey(window, SDL_SCANCODE_RETURN)) << "the commit ends the composition";
    EXPECT_EQ(std::string(buffer), "ka");
    const ImGuiInputTextState& state = ImGui::GetCurrentContext()->InputTextState;
    // Nothing stays selected where the composition was, and the cursor stands behind both letters,
    // so further typing would append instead of replacing them.
    EXPECT_EQ(state.Stb.select_start, state.Stb.select_end);
    EXPECT_EQ(state.Stb.cursor, 2);
}

// Typing, a click into another field and more typing, all polled in one slow frame: keys change a slot once a
// frame, so the records drain over many frames, and the text must land in the field that has the keyboard when
// it is handed over, not in the one that had it when it was typed.
TEST_F(WindowEventHandlerStudio, TextFollowsTheClickTypedAfterIt) {
    OwnerState owner;
    Tulm::Window* window = openStudio(owner);
    ASSERT_NE(window, nullptr);
    handle(window);

    HeadlessUI ui;
    char first[32] = "";
    char second[32] = "";
    // Filled in by the body each time it is drawn, so it can be used for the click only after the
    // first frames have run.
    ImVec2 secondCentre;
    bool focus = true;
    const auto body = HeadlessUI::inWindow("window", ImVec2(300, 200), [&] {
        if (focus) {
            ImGui::SetKeyboardFocusHere();
            focus = false;
        }
        ImGui::InputText("##first", first, sizeof(first));
        ImGui::InputText("##second", second, sizeof(second));
        // The item rectangle is that of the last widget submitted, so this must directly follow
        // the second field.
        secondCentre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                              (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    });
    ui.frames(2, body);

    // The UI's view of the records, as the UI layer feeds them: the mouse where the pointer went down, the left
    // button's bit, the frame's text and the keys.
    Tulm::InputManager* input = window->inputManager();
    const auto frame = [&] {
        handle(window);
        // Built exactly once per frame: each build may let a key slot change once, and that pace
        // is what the test is about.
        const Tulm::InputState& s = input->buildState();
        ImGuiIO& io = ui.io();
        const Tulm::PointerSlot& mouse = s.pointers[0];
        if (mouse.inUse()) {
            int height = 0;
            SDL_GetWindowSize(window->sdlWindow(), nullptr, &height);
            // The slot counts y from the bottom edge and ImGui from the top. In a window 240 high,
            // a slot at 200 becomes 240 - 200 = 40.
            io.MousePos = ImVec2(mouse.x, float(height) - mouse.y);
        }
        io.MouseDown[0] = (s.mask & Tulm::InputBits::kLeftButton) != 0;
        for (const auto& piece : s.text) {
            // A piece is a fixed number of bytes that may all be text; the extra zeroed byte ends
            // the string even then.
            char utf8[Tulm::InputState::TEXT_PIECE_BYTES + 1] = {};
            std::memcpy(utf8, piece.data(), Tulm::InputState::TEXT_PIECE_BYTES);
            io.AddInputCharactersUTF8(utf8);
        }
        for (const Tulm::KeySlot& k : s.keys) {
            // Slots without a state leave the UI's key as it was. For the others, each phase but
            // pressed and held writes false, which is how a release reaches the UI.
            if (k.state != 0) {
                io.KeysDown[k.code] = k.phase() == Tulm::KeySlot::PRESSED || k.phase() == Tulm::KeySlot::HELD;
            }
        }
        ui.frame(body);
    };
    // Takes lower-case a to z only, since the scancode is counted on from A: 'c' gives
    // SDL_SCANCODE_A + 2. Every letter is sent as press, text and release.
    const auto type = [&](const char* letters) {
        for (const char* c = letters; *c; ++c) {
            const auto scancode = SDL_Scancode(SDL_SCANCODE_A + (*c - 'a'));
            const char utf8[2] = {*c, '\0'};
            send(window, key(scancode));
            send(window, text(utf8, true));
            send(window, keyUp(scancode));
        }
    };

    // The repeated letters are deliberate: the second "a" and the "zz" press a key again whose
    // earlier press and release must first have gone through its slot.
    type("abca");
    send(window, button(true, int(secondCentre.x), int(secondCentre.y)));
    send(window, button(false, int(secondCentre.x), int(secondCentre.y)));
    type("xyzz");
    // Eight letters of three events each and two button events make 26, so 40 frames are enough
    // even if each frame took only one.
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    EXPECT_EQ(std::string(first), "abca");
    EXPECT_EQ(std::string(second), "xyzz");
}

// Two ways of ending are kept apart: a close event from the window system only hides the
// sub-window, which can then be shown again, while Subwindow::close() marks it for destruction.
TEST_F(WindowEventHandlerStudio, SubwindowHidesOnCloseAndGoesOnClose) {
    Tulm::Studio::Subwindow sub;
    EXPECT_EQ(sub.window(), nullptr);
    ASSERT_TRUE(sub.create(context));
    int32_t id = -1;
    Tulm::Window* window = sub.window(&id);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(id, sub.getWindowId());
    // Creating again succeeds without opening a second window, as the count of 1 shows.
    EXPECT_TRUE(sub.create(context));
    EXPECT_EQ(context->getWindowManager()->windowCount(), 1u);
    EXPECT_NE(dynamic_cast<Tulm::Studio::WindowEventHandlerSubwindow*>(window->eventHandler()), nullptr);
    EXPECT_EQ(window->descriptor().title(), "Studio Subwindow ");

    // Made active first, so that finding it inactive later is the work of the close event.
    window->setActive(true);
    send(window, drop("/tmp/ignored.glb"));
    send(window, windowEvent(SDL_WINDOWEVENT_CLOSE));
    handle(window);
    EXPECT_FALSE(window->isActive());
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(window->isCloseRequested());
    EXPECT_FALSE(context->getWindowManager()->isQuitRequested());
    EXPECT_EQ(sub.window(), window);

    sub.close();
    EXPECT_TRUE(window->isCloseRequested());
    // close() only sets the request; the window goes here. From this point `window` dangles, so
    // only `sub` is asked.
    context->getWindowManager()->destroyClosedWindows();
    EXPECT_EQ(sub.window(), nullptr);
}

TEST_F(WindowEventHandlerStudio, DefaultHandlerClosesTheWindow) {
    Tulm::Window* window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(dynamic_cast<Tulm::WindowEventHandlerDefault*>(window->eventHandler()), nullptr);
    send(window, drop("/tmp/ignored.glb"));
    // Sent ahead of the close and still expected in the input state: with this handler a close
    // does not throw away the keys of its frame.
    send(window, key(SDL_SCANCODE_B));
    send(window, windowEvent(SDL_WINDOWEVENT_CLOSE));
    handle(window);
    EXPECT_TRUE(window->isCloseRequested());
    EXPECT_FALSE(context->getWindowManager()->isQuitRequested());
    EXPECT_TRUE(hasKey(window, SDL_SCANCODE_B));
}
