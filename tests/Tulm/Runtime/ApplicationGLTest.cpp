// The frame driver over real windows: the order of phases and signals, which windows take part, and dt.
#include "Tulm/Runtime/Application.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Layout.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowEventHandler.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include "Tulm/Window/WindowTestSupport.h"

#include <filament/Engine.h>
#include <filament/VertexBuffer.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs whole frames of the application over real windows and checks the log each frame leaves.
// Screens, window handlers and signal callbacks write to one recorder, which stamps every entry
// with the window manager's phase at that moment, so the tests can compare order, counts and
// phases. Each test has a context of its own, lent to the application singleton and taken back
// before it is deleted. Windows and callbacks must be set up before the frame they are to record.
struct Entry {
    uint8_t phase;
    std::string what;
};

struct Recorder {
    Tulm::WindowManager* manager = nullptr;
    std::vector<Entry> entries;
    // The phase is read when the callback runs, not when the log is checked, so manager must be
    // set before the first entry.
    void add(std::string what) { entries.push_back({manager->phase(), std::move(what)}); }
    int count(const std::string& what) const {
        int n = 0;
        for (const Entry& e : entries) {
            n += e.what == what;
        }
        return n;
    }
    // The index of the earliest entry with this name, or -1 if there is none. Since -1 is below
    // every index, a missing name would pass as the smaller side of an order check.
    int first(const std::string& what) const {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].what == what) {
                return int(i);
            }
        }
        return -1;
    }
};

class RecordingScreen : public Tulm::Screen {
public:
    // The recorder is borrowed and has to outlive the screen. The fixture's does: it is a member,
    // and the context is deleted in TearDown, before the members go.
    RecordingScreen(Tulm::Context* context, Recorder* recorder, std::string tag)
        : Screen(context), recorder(recorder), tag(std::move(tag)) {}
    // Logs first, then hands on the base's answer, so recording does not change how the input is
    // passed along.
    bool handleInput(const Tulm::InputState& state, uint32_t above, float dt) override {
        recorder->add("input " + tag);
        return Screen::handleInput(state, above, dt);
    }
    void prepare() override {
        recorder->add("prepare " + tag);
        Screen::prepare();
    }
    void render() override {
        recorder->add("render " + tag);
        Screen::render();
    }

private:
    Recorder* recorder;
    std::string tag;
};

class RecordingHandler : public Tulm::WindowEventHandlerDefault {
public:
    RecordingHandler(Recorder* recorder, std::string tag) : recorder(recorder), tag(std::move(tag)) {}
    void handle(Tulm::Window* window) override {
        recorder->add("poll " + tag);
        WindowEventHandlerDefault::handle(window);
    }

private:
    Recorder* recorder;
    std::string tag;
};

class ApplicationGL : public windowtest::WindowTest {
protected:
    // A context of its own, so that its first frame is this test's.
    void SetUp() override {
        WindowTest::SetUp();
        // A skip inside the base SetUp only returns from that function. Without this check the
        // set-up would go on; with it, app and own stay null, which TearDown allows for.
        if (IsSkipped()) {
            return;
        }
        // The fixture takes the context over from its unique_ptr, so TearDown has to delete it.
        own = Tulm::ContextFactory::create(nullptr, 1).release();
        app = Tulm::Application::instance();
        app->context = own;
        recorder.manager = own->getWindowManager();
    }
    void TearDown() override {
        if (app) {
            // The application singleton lives on after the test and would otherwise keep a pointer
            // to the deleted context.
            app->context = nullptr;
        }
        delete own;
    }
    Tulm::Window* open(const std::string& tag, bool hidden) {
        Tulm::WindowDescriptor d;
        d.setWidth(64).setHeight(48).setHidden(hidden).setTitle(tag);
        Tulm::WindowManager* m = own->getWindowManager();
        Tulm::Window* window = m->findWindow(m->createWindow(&d));
        // Handler and screen share the tag, so one window's entries read "poll a", "input a",
        // "prepare a" and "render a".
        window->setEventHandler(new RecordingHandler(&recorder, tag), true);
        m->createWindowNode(window, new RecordingScreen(own, &recorder, tag));
        return window;
    }
    void connect(Tulm::Signal& signal, const std::string& what) {
        // The name is copied into the callback, because the string passed in may be a temporary
        // that is gone when the signal fires.
        signal.connect(Tulm::Runnable::create([this, what] { recorder.add(what); }));
    }
    Tulm::Context* own = nullptr;
    Tulm::Application* app = nullptr;
    Recorder recorder;
};

