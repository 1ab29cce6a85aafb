// The UI screen on Filament's no-op back end: the conversion of draw data into one renderable, its signature and
// the draw-list callbacks it handles itself.
#include "Tulm/UI/ScreenUI.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/InstanceUI.h"
#include "Tulm/Window/InputTranslator.h"
#include "Tulm/Window/WindowTestSupport.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

class ScreenUI : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context = windowtest::newWindowContext(4); }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        screen = new Tulm::UI::ScreenUI(context);
        screen->setViewport(0, 0, 800, 600);
    }
    void TearDown() override { context->destroy(screen); }

    // One engine frame's input and prepare phases with `body` as the UI callback.
    uint32_t frame(const std::function<void()>& body) {
        callback = body;
        screen->renderCallback = [this](Tulm::UI::ScreenUI*, void*) { callback(); };
        screen->handleInput(Tulm::InputState(), 0, 1.0f / 60.0f);
        screen->prepare();
        return screen->changeSignature();
    }
    static void window(const std::function<void()>& contents) {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Test");
        contents();
        ImGui::End();
    }
    filament::RenderableManager& renderables() { return context->getEngine()->getRenderableManager(); }
    bool hasRenderable() { return renderables().hasComponent(screen->getInstance()->entity()); }
    size_t primitiveCount() {
        return renderables().getPrimitiveCount(renderables().getInstance(screen->getInstance()->entity()));
    }
    filament::MaterialInstance* primitiveMaterial(size_t k) {
        return renderables().getMaterialInstanceAt(renderables().getInstance(screen->getInstance()->entity()), k);
    }

    static Tulm::Context* context;
    Tulm::UI::ScreenUI* screen = nullptr;
    std::function<void()> callback;
};

Tulm::Context* ScreenUI::context = nullptr;

TEST_F(ScreenUI, AnEmptyFrameGivesTheRevisionAndNoRenderable) {
    EXPECT_EQ(frame([] {}), 0u);
    EXPECT_FALSE(hasRenderable());

    // A revision set by a callback stays the signature of the empty frames after it.
    frame([] { window([] { ImGui::GetWindowDrawList()->AddCallback(Tulm::UI::CallbackRevision, (void*)7); }); });
    EXPECT_TRUE(hasRenderable());
    EXPECT_EQ(screen->getInstance()->revision(), 7);
    EXPECT_EQ(frame([] {}), 7u);
    EXPECT_FALSE(hasRenderable()) << "the previous renderable goes with a frame without command lists";
}

TEST_F(ScreenUI, IdenticalFramesHaveEqualSignaturesAndARevisionCallbackChangesThem) {
    const auto text = [] { window([] { ImGui::TextUnformatted("Hello"); }); };
    frame(text);
    frame(text);
    const uint32_t a = frame(text);
    const uint32_t b = frame(text);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, frame(text));
    EXPECT_NE(a, frame([] { window([] { ImGui::TextUnformatted("Hellp"); }); }));

    const auto bumped = [] {
        window([] {
            ImGui::TextUnformatted("Hello");
            ImGui::GetWindowDrawList()->AddCallback(Tulm::UI::CallbackRevision, (void*)intptr_t(-1));
        });
    };
    const uint32_t c = frame(bumped);
    const uint32_t d = frame(bumped);
    const uint32_t e = frame(bumped);
    EXPECT_EQ(d - c, 1u);
    EXPECT_EQ(e - d, 1u);

    // Data 0 leaves the revision alone.
    const int32_t before = screen->getInstance()->revision();
    frame([] { window([] { ImGui::GetWindowDrawList()->AddCallback(Tulm::UI::CallbackRevision, nullptr); }); });
    EXPECT_EQ(screen->getInstance()->revision(), before);
}

