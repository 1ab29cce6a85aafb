// The confirm-box protocol: one box per class, the button row, widths, results and boxes opened from callbacks.
#include "studio/widgets/ConfirmBoxManager.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace Tulm::Studio;

namespace {

// A box with one setting from its opener, one thing the user entered and a callback.
class QuestionBox : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(QuestionBox*, int)>;
    // The manager supplies id and flags; what a test passes to open() arrives from setting
    // onwards. A test's own flags therefore come through ownFlags and are merged with the
    // manager's.
    QuestionBox(int32_t id, uint32_t flags, std::string setting, Callback callback, uint32_t ownFlags = 0,
                bool confirmable = true)
        : ConfirmBoxDelegatorBase(id, flags | ownFlags), setting(std::move(setting)), callback(std::move(callback)),
          confirmable(confirmable) {}
    void onRender() override { ++renders; }
    // Tests that don't care about the answer pass a null callback, so it is checked before the
    // call.
    void onClose(int result) override {
        if (callback) {
            callback(this, result);
        }
    }
    bool isConfirmable() override { return confirmable; }
    const char* title() override { return "Question"; }
    // The cast is unchecked and relies on the earlier box being a QuestionBox too. Only the
    // entered text is carried over; setting and callback stay those of the newer open().
    void keepStateOf(ConfirmBoxDelegatorBase& earlier) override {
        entered = static_cast<QuestionBox&>(earlier).entered;
    }

    std::string setting;
    std::string entered;
    Callback callback;
    bool confirmable;
    int renders = 0;
};

// Adds no behaviour. It is a separate type so that idOf gives it another id and it can be open
// beside a QuestionBox.
class OtherBox : public QuestionBox {
public:
    using QuestionBox::QuestionBox;
};

class ConfirmBoxes : public ::testing::Test {
protected:
    // The manager is a singleton that outlives the test, so boxes left open are dropped here,
    // before the ui member is destroyed.
    ~ConfirmBoxes() override { manager().clear(); }
    static ConfirmBoxManager& manager() { return ConfirmBoxManager::instance(); }
    void frame() {
        ui.frame([] { ConfirmBoxManager::instance().renderAll(); });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
    // ImGui takes a window's identity from the part starting at "###", so the box is found
    // whatever its visible title is. The result is null until the box has been drawn once.
    template <typename T> ImGuiWindow* window() {
        char name[48];
        std::snprintf(name, sizeof(name), "###confirm.box.%d", ConfirmBoxManager::idOf<T>());
        return ImGui::FindWindowByName(name);
    }
    // The centre of button `k` of `count` equal buttons in the box's last row.
    template <typename T> ImVec2 button(int k, int count) {
        // The position comes from the window's last layout, so the box must have been drawn
        // already; tests run three frames first. For an inner width of 320 and an item spacing of
        // 8, the gap is 16 and two buttons are (320 - 16) / 2 = 152 wide, with centres 76 and 244
        // from the inner left edge.
        ImGuiWindow* box = window<T>();
        const ImGuiStyle& style = ImGui::GetStyle();
        const float spacing = style.ItemSpacing.x * 2;
        const float inner = box->Size.x - style.WindowPadding.x * 2;
        const float width = (inner - spacing * float(count - 1)) / float(count);
        const float x = box->Pos.x + style.WindowPadding.x + width * 0.5f + float(k) * (width + spacing);
        const float y = box->Pos.y + box->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5f;
        return ImVec2(x, y);
    }
    // In a row of two, button 0 is Cancel, which yields result 1, and button 1 is Confirm, which
    // yields 2.
    template <typename T> void clickButton(int k, int count) {
        ui.click(button<T>(k, count), [] { ConfirmBoxManager::instance().renderAll(); });
    }

    HeadlessUI ui;
};

} // namespace

// Result 0 means the box stays open, 1 is cancel and 2 is confirm. When both are set in one frame,
// confirm wins.
TEST_F(ConfirmBoxes, ResolveTurnsClicksIntoResults) {
    struct Case {
        bool confirm, cancel;
        int expected;
    } cases[] = {{false, false, 0}, {true, false, 2}, {false, true, 1}, {true, true, 2}};
    QuestionBox box(1, 0, "", nullptr);
    for (const Case& c : cases) {
        int result = 0;
        box.resolveResult(&result, c.confirm, c.cancel);
        EXPECT_EQ(result, c.expected) << c.confirm << c.cancel;
    }
}

