/*
 * Exercises keyboard shortcuts from text to callback: parsing into a ShortcutTuple, labels,
 * registration and lookup, and firing in simulated UI frames. The frame tests set key state on a
 * HeadlessUI, where it stays until changed or released, then run frames in which beginFrame comes
 * first and a manager's update last. Callbacks only count or record, so the tests compare what
 * fired. Managers obtained with get() and the focus query outlive a single test, so the frame
 * tests use manager names of their own and TearDown clears the query.
 */
#include "studio/core/ShortcutManager.h"

#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>

#include <string>

using Tulm::Studio::ShortcutTuple;
namespace Key = Tulm::KeyCode;

namespace {

constexpr int kCtrl = 0x88;
constexpr int kAlt = 0x110;
constexpr int kShift = 0x220;
constexpr int kSuper = 0x400;

struct ParseCase {
    const char* text;
    bool ok;
    ShortcutTuple tuple;
};

class ShortcutManagerFrames : public ::testing::Test {
protected:
    // A query that returns false would otherwise stay in force and keep the managers of later
    // tests from acting.
    void TearDown() override { Tulm::Studio::ShortcutManager::setFocusQuery(nullptr); }

    // One frame in which `manager` evaluates its shortcuts, as the editor's UI callback does.
    void frame(Tulm::Studio::ShortcutManager& manager, const std::function<void()>& widgets = {}) {
        ui.frame([&] {
            Tulm::Studio::ShortcutManager::beginFrame();
            if (widgets) {
                widgets();
            }
            manager.update();
        });
    }