TEST_F(ScreenUI, AnOverrideMaterialLastsAcrossFramesUntilCleared) {
    filament::Material* material = context->findMaterial("::ui_blit");
    ASSERT_NE(material, nullptr);
    filament::MaterialInstance* special = material->createInstance();
    const auto plain = [] { window([] { ImGui::TextUnformatted("plain"); }); };

    frame(plain);
    ASSERT_TRUE(hasRenderable());
    for (size_t k = 0; k < primitiveCount(); ++k) {
        EXPECT_EQ(primitiveMaterial(k), screen->getInstance()->materialInstance(k)) << "instance k serves primitive k";
    }

    frame([&] {
        ImGui::GetBackgroundDrawList()->AddCallback(Tulm::UI::CallbackOverrideMaterial, special);
        plain();
    });
    ASSERT_TRUE(hasRenderable());
    ASSERT_GT(primitiveCount(), 0u);
    for (size_t k = 0; k < primitiveCount(); ++k) {
        EXPECT_EQ(primitiveMaterial(k), special) << "every following command";
    }
    frame(plain);
    for (size_t k = 0; k < primitiveCount(); ++k) {
        EXPECT_EQ(primitiveMaterial(k), special) << "and the next frame's";
    }
    frame([&] {
        ImGui::GetBackgroundDrawList()->AddCallback(Tulm::UI::CallbackOverrideMaterial, nullptr);
        plain();
    });
    for (size_t k = 0; k < primitiveCount(); ++k) {
        EXPECT_EQ(primitiveMaterial(k), screen->getInstance()->materialInstance(k));
    }
    context->getEngine()->destroy(special);
}

TEST_F(ScreenUI, MoreThan65536VerticesKeepEveryIndexOnItsVertex) {
    // Many draw lists and one list above 65,536 vertices (which the library splits with vertex offsets).
    const auto big = [] {
        for (int w = 0; w < 3; ++w) {
            ImGui::SetNextWindowPos(ImVec2(10.0f + 20 * w, 10));
            ImGui::SetNextWindowSize(ImVec2(200, 200));
            ImGui::Begin(w == 0 ? "A" : w == 1 ? "B" : "C");
            ImDrawList* list = ImGui::GetWindowDrawList();
            const int rects = w == 0 ? 20000 : 3000;
            for (int i = 0; i < rects; ++i) {
                const float x = 20.0f + float(i % 100);
                const float y = 40.0f + float(i / 100 % 100);
                list->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 1), IM_COL32(i & 255, (i >> 8) & 255, w, 255));
            }
            ImGui::End();
        }
    };
    frame(big);
    ImDrawData* data = ImGui::GetDrawData();
    ASSERT_GT(data->TotalVtxCount, 65536 + 20000);
    const Tulm::UI::InstanceUI* ui = screen->getInstance();
    ASSERT_EQ(ui->stagedVertexCount(), uint64_t(data->TotalVtxCount));
    ASSERT_EQ(ui->stagedIndexCount(), uint64_t(data->TotalIdxCount));

    bool split = false;
    uint64_t indexBase = 0;
    size_t mismatches = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            split |= cmd.VtxOffset != 0;
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const uint32_t merged = ui->stagedIndices()[indexBase + cmd.IdxOffset + i];
                const ImDrawVert& expected = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i)])];
                mismatches += merged >= ui->stagedVertexCount() ||
                              std::memcmp(&ui->stagedVertices()[merged], &expected, sizeof(ImDrawVert)) != 0;
            }
        }
        indexBase += uint64_t(list->IdxBuffer.Size);
    }
    EXPECT_TRUE(split) << "the large list carries vertex offsets";
    EXPECT_EQ(mismatches, 0u);
    EXPECT_TRUE(hasRenderable());
}