using Application = ApplicationGL;

TEST_F(Application, PhasesSignalsAndTakingPartOverTwoWindows) {
    Tulm::Window* a = open("a", false);
    Tulm::Window* b = open("b", false);
    Tulm::Window* hidden = open("h", true);
    ASSERT_TRUE(a && b && hidden);
    Tulm::WindowManager* m = own->getWindowManager();
    connect(m->beginSignal(), "begin");
    connect(own->layoutSignal, "layout");
    connect(own->postInputSignal, "postInput");
    connect(own->preRenderSignal, "preRender");
    connect(own->renderStartSignal, "renderStart");
    connect(a->renderSignal(), "window a");
    connect(b->renderSignal(), "window b");
    connect(m->endSignal(), "end");
    std::vector<float> dts;
    // Adds one value per frame that reaches postRender, so the size of dts also tells how many
    // frames got that far.
    own->postRenderSignal.connect(Tulm::Runnable::create([&] { dts.push_back(own->deltaTime); }));
    // Emptied so that the 64 by 48 found after the frame must come from the frame's own layout,
    // not from the window's creation.
    hidden->rootLayout()->rect = {0, 0, 0, 0};

    app->frame(0);
    EXPECT_EQ(m->phase(), Tulm::RenderContext::NONE);
    const auto& e = recorder.entries;
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.front().what, "begin");
    EXPECT_EQ(e.front().phase, Tulm::RenderContext::BEGIN);
    EXPECT_EQ(e.back().what, "end");
    EXPECT_EQ(e.back().phase, Tulm::RenderContext::END);
    // Phases compare as numbers: no entry may have a lower phase than the one before it, so the
    // frame never steps back.
    for (size_t i = 1; i < e.size(); ++i) {
        EXPECT_LE(e[i - 1].phase, e[i].phase) << e[i - 1].what << " before " << e[i].what;
    }
    const std::pair<const char*, uint8_t> phases[] = {
        {"poll a", Tulm::RenderContext::PRE_INPUT},     {"poll h", Tulm::RenderContext::PRE_INPUT},
        {"layout", Tulm::RenderContext::LAYOUT},        {"input a", Tulm::RenderContext::INPUT},
        {"postInput", Tulm::RenderContext::POST_INPUT}, {"prepare b", Tulm::RenderContext::PREPARE},
        {"preRender", Tulm::RenderContext::PRE_RENDER}, {"renderStart", Tulm::RenderContext::RENDER},
        {"render a", Tulm::RenderContext::RENDER},
    };
    for (const auto& [what, phase] : phases) {
        // Must be fatal: a missing name gives -1, which as a size_t would index far outside the
        // log.
        ASSERT_GE(recorder.first(what), 0) << what;
        EXPECT_EQ(e[size_t(recorder.first(what))].phase, phase) << what;
    }

    // One render start, before the first window's screens; each window's signal before its own screens.
    EXPECT_EQ(recorder.count("renderStart"), 1);
    // The count above proves renderStart is there. Each later name is first the right side of a
    // comparison, where a missing one, at -1, fails.
    EXPECT_LT(recorder.first("renderStart"), recorder.first("window a"));
    EXPECT_LT(recorder.first("window a"), recorder.first("render a"));
    EXPECT_LT(recorder.first("render a"), recorder.first("window b"));
    EXPECT_LT(recorder.first("window b"), recorder.first("render b"));

    // The hidden window is polled and laid out, and nothing more.
    EXPECT_EQ(hidden->rootLayout()->rect.w, 64.0f);
    EXPECT_EQ(hidden->rootLayout()->rect.h, 48.0f);
    for (const char* what : {"input h", "prepare h", "render h"}) {
        EXPECT_EQ(recorder.count(what), 0) << what;
    }
    ASSERT_EQ(dts.size(), 1u);
    EXPECT_EQ(dts[0], 0.0f) << "the first ready frame";

    app->frame(0);
    ASSERT_EQ(dts.size(), 2u);
    // Only the second frame has an earlier one to measure its time from.
    EXPECT_GT(dts[1], 0.0f);
    EXPECT_EQ(own->frameCount, 2u);
}