    HeadlessUI ui;
};

using ShortcutManager = ShortcutManagerFrames;

// The alias above gives the suite its name but hides the real class, which is why the tests spell
// out Tulm::Studio::ShortcutManager. The rows show the rules: case is ignored, a text needs
// exactly one key, at most three modifiers fit, and an unknown word such as BOGUS is skipped when
// a key follows.
TEST_F(ShortcutManager, ParsesShortcutTexts) {
    // A single modifier lands in the third slot, and two use the first and third. This matches
    // filling the slots from the left, then swapping slots 1 and 2, and next 2 and 3, where the
    // larger value comes first: SHIFT+MOD gives shift ctrl 0, then ctrl shift 0, then ctrl 0
    // shift.
    const ParseCase cases[] = {
        {"MOD+N", true, {0, 0, kCtrl, Key::letter('N')}},
        {"MOD+SHIFT+S", true, {kCtrl, 0, kShift, Key::letter('S')}},
        {"mod+shift+s", true, {kCtrl, 0, kShift, Key::letter('S')}},
        {"SHIFT+MOD+S", true, {kCtrl, 0, kShift, Key::letter('S')}},
        {"MOD+ALT+SHIFT+I", true, {kCtrl, kAlt, kShift, Key::letter('I')}},
        // Two compare-exchange steps do not fully sort three modifiers.
        {"SHIFT+ALT+CTRL+A", true, {kAlt, kCtrl, kShift, Key::letter('A')}},
        {"CMD+ALT+0", true, {kAlt, 0, kSuper, Key::k0}},
        {"  SUPER+ \tF12", true, {0, 0, kSuper, Key::kF12}},
        {"N", true, {0, 0, 0, Key::letter('N')}},
        {"DELETE", true, {0, 0, 0, Key::kDelete}},
        {"MOD+\\", true, {0, 0, kCtrl, Key::kBackslash}},
        {"MOD+BOGUS+N", true, {0, 0, kCtrl, Key::letter('N')}},
        {"MOD+SHIFT", false, {}},
        {"MOD+N+O", false, {}},
        {"MOD", false, {}},
        {"", false, {}},
        {"   ", false, {}},
        {"CTRL+ALT+SHIFT+CMD+A", false, {}},
        // A blank at the end belongs to the token, which then names no key.
        {"MOD+N ", false, {}},
        {"MOD+ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", false, {}},
    };
    for (const ParseCase& c : cases) {
        // The nines make a slot that the parser leaves unset visible, since the expected zeros
        // then do not match.
        ShortcutTuple tuple{9, 9, 9, 9};
        EXPECT_EQ(Tulm::Studio::ShortcutManager::parseShoutcutString(c.text, tuple), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(tuple, c.tuple) << c.text;
        }
    }
}

// The label order is Ctrl, Alt, Shift, Super whatever the text says: SUPER+ALT+F12 becomes
// Alt+Super+F12.
TEST_F(ShortcutManager, LabelsUseLinuxModifierNames) {
    Tulm::Studio::ShortcutManager manager;
    auto noop = [](const ShortcutTuple&) {};
    const std::pair<const char*, const char*> cases[] = {
        {"MOD+SHIFT+S", "Ctrl+Shift+S"},
        {"DELETE", "Delete"},
        {"SUPER+ALT+F12", "Alt+Super+F12"},
        {"CTRL+ALT+SHIFT+PAGEDOWN", "Ctrl+Alt+Shift+PageDown"},
        {"MOD+`", "Ctrl+`"},
    };
    for (const auto& [text, label] : cases) {
        uint32_t index = manager.registerShortcut(text, noop);
        ASSERT_NE(index, Tulm::Studio::ShortcutManager::kInvalid) << text;
        EXPECT_STREQ(manager.label(static_cast<int32_t>(index)), label) << text;
    }
    EXPECT_EQ(manager.label(-1), nullptr);
    EXPECT_EQ(manager.label(static_cast<int32_t>(manager.size())), nullptr);
}

TEST_F(ShortcutManager, RegistrationAndMenuLookup) {
    Tulm::Studio::ShortcutManager manager;
    int ran = 0;
    EXPECT_EQ(manager.registerShortcut("MOD", [&](const ShortcutTuple&) { ++ran; }),
              Tulm::Studio::ShortcutManager::kInvalid);
    EXPECT_EQ(manager.registerShortcut("", [&](const ShortcutTuple&) { ++ran; }),
              Tulm::Studio::ShortcutManager::kInvalid);
    EXPECT_EQ(manager.registerShortcut("MOD+N", nullptr), Tulm::Studio::ShortcutManager::kInvalid);
    EXPECT_EQ(manager.size(), 0u);

    EXPECT_EQ(manager.registerShortcut("MOD+SHIFT+S", [&](const ShortcutTuple&) { ran = 1; }), 0u);
    EXPECT_EQ(manager.registerShortcut("MOD+SHIFT+S", [&](const ShortcutTuple&) { ran = 2; }), 1u);
    // Same tuple under another text.
    EXPECT_EQ(manager.registerShortcut("SHIFT+MOD+S", [&](const ShortcutTuple&) { ran = 3; }), 2u);
    // indexOf compares the registered text and not the tuple, and the latest match wins. It is
    // also case-sensitive, unlike the parser, so the lower-case spelling is not found.
    EXPECT_EQ(manager.indexOf("MOD+SHIFT+S"), 1);
    EXPECT_EQ(manager.indexOf("SHIFT+MOD+S"), 2);
    EXPECT_EQ(manager.indexOf("mod+shift+s"), -1);

    // invoke runs the callback by index with no key pressed; index 3 equals the size and is
    // refused like -1.
    EXPECT_TRUE(manager.invoke(manager.indexOf("MOD+SHIFT+S")));
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(manager.invoke(3));
    EXPECT_FALSE(manager.invoke(-1));
    EXPECT_EQ(ran, 2);
}

TEST_F(ShortcutManager, RegistryFindsManagersByName) {
    EXPECT_EQ(&Tulm::Studio::ShortcutManager::get("main"), &Tulm::Studio::ShortcutManager::main());
    Tulm::Studio::ShortcutManager& fsm = Tulm::Studio::ShortcutManager::get("VisualFSM");
    EXPECT_EQ(&Tulm::Studio::ShortcutManager::get("VisualFSM"), &fsm);
    EXPECT_NE(&fsm, &Tulm::Studio::ShortcutManager::main());
}

TEST_F(ShortcutManager, ModifiersMustMatchExactly) {
    Tulm::Studio::ShortcutManager& manager = Tulm::Studio::ShortcutManager::get("test.exact");
    std::string fired;
    manager.registerShortcut("MOD+S", [&](const ShortcutTuple&) { fired += "save;"; });
    manager.registerShortcut("MOD+SHIFT+S", [&](const ShortcutTuple&) { fired += "saveAs;"; });
    manager.registerShortcut("DELETE", [&](const ShortcutTuple&) { fired += "delete;"; });

    // The first flag is Ctrl, the second Shift and the fourth Super. With the first two down,
    // MOD+S must stay silent although its own modifier and key are held.
    ui.setModifiers(true, true, false, false);
    ui.setKey(Key::letter('S'), true);
    frame(manager);
    EXPECT_EQ(fired, "saveAs;");

    // A frame with all keys up lies between the steps, so that the next key counts as newly
    // pressed.
    ui.releaseAll();
    frame(manager);
    ui.setModifiers(true, false, false, false);
    ui.setKey(Key::kDelete, true);
    frame(manager);
    EXPECT_EQ(fired, "saveAs;");

    ui.releaseAll();
    frame(manager);
    ui.setKey(Key::kDelete, true);
    frame(manager);
    EXPECT_EQ(fired, "saveAs;delete;");

    // The Super key is not the command modifier on Linux.
    ui.releaseAll();
    frame(manager);
    ui.setModifiers(false, false, false, true);
    ui.setKey(Key::letter('S'), true);
    frame(manager);
    EXPECT_EQ(fired, "saveAs;delete;");
}

// Registering one shortcut twice is allowed, but the two routes differ: a key press runs the first
// callback, whereas indexOf and invoke reach the last.
TEST_F(ShortcutManager, FirstRegistrationFires) {
    Tulm::Studio::ShortcutManager& manager = Tulm::Studio::ShortcutManager::get("test.first");
    int ran = 0;
    manager.registerShortcut("MOD+D", [&](const ShortcutTuple&) { ran = 1; });
    manager.registerShortcut("MOD+D", [&](const ShortcutTuple&) { ran = 2; });
    ui.setModifiers(true, false, false, false);
    ui.setKey(Key::letter('D'), true);
    frame(manager);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(manager.invoke(manager.indexOf("MOD+D")));
    EXPECT_EQ(ran, 2);
}

TEST_F(ShortcutManager, TriggerKinds) {
    Tulm::Studio::ShortcutManager& manager = Tulm::Studio::ShortcutManager::get("test.triggers");
    int released = 0;
    int down = 0;
    int pressed = 0;
    int repeated = 0;
    manager.registerShortcut(
        "F1", [&](const ShortcutTuple&) { ++released; }, Tulm::Studio::ShortcutManager::RELEASED);
    manager.registerShortcut(
        "F2", [&](const ShortcutTuple&) { ++down; }, Tulm::Studio::ShortcutManager::DOWN);
    manager.registerShortcut(
        "F3", [&](const ShortcutTuple&) { ++pressed; }, Tulm::Studio::ShortcutManager::PRESSED);
    manager.registerShortcut(
        "F4", [&](const ShortcutTuple&) { ++repeated; }, Tulm::Studio::ShortcutManager::PRESSED_REPEAT);

    const int held = 60; // one second, past the key-repeat delay
    // F1 to F4 are taken as consecutive key codes. Each key is held for 60 frames and then left up
    // for two, the second of which would expose a release that fires twice.
    for (int key : {Key::kF1, Key::kF1 + 1, Key::kF1 + 2, Key::kF1 + 3}) {
        ui.setKey(key, true);
        for (int i = 0; i < held; ++i) {
            frame(manager);
        }
        ui.setKey(key, false);
        frame(manager);
        frame(manager);
    }
    EXPECT_EQ(released, 1);
    // DOWN fires on each held frame, hence 60; the count for PRESSED_REPEAT depends on the repeat
    // delay and rate, so it only has to exceed 1.
    EXPECT_EQ(down, held);
    EXPECT_EQ(pressed, 1);
    EXPECT_GT(repeated, 1);
}

TEST_F(ShortcutManager, NothingWhileTextFieldHasKeyboard) {
    Tulm::Studio::ShortcutManager& manager = Tulm::Studio::ShortcutManager::get("test.textfield");
    int ran = 0;
    manager.registerShortcut("MOD+A", [&](const ShortcutTuple&) { ++ran; });
    char text[32] = "";
    auto field = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("editor");
        if (ImGui::IsWindowAppearing()) {
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("name", text, sizeof(text));
        ImGui::End();
    };
    // ImGui works out WantCaptureKeyboard at the start of a frame, so the field needs earlier
    // frames in which to become active.
    for (int i = 0; i < 3; ++i) {
        frame(manager, field);
    }
    // Without this the final zero would prove nothing, as the callback might be silent for another
    // reason.
    ASSERT_TRUE(ui.io().WantCaptureKeyboard);
    ui.setModifiers(true, false, false, false);
    ui.setKey(Key::letter('A'), true);
    frame(manager, field);
    frame(manager, field);
    EXPECT_EQ(ran, 0);
}

TEST_F(ShortcutManager, OneManagerActsPerFrame) {
    Tulm::Studio::ShortcutManager& fsm = Tulm::Studio::ShortcutManager::get("test.fsm");
    Tulm::Studio::ShortcutManager& editor = Tulm::Studio::ShortcutManager::get("test.editor");
    int fsmRan = 0;
    int editorRan = 0;
    fsm.registerShortcut("MOD+Z", [&](const ShortcutTuple&) { ++fsmRan; });
    editor.registerShortcut("MOD+N", [&](const ShortcutTuple&) { ++editorRan; });
    ui.setModifiers(true, false, false, false);
    ui.setKey(Key::letter('N'), true);
    // The helper updates a single manager, so the two are driven by hand here, fsm first.
    ui.frame([&] {
        Tulm::Studio::ShortcutManager::beginFrame();
        fsm.update();
        editor.update();
    });
    EXPECT_EQ(fsmRan, 0);
    EXPECT_EQ(editorRan, 0);
    // The first manager to update claims the frame although Ctrl+N matches nothing registered in
    // it, so the editor's own MOD+N does not run.
    EXPECT_TRUE(fsm.isHandled());

    // The next frame starts afresh.
    ui.releaseAll();
    frame(editor);
    ui.setModifiers(true, false, false, false);
    ui.setKey(Key::letter('N'), true);
    frame(editor);
    EXPECT_EQ(editorRan, 1);
}

TEST_F(ShortcutManager, OnlyTheFocusedWindowActs) {
    Tulm::Studio::ShortcutManager& manager = Tulm::Studio::ShortcutManager::get("test.focus");
    int ran = 0;
    manager.registerShortcut("MOD+N", [&](const ShortcutTuple&) { ++ran; });
    Tulm::Studio::ShortcutManager::setFocusQuery([] { return false; });
    ui.setModifiers(true, false, false, false);
    ui.setKey(Key::letter('N'), true);
    frame(manager);
    EXPECT_EQ(ran, 0);
    // Without focus the manager does not claim the frame either.
    EXPECT_FALSE(manager.isHandled());
}

} // namespace