// Random frames, some repeated exactly, some with one rectangle's colour or place nudged, with the renderer left
// behind for runs of frames: the staged bytes are the lists' own, and the signature changes exactly when a CRC-32
// of the vertex count and bytes (the plain form of the signature) does.
TEST_F(ScreenUI, SignatureChangesExactlyWhenTheStagedVerticesDo) {
    struct Rect {
        float x, y, size;
        uint32_t colour;
        int window;
    };
    std::mt19937 random(21);
    std::vector<Rect> rects;
    const auto draw = [&rects] {
        for (int w = 0; w < 3; ++w) {
            ImGui::SetNextWindowPos(ImVec2(10.0f + 100 * w, 10));
            ImGui::SetNextWindowSize(ImVec2(100, 300));
            char name[16];
            std::snprintf(name, sizeof(name), "R%d", w);
            ImGui::Begin(name);
            for (const Rect& r : rects) {
                if (r.window == w) {
                    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.size, r.y + r.size),
                                                              r.colour);
                }
            }
            ImGui::End();
        }
    };
    const auto plainSignature = [](const Tulm::UI::InstanceUI* ui) {
        const uint64_t count = ui->stagedVertexCount();
        if (count == 0) {
            return 0u;
        }
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = uint8_t(count >> (8 * i));
        }
        return Tulm::crc32(Tulm::crc32(0, bytes, 8), ui->stagedVertices(), count * sizeof(ImDrawVert));
    };
    uint32_t lastSignature = 0, lastPlain = 0;
    int changes = 0;
    for (int f = 0; f < 120; ++f) {
        const unsigned what = random() % 4;
        if (what == 0 || rects.empty()) {
            rects.resize(random() % 3000);
            for (Rect& r : rects) {
                r = {float(random() % 90), float(30 + random() % 250), float(1 + random() % 4), uint32_t(random()),
                     int(random() % 3)};
            }
        } else if (what == 1) {
            Rect& r = rects[random() % rects.size()];
            r.colour ^= 1u << (random() % 32);
        } else if (what == 2) {
            rects[random() % rects.size()].x += 1.0f;
        } // else the same frame again
        const uint32_t signature = frame(draw);
        const Tulm::UI::InstanceUI* ui = screen->getInstance();
        ImDrawData* data = ImGui::GetDrawData();
        ASSERT_EQ(ui->stagedVertexCount(), uint64_t(data->TotalVtxCount));
        uint64_t vertexBase = 0, indexBase = 0;
        for (int n = 0; n < data->CmdListsCount; ++n) {
            const ImDrawList* list = data->CmdLists[n];
            ASSERT_EQ(std::memcmp(ui->stagedVertices() + vertexBase, list->VtxBuffer.Data,
                                  size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert)),
                      0);
            for (int i = 0; i < list->IdxBuffer.Size; ++i) {
                ASSERT_EQ(ui->stagedIndices()[indexBase + uint64_t(i)], uint32_t(vertexBase + list->IdxBuffer[i]));
            }
            vertexBase += uint64_t(list->VtxBuffer.Size);
            indexBase += uint64_t(list->IdxBuffer.Size);
        }
        const uint32_t plain = plainSignature(ui);
        if (f > 0) {
            ASSERT_EQ(signature != lastSignature, plain != lastPlain) << "frame " << f;
        }
        changes += signature != lastSignature;
        lastSignature = signature;
        lastPlain = plain;
        // The renderer catches up with the uploads only now and then.
        if (random() % 5 == 0) {
            context->getEngine()->flushAndWait();
        }
    }
    EXPECT_GT(changes, 30);
}