// The table gives content widths; the window is wider by the padding on both sides. With both
// flags set, Narrow decides, giving 240 rather than 480.
TEST_F(ConfirmBoxes, WidthFollowsFlagsNarrowWins) {
    struct Case {
        uint32_t flags;
        float width;
    } cases[] = {{0, 320}, {Narrow, 240}, {Wide, 480}, {Narrow | Wide, 240}};
    for (const Case& c : cases) {
        manager().open<QuestionBox>("", nullptr, c.flags);
        frames(3);
        ImGuiWindow* box = window<QuestionBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->Active);
        EXPECT_FLOAT_EQ(box->Size.x, c.width + ImGui::GetStyle().WindowPadding.x * 2) << c.flags;
        // Centred on the display.
        EXPECT_NEAR(box->Pos.x + box->Size.x / 2, 400, 1);
        // Cancelling empties the manager, so the next case opens a fresh box instead of replacing
        // this one.
        clickButton<QuestionBox>(0, 2);
        EXPECT_TRUE(manager().empty());
    }
}

TEST_F(ConfirmBoxes, ClicksCloseWithTheirResultAndRemoveTheBox) {
    struct Case {
        int button;
        int expected;
    } cases[] = {{0, 1}, {1, 2}};
    for (const Case& c : cases) {
        int got = 0;
        int calls = 0;
        manager().open<QuestionBox>("", [&](QuestionBox*, int result) {
            got = result;
            ++calls;
        });
        frames(3);
        clickButton<QuestionBox>(c.button, 2);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(manager().empty());
        // Further passes show that a closed box does not report its result a second time.
        frames(2);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(ConfirmBoxes, ADismissedBoxGoesWithoutItsCallback) {
    int calls = 0;
    manager().open<QuestionBox>("", [&](QuestionBox*, int) { ++calls; });
    frames(3);
    EXPECT_TRUE(manager().dismiss(ConfirmBoxManager::idOf<QuestionBox>()));
    // The first dismiss already removed the box, so the second finds nothing and returns false.
    EXPECT_FALSE(manager().dismiss(ConfirmBoxManager::idOf<QuestionBox>()));
    EXPECT_TRUE(manager().empty());
    frames(2);
    EXPECT_EQ(calls, 0);
    // From its own callback, during the pass: the box lives until the pass is over.
    manager().open<QuestionBox>("", [&](QuestionBox* box, int) {
        ++calls;
        // Dismissing reports success at once, but the object must not be freed yet: the next line
        // still reads it, and the manager is still in the pass that called it.
        EXPECT_TRUE(manager().dismiss(box->id));
        EXPECT_GT(box->renders, 0); // still alive here
    });
    frames(3);
    clickButton<QuestionBox>(1, 2);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(manager().empty());
}

TEST_F(ConfirmBoxes, DisabledConfirmCannotBeClicked) {
    int calls = 0;
    // The last argument makes the box unconfirmable. The click lands on the disabled Confirm
    // button, so there is no callback and the box stays.
    manager().open<QuestionBox>(
        "", [&](QuestionBox*, int) { ++calls; }, 0u, false);
    frames(3);
    clickButton<QuestionBox>(1, 2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(manager().size(), 1u);
}

TEST_F(ConfirmBoxes, SecondOpenTakesNewArgumentsAndKeepsEnteredState) {
    int firstCalls = 0;
    std::string answeredWith;
    QuestionBox* first = manager().open<QuestionBox>("first", [&](QuestionBox*, int) { ++firstCalls; });
    frames(3);
    // Must be set before the second open(), which is when the new box copies the entered text from
    // this one. The test does not use the pointer after that.
    first->entered = "typed";
    QuestionBox* second = manager().open<QuestionBox>(
        "second", [&](QuestionBox* box, int) { answeredWith = box->setting + "/" + box->entered; });
    EXPECT_EQ(manager().size(), 1u);
    EXPECT_EQ(manager().find(ConfirmBoxManager::idOf<QuestionBox>()), second);
    // The replacement asks to be opened again, although a box with the same id was already
    // showing.
    EXPECT_TRUE(second->flags & OpenRequest);
    frames(3);
    clickButton<QuestionBox>(1, 2);
    // The first callback went away with its box. The answer joins the second call's setting with
    // the text entered in the first box.
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(answeredWith, "second/typed");
}

// With NoConfirm the box answers 2 by itself, without a click, in the first pass that finds it
// confirmable. Until then it waits and got stays 0.
TEST_F(ConfirmBoxes, NoConfirmClosesOnceConfirmable) {
    int got = 0;
    QuestionBox* box = manager().open<QuestionBox>(
        "", [&](QuestionBox*, int r) { got = r; }, NoConfirm, false);
    frames(3);
    EXPECT_EQ(got, 0);
    box->confirmable = true;
    frame();
    EXPECT_EQ(got, 2);
    EXPECT_TRUE(manager().empty());
}

TEST_F(ConfirmBoxes, KeepOnCloseSetInOnCloseKeepsTheBoxHidden) {
    int calls = 0;
    manager().open<QuestionBox>("", [&](QuestionBox* box, int) {
        ++calls;
        // Set while the box is already closing, so the manager has to look at the flag after
        // onClose returns, not before. The box then stays in the manager without being drawn, and
        // its callback is not repeated.
        box->flags |= KeepOnClose;
    });
    frames(3);
    clickButton<QuestionBox>(0, 2);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(manager().size(), 1u);
    frames(2);
    EXPECT_FALSE(window<QuestionBox>()->Active);
    EXPECT_EQ(calls, 1);
}

TEST_F(ConfirmBoxes, OnCloseMayOpenBoxesDuringThePass) {
    // One box opens another class, then its own class again from its callback.
    bool otherShown = false;
    manager().open<QuestionBox>("", [&](QuestionBox*, int) {
        manager().open<OtherBox>("", nullptr);
        // Opens the class whose box is closing at this moment. Removing the closing box must not
        // take the new one with the same id along, hence the size of 2 and the setting "again"
        // below.
        manager().open<QuestionBox>("again", nullptr);
    });
    frames(3);
    clickButton<QuestionBox>(1, 2);
    EXPECT_EQ(manager().size(), 2u);
    frames(3);
    ImGuiWindow* other = window<OtherBox>();
    ImGuiWindow* again = window<QuestionBox>();
    // Two popups opened at the same level replace each other, so the test asks for at least one of
    // them to be showing, not for both.
    otherShown = (other && other->Active) || (again && again->Active);
    EXPECT_TRUE(otherShown);
    auto* reopened = static_cast<QuestionBox*>(manager().find(ConfirmBoxManager::idOf<QuestionBox>()));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->setting, "again");
}

TEST_F(ConfirmBoxes, ButtonIdsStayTheSameInAnotherLanguage) {
    // A reference to the live dictionary, not a copy: changing an entry changes what the box draws
    // in the next frame.
    Tulm::Studio::TextTable::Dictionary& texts = *TextTable::instance().current();
    manager().open<QuestionBox>("", nullptr);
    frames(3);
    const ImVec2 cancel = button<QuestionBox>(0, 2);
    // Moves the mouse over Cancel without pressing, so the hovered id is the button's own id.
    ui.mouse(cancel, false);
    frames(2);
    const ImGuiID before = GImGui->HoveredId;
    ASSERT_NE(before, 0u);
    const std::string saved = TextTable::lookup(&texts, "Cancel");
    texts["Cancel"] = "Abbrechen";
    frames(2);
    // The mouse has not moved, so the same hovered id means that the id does not depend on the
    // translated label.
    EXPECT_EQ(GImGui->HoveredId, before);
    // The dictionary is shared with other tests, so the original text goes back. The ASSERT above
    // returns before the change, leaving nothing to restore in that case.
    texts["Cancel"] = saved;
}

TEST_F(ConfirmBoxes, FixedIdsKeepBoxesOfOneClassApart) {
    int first = 0;
    int second = 0;
    // Explicit ids bypass the one-box-per-class rule: both boxes are QuestionBoxes, yet the second
    // does not replace the first.
    manager().openWithId<QuestionBox>(101, "sync up", [&](QuestionBox*, int r) { first = r; });
    manager().openWithId<QuestionBox>(102, "sync down", [&](QuestionBox*, int r) { second = r; });
    EXPECT_EQ(manager().size(), 2u);
    ASSERT_NE(manager().find(101), nullptr);
    EXPECT_EQ(static_cast<QuestionBox*>(manager().find(101))->setting, "sync up");
    EXPECT_EQ(manager().find(102)->id, 102);
    // The later popup replaces the earlier one at the root level; Cancel answers the one showing.
    frames(3);
    ImGuiWindow* down = ImGui::FindWindowByName("###confirm.box.102");
    ImGuiWindow* up = ImGui::FindWindowByName("###confirm.box.101");
    ASSERT_NE(down, nullptr);
    const bool downShowing = down->Active;
    // On two bools this is an exclusive or: exactly one of the boxes may be active. The earlier
    // one may never have been given a window, so its pointer is checked first.
    EXPECT_NE(downShowing, up && up->Active);
}