TEST_F(Application, WithEveryWindowHiddenOnlyTheBeginSignalFires) {
    Tulm::Window* hidden = open("h", true);
    ASSERT_TRUE(hidden);
    connect(own->getWindowManager()->beginSignal(), "begin");
    connect(own->layoutSignal, "layout");
    connect(own->getWindowManager()->endSignal(), "end");
    // The frame polls the hidden window and then stops before layout, without an end signal. It
    // still counts as a frame and leaves the phase at NONE.
    app->frame(0);
    EXPECT_EQ(recorder.count("begin"), 1);
    EXPECT_EQ(recorder.count("poll h"), 1);
    EXPECT_EQ(recorder.count("layout"), 0);
    EXPECT_EQ(recorder.count("end"), 0);
    EXPECT_EQ(own->frameCount, 1u);
    EXPECT_EQ(own->getWindowManager()->phase(), Tulm::RenderContext::NONE);
}

TEST_F(Application, AWindowWhoseNodesAreAllSkippedIsNotRendered) {
    Tulm::Window* a = open("a", false);
    ASSERT_TRUE(a);
    connect(a->renderSignal(), "window a");
    connect(own->renderStartSignal, "renderStart");
    // The skip takes effect after prepare, which still runs once. With no node left to draw,
    // neither the window's render signal nor renderStart fires.
    a->windowNodes().front()->registerSkip([](Tulm::WindowNode*) { return true; });
    app->frame(0);
    EXPECT_EQ(recorder.count("prepare a"), 1);
    EXPECT_EQ(recorder.count("window a"), 0);
    EXPECT_EQ(recorder.count("renderStart"), 0);
    EXPECT_EQ(recorder.count("render a"), 0);
}

// Filament reports a broken precondition by throwing utils::PreconditionPanic. One thrown inside a frame, between a
// renderer's begin and end of frame or after rendering, ends that frame: it is logged, the frame is put back in
// order (no phase, not in frame, the renderer's frame ended), the window manager is asked to quit, and the engine
// can still close its windows.
TEST_F(Application, APanicInsideAFrameEndsItAndAsksToQuit) {
    Tulm::WindowManager* m = own->getWindowManager();
    for (bool whileRendering : {true, false}) {
        SCOPED_TRACE(whileRendering ? "while rendering" : "after rendering");
        Tulm::Window* a = open("a", false);
        ASSERT_TRUE(a);
        // The first round throws within a window's rendering, the second once rendering is over.
        Tulm::Signal& signal = whileRendering ? a->renderSignal() : own->postRenderSignal;
        // Zero vertices and zero buffers break the builder's precondition, so build() panics. ONCE
        // keeps the callback from throwing again in the follow-up frame.
        signal.connect(Tulm::Runnable::create(
            [this] { filament::VertexBuffer::Builder().vertexCount(0).bufferCount(0).build(*own->getEngine()); },
            Tulm::Runnable::ONCE));
        windowtest::LogCapture log;
        app->frameFailed = false;
        app->frame(0);
        EXPECT_TRUE(app->frameFailed);
        EXPECT_TRUE(log.sink->contains(
            "[FATAL] Application::frame() -> the frame was ended by an exception, quitting : utils::PreconditionPanic"));
        EXPECT_TRUE(m->isQuitRequested());
        EXPECT_FALSE(m->isInFrame());
        EXPECT_EQ(m->phase(), Tulm::RenderContext::NONE);
        // The window itself still exists at this point, as destroyWindow() below succeeds on it.
        EXPECT_FALSE(m->hasWindow());

        // The next frame runs through (the one-shot is spent), and the window can go.
        app->frameFailed = false;
        app->frame(0);
        EXPECT_FALSE(app->frameFailed);
        // Waits until the engine has worked off its queued commands, so none of them still uses
        // the window when it is destroyed.
        own->getEngine()->flushAndWait();
        EXPECT_TRUE(m->destroyWindow(a->id()));
        // The request outlasts the frame. Cleared here, it has to be set anew by the second
        // round's own panic.
        m->setQuitRequested(false);
    }
}

} // namespace