TEST_F(ScreenUI, AnInactiveScreenBeginsNoFrameAndHasSignatureZero) {
    frame([] { window([] { ImGui::TextUnformatted("x"); }); });
    EXPECT_NE(screen->changeSignature(), 0u);
    screen->setActive(false);
    int calls = 0;
    frame([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(screen->changeSignature(), 0u);
    EXPECT_FALSE(screen->isWithinFrame());
}

TEST_F(ScreenUI, PointerAndTextReachTheUIContext) {
    Tulm::InputState state;
    state.position = {100.0f, 500.0f};
    state.mask = 0x1 | 0x88;
    std::memcpy(state.text[0].data(), "\xc3\xa9", 3);
    frame([] {}); // the first frame gives the UI its display size
    screen->renderCallback = nullptr;
    screen->handleInput(state, 0, 1.0f / 60.0f);
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_FLOAT_EQ(io.MousePos.x, 100.0f);
    EXPECT_FLOAT_EQ(io.MousePos.y, 100.0f) << "y runs down from the top";
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_TRUE(screen->isWithinFrame());
    ASSERT_EQ(io.InputQueueCharacters.Size, 1);
    EXPECT_EQ(io.InputQueueCharacters[0], 0xE9);
    screen->prepare();
    EXPECT_FALSE(screen->isWithinFrame());
    float x = 100, y = 500;
    screen->getInstance()->toUIPosition(x, y);
    EXPECT_FLOAT_EQ(x, 100.0f);
    EXPECT_FLOAT_EQ(y, 100.0f);
}

// A slow frame takes the press of the mouse and the moves after it at once, and the window's position at the
// frame's start is already where the moves led. The UI must see the press where it happened, in its own frame,
// and the moves after it, so that a drag begins on the item under the press.
//
// The window's input as the studio's handler makes it: its events translated (an 800 x 600 window whose drawable is
// as large), typed text as text records, into an input manager that is the context's current one, so that the UI
// screen reads its state and tells it when a text field takes the keyboard.
class SlowFrames {
public:
    SlowFrames(Tulm::Context* context, Tulm::UI::ScreenUI* screen) : context(context), screen(screen) {
        context->setCurrentWindowSlots(context->getNativeWindow(), context->getSwapChain(), context->getRenderer(),
                                       &manager, context->getLayoutTree());
    }
    ~SlowFrames() {
        context->setCurrentWindowSlots(context->getNativeWindow(), context->getSwapChain(), context->getRenderer(),
                                       nullptr, context->getLayoutTree());
    }
    SlowFrames(const SlowFrames&) = delete;
    SlowFrames& operator=(const SlowFrames&) = delete;

    // One engine frame: the window's events, with the pointer at `now` when the window takes them; then the UI
    // frame with `body`.
    void frame(const std::vector<SDL_Event>& events, ImVec2 now, const std::function<void()>& body) {
        const Tulm::InputTranslator translator(800, 600, 800, 600, manager.getState().mask);
        std::vector<Tulm::InputRecord> records{translator.position(int(now.x), int(now.y), ++ticks)};
        for (SDL_Event event : events) {
            event.common.timestamp = ++ticks;
            if (event.type == SDL_TEXTINPUT) {
                records.push_back(Tulm::InputRecord::makeText(event.text.text).at(event.common.timestamp));
            } else {
                translator.translate(event, records);
            }
        }
        for (const Tulm::InputRecord& record : records) {
            manager.push(record);
        }
        manager.update(1.0f / 60.0f);
        screen->renderCallback = [&body](Tulm::UI::ScreenUI*, void*) { body(); };
        screen->handleInput(manager.getState(), 0, 1.0f / 60.0f);
        ImGuiIO& io = ImGui::GetIO();
        mouse = io.MousePos;
        down = io.MouseDown[0];
        screen->prepare();
    }
    static SDL_Event button(uint32_t type, ImVec2 at) {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = int(at.x);
        event.button.y = int(at.y);
        return event;
    }
    static SDL_Event motion(ImVec2 at) {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_MOUSEMOTION;
        event.motion.x = int(at.x);
        event.motion.y = int(at.y);
        return event;
    }
    // A key going down or up with SDL's modifier state as it stands after the event.
    static SDL_Event key(uint32_t type, SDL_Scancode code, uint16_t mod) {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.key.keysym.scancode = code;
        event.key.keysym.mod = mod;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }
    static SDL_Event text(const char* utf8) {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_TEXTINPUT;
        std::snprintf(event.text.text, sizeof(event.text.text), "%s", utf8);
        return event;
    }

    ImVec2 mouse;
    bool down = false;

private:
    Tulm::Context* context;
    Tulm::UI::ScreenUI* screen;
    Tulm::InputManager manager;
    uint32_t ticks = 1000;
};

TEST_F(ScreenUI, APressAndTheMovesAfterItInOneFrameBeginTheDragWhereTheButtonWentDown) {
    // An asset's row: a button that is a drag source, as the asset window's rows are.
    ImVec2 rowMin, rowMax;
    bool dragging = false;
    bool dropped = false;
    ImVec2 droppedAt;
    ImVec2 pressedAt(-1, -1);
    const auto body = [&] {
        window([&] {
            ImGui::Button("asset", ImVec2(200, 40));
            rowMin = ImGui::GetItemRectMin();
            rowMax = ImGui::GetItemRectMax();
            if (ImGui::BeginDragDropSource()) {
                ImGui::SetDragDropPayload("asset.deploy", "x", 1);
                dragging = true;
                ImGui::EndDragDropSource();
            }
        });
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            pressedAt = ImGui::GetIO().MouseClickedPos[0];
        }
        if (ImGui::GetDragDropPayload() && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
            dropped = true;
            droppedAt = ImGui::GetIO().MousePos;
        }
    };
    frame([] {}); // the first frame gives the UI its display size
    SlowFrames slow(context, screen);
    slow.frame({}, ImVec2(700, 500), body);
    const ImVec2 row((rowMin.x + rowMax.x) / 2, (rowMin.y + rowMax.y) / 2);
    // Where the moves lead: clear of the window, over nothing of the UI.
    const ImVec2 away(row.x + 420, row.y + 260);
    const ImVec2 further(away.x + 30, away.y + 20);

    // The pointer rests on the row; then one slow frame takes the press and two moves of 150 pixels and more.
    slow.frame({SlowFrames::motion(row)}, row, body);
    slow.frame({SlowFrames::button(SDL_MOUSEBUTTONDOWN, row), SlowFrames::motion(ImVec2(row.x + 200, row.y + 100)),
                SlowFrames::motion(away)},
               away, body);
    EXPECT_TRUE(slow.down);
    EXPECT_FLOAT_EQ(slow.mouse.x, row.x) << "the press's frame shows the pointer where the button went down";
    EXPECT_FLOAT_EQ(slow.mouse.y, row.y);
    EXPECT_FLOAT_EQ(pressedAt.x, row.x);
    EXPECT_FLOAT_EQ(pressedAt.y, row.y);
    EXPECT_FALSE(dragging) << "no move is seen in the press's frame";

    // The moves follow in the next frame, and the drag is the row's.
    slow.frame({}, away, body);
    EXPECT_FLOAT_EQ(slow.mouse.x, away.x);
    EXPECT_FLOAT_EQ(slow.mouse.y, away.y);
    EXPECT_TRUE(dragging) << "the drag begins on the row under the press";

    // A release and a move after it in one slow frame: the drop is seen where the button went up.
    slow.frame({SlowFrames::motion(further), SlowFrames::button(SDL_MOUSEBUTTONUP, further),
                SlowFrames::motion(ImVec2(10, 590))},
               ImVec2(10, 590), body);
    slow.frame({}, ImVec2(10, 590), body);
    EXPECT_TRUE(dropped);
    EXPECT_FLOAT_EQ(droppedAt.x, further.x);
    EXPECT_FLOAT_EQ(droppedAt.y, further.y);
    slow.frame({}, ImVec2(10, 590), body);
    EXPECT_FLOAT_EQ(slow.mouse.x, 10.0f) << "the frame after the release shows the pointer where it is";
    EXPECT_FLOAT_EQ(slow.mouse.y, 590.0f);
}

// What a user does, as the events SDL sends for it: typing a text (a tap for each character, Shift held over the
// capitals and '@'), tapping a key, a Ctrl chord, or clicking a field or the empty background.
struct Act {
    enum Kind { TYPE, KEY, CHORD, CLICK } kind;
    std::string text;
    SDL_Scancode code = SDL_SCANCODE_UNKNOWN;
    // For CLICK: 0 field A, 1 field B, 2 the background.
    int target = 0;
};

Act typed(std::string text) {
    return {Act::TYPE, std::move(text)};
}
Act tapped(SDL_Scancode code) {
    return {Act::KEY, "", code};
}
Act ctrl(SDL_Scancode code) {
    return {Act::CHORD, "", code};
}
Act clicked(int target) {
    return {Act::CLICK, "", SDL_SCANCODE_UNKNOWN, target};
}

// The scancode of a character and whether it takes Shift, on a US layout.
std::pair<SDL_Scancode, bool> keyOf(char c) {
    if (c >= 'a' && c <= 'z') {
        return {SDL_Scancode(SDL_SCANCODE_A + (c - 'a')), false};
    }
    if (c >= 'A' && c <= 'Z') {
        return {SDL_Scancode(SDL_SCANCODE_A + (c - 'A')), true};
    }
    if (c >= '1' && c <= '9') {
        return {SDL_Scancode(SDL_SCANCODE_1 + (c - '1')), false};
    }
    switch (c) {
    case '0':
        return {SDL_SCANCODE_0, false};
    case '.':
        return {SDL_SCANCODE_PERIOD, false};
    case '-':
        return {SDL_SCANCODE_MINUS, false};
    case '@':
        return {SDL_SCANCODE_2, true};
    default:
        return {SDL_SCANCODE_SPACE, false};
    }
}

// The events of the acts, and where the pointer stands at each (it rests where it last clicked).
struct Script {
    std::vector<SDL_Event> events;
    std::vector<ImVec2> at;
};

Script script(const std::vector<Act>& acts, const ImVec2 targets[3], ImVec2 rest) {
    Script out;
    const auto add = [&](const SDL_Event& event) {
        out.events.push_back(event);
        out.at.push_back(rest);
    };
    for (const Act& act : acts) {
        switch (act.kind) {
        case Act::TYPE:
            for (char c : act.text) {
                const auto [code, shift] = keyOf(c);
                const uint16_t mod = shift ? KMOD_LSHIFT : KMOD_NONE;
                if (shift) {
                    add(SlowFrames::key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, mod));
                }
                add(SlowFrames::key(SDL_KEYDOWN, code, mod));
                const char piece[2] = {c, '\0'};
                add(SlowFrames::text(piece));
                add(SlowFrames::key(SDL_KEYUP, code, mod));
                if (shift) {
                    add(SlowFrames::key(SDL_KEYUP, SDL_SCANCODE_LSHIFT, KMOD_NONE));
                }
            }
            break;
        case Act::KEY:
            add(SlowFrames::key(SDL_KEYDOWN, act.code, KMOD_NONE));
            add(SlowFrames::key(SDL_KEYUP, act.code, KMOD_NONE));
            break;
        case Act::CHORD:
            add(SlowFrames::key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
            add(SlowFrames::key(SDL_KEYDOWN, act.code, KMOD_LCTRL));
            add(SlowFrames::key(SDL_KEYUP, act.code, KMOD_LCTRL));
            add(SlowFrames::key(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE));
            break;
        case Act::CLICK:
            rest = targets[act.target];
            add(SlowFrames::motion(rest));
            add(SlowFrames::button(SDL_MOUSEBUTTONDOWN, rest));
            add(SlowFrames::button(SDL_MOUSEBUTTONUP, rest));
            break;
        }
    }
    return out;
}

// Two text fields and the shortcuts of a studio: the first registered one whose modifiers and key match fires, at
// most one a frame, never while the UI holds the keyboard.
struct TypingForm {
    // Each form its own window, so that no field's edit carries over from another form.
    int id = 0;
    char a[64] = {};
    char b[64] = {};
    ImVec2 targets[3];
    std::vector<std::string> fired;

    static ImVec2 middle() {
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
    }
    void draw() {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(360, 200));
        const std::string name = "Form " + std::to_string(id);
        ImGui::Begin(name.c_str());
        ImGui::InputText("A", a, sizeof(a));
        targets[0] = middle();
        ImGui::InputText("B", b, sizeof(b));
        targets[1] = middle();
        ImGui::End();
        targets[2] = ImVec2(600, 500);
        const ImGuiIO& io = ImGui::GetIO();
        if (io.WantCaptureKeyboard) {
            return;
        }
        static const struct {
            const char* name;
            bool ctrl;
            int key;
        } shortcuts[] = {{"I", false, Tulm::KeyCode::letter('I')},
                         {"K", false, Tulm::KeyCode::letter('K')},
                         {"Ctrl+Z", true, Tulm::KeyCode::letter('Z')},
                         {"Delete", false, Tulm::KeyCode::kDelete}};
        for (const auto& shortcut : shortcuts) {
            if (io.KeyCtrl == shortcut.ctrl && !io.KeyShift && !io.KeyAlt && ImGui::IsKeyPressed(shortcut.key, false)) {
                fired.emplace_back(shortcut.name);
                break;
            }
        }
    }
};

struct TypingCase {
    const char* name;
    // The field the prelude clicks (one event a frame): 0 A, 1 B, 2 the background.
    int start;
    std::vector<Act> acts;
    std::string a, b;
    std::vector<std::string> fired;
    // The text of field A must be whole after the first frame of every schedule that hands it all at once.
    bool oneFrame = false;
};

// A user's typing on frames of any length gives what it gives when every event has a frame of its own: the
// same text in each field and the same shortcuts fired, each once a tap; and a run of text typed within one frame
// shows in that frame.
TEST_F(ScreenUI, TypingGivesOnEveryFrameLengthWhatItGivesOneEventAFrame) {
    const std::vector<TypingCase> cases = {
        // As many characters as a frame's text pieces hold.
        {"a run of text, with Shift for the capitals and the at sign",
         0,
         {typed("Ann.Lee@Ex.org 7")},
         "Ann.Lee@Ex.org 7",
         "",
         {},
         true},
        {"a run longer than a frame holds", 0, {typed("new.user@example.org")}, "new.user@example.org", "", {}},
        {"repeated letters", 0, {typed("aaabbaa")}, "aaabbaa", "", {}, true},
        {"text with Backspace between", 0, {typed("ab"), tapped(SDL_SCANCODE_BACKSPACE), typed("c")}, "ac", "", {}},
        {"arrows and Delete between",
         0,
         {typed("abc"), tapped(SDL_SCANCODE_LEFT), tapped(SDL_SCANCODE_LEFT), tapped(SDL_SCANCODE_DELETE), typed("x")},
         "axc",
         "",
         {}},
        {"a chord between text", 0, {typed("abc"), ctrl(SDL_SCANCODE_A), typed("xy")}, "xy", "", {}},
        {"Tab to the next field", 0, {typed("ab"), tapped(SDL_SCANCODE_TAB), typed("cd")}, "ab", "cd", {}},
        {"a click on the other field",
         0,
         {typed("ab"), clicked(1), typed("cd"), clicked(0), typed("e")},
         "abe",
         "cd",
         {}},
        {"Return ends the edit and the keys after it are shortcuts",
         0,
         {typed("ab"), tapped(SDL_SCANCODE_RETURN), typed("iki"), ctrl(SDL_SCANCODE_Z)},
         "ab",
         "",
         {"I", "K", "I", "Ctrl+Z"}},
        {"shortcuts without a field, each once a tap",
         2,
         {typed("iik"), ctrl(SDL_SCANCODE_Z), ctrl(SDL_SCANCODE_Z), tapped(SDL_SCANCODE_DELETE), typed("i")},
         "",
         "",
         {"I", "I", "K", "Ctrl+Z", "Ctrl+Z", "Delete", "I"}},
        {"Escape leaves the field", 0, {typed("ab"), tapped(SDL_SCANCODE_ESCAPE), typed("k")}, "", "", {"K"}},
    };
    // How the events of the acts are cut into frames: 0 one event a frame, -1 all in one frame, -2 a frame for each
    // act's events of one key (a tap in one frame), n > 0 n events a frame.
    const int schedules[] = {0, -1, -2, 3, 7};
    frame([] {}); // the first frame gives the UI its display size
    int forms = 0;
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int schedule : schedules) {
            SCOPED_TRACE("schedule " + std::to_string(schedule));
            TypingForm form;
            form.id = ++forms;
            const auto body = [&form] { form.draw(); };
            SlowFrames slow(context, screen);
            slow.frame({}, ImVec2(600, 500), body);
            // The prelude, slowly: a click that gives the field the keyboard (or takes it from every field).
            const Script prelude = script({clicked(c.start)}, form.targets, ImVec2(600, 500));
            for (size_t i = 0; i < prelude.events.size(); ++i) {
                slow.frame({prelude.events[i]}, prelude.at[i], body);
            }
            for (int i = 0; i < 3; ++i) {
                slow.frame({}, prelude.at.back(), body);
            }
            ASSERT_EQ(form.fired.size(), 0u);
            const Script run = script(c.acts, form.targets, prelude.at.back());
            std::vector<std::vector<size_t>> frames;
            for (size_t i = 0; i < run.events.size(); ++i) {
                const bool tapStart = run.events[i].type == SDL_KEYDOWN &&
                                      run.events[i].key.keysym.scancode != SDL_SCANCODE_LSHIFT &&
                                      run.events[i].key.keysym.scancode != SDL_SCANCODE_LCTRL;
                const bool newFrame = frames.empty() || schedule == 0 || (schedule == -2 && tapStart) ||
                                      (schedule > 0 && frames.back().size() == size_t(schedule));
                if (newFrame) {
                    frames.emplace_back();
                }
                frames.back().push_back(i);
            }
            for (size_t f = 0; f < frames.size(); ++f) {
                std::vector<SDL_Event> events;
                for (size_t i : frames[f]) {
                    events.push_back(run.events[i]);
                }
                slow.frame(events, run.at[frames[f].back()], body);
                if (c.oneFrame && schedule == -1 && f == 0) {
                    EXPECT_EQ(std::string(form.a), c.a) << "the run shows in the frame that takes it";
                }
            }
            // However far the input lags, it settles well within two frames an event.
            for (size_t i = 0; i < 2 * run.events.size() + 4; ++i) {
                slow.frame({}, run.at.back(), body);
            }
            EXPECT_EQ(std::string(form.a), c.a);
            EXPECT_EQ(std::string(form.b), c.b);
            EXPECT_EQ(form.fired, c.fired);
        }
    }
}

} // namespace

TEST_F(ScreenUI, TheDefaultFontCarriesHangulKanaIdeographsAndBothIconFonts) {
    screen->getInstance()->makeCurrent();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_GE(atlas->Fonts.Size, 4);
    for (int f = 0; f < 2; ++f) {
        ImFont* font = atlas->Fonts[f];
        SCOPED_TRACE(font->GetDebugName());
        for (ImWchar c : {ImWchar('A'), ImWchar(0xD55C), ImWchar(0x3131), ImWchar(0x3042), ImWchar(0x30AB),
                          ImWchar(0x4E00), ImWchar(0xE8B6), ImWchar(0xE5CD)}) {
            EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << c;
        }
        // Icons keep one fixed advance, the size of the text face.
        const ImFontGlyph* icon = font->FindGlyphNoFallback(0xE8B6);
        ASSERT_NE(icon, nullptr);
        EXPECT_FLOAT_EQ(icon->AdvanceX, f == 0 ? 13.0f : 11.0f);
        // The second icon font's range (Remix Icon), rasterised smaller on the same advance.
        for (ImWchar c = 0xEC54; c <= 0xECA1; ++c) {
            const ImFontGlyph* remix = font->FindGlyphNoFallback(c);
            ASSERT_NE(remix, nullptr) << std::hex << c;
            EXPECT_FLOAT_EQ(remix->AdvanceX, icon->AdvanceX) << std::hex << c;
            EXPECT_LT(remix->Y1 - remix->Y0, float(f == 0 ? 13 : 11)) << std::hex << c;
        }
    }
    EXPECT_EQ(atlas->Fonts[2]->FindGlyphNoFallback(0xD55C), nullptr);
    // The atlas stays within what every OpenGL 4.5 driver takes as a texture side.
    EXPECT_LE(atlas->TexWidth, 16384);
    EXPECT_LE(atlas->TexHeight, 16384);
}
