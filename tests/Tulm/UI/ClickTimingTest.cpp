// Double clicks on a number field of an idle editor: its frames come a quarter of a second apart, and the clicks are
// measured by their events' times, not by the frames that show them.
#include "Tulm/UI/ClickTiming.h"

#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Tulm::InputRecord;

InputRecord button(bool down, float x, float y, uint32_t time) {
    return InputRecord::makePointer(x, y, 0, down ? Tulm::PointerSlot::BEGAN : Tulm::PointerSlot::ENDED).at(time);
}
InputRecord bit(bool down, uint32_t time) {
    return (down ? InputRecord::makeSetMask(Tulm::InputBits::kLeftButton)
                 : InputRecord::makeClearMask(Tulm::InputBits::kLeftButton))
        .at(time);
}

} // namespace

TEST(ClickTiming, TwoQuickClicksOverSlowFramesEditTheNumber) {
    struct Case {
        const char* name;
        uint32_t gap; // ms from the first release to the second press
        bool timed;   // the presses measured by their events
        bool edits;
    };
    const Case cases[] = {
        {"0.1 s apart, timed by the events", 100, true, true},
        {"0.1 s apart, timed by the frames", 100, false, false},
        {"0.4 s apart", 400, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessUI ui;
        float value = 1.5f;
        ImGuiID field = 0;
        const auto body = HeadlessUI::inWindow("numbers", ImVec2(300, 120), [&] {
            ImGui::DragFloat("##number", &value, 0.1f);
            field = ImGui::GetItemID();
        });
        ui.frame(body);
        const ImVec2 at = ui.locate(field, ImVec2(0, 0), ImVec2(300, 120), body);
        ASSERT_GE(at.x, 0.0f);

        // Frames 0.25 s apart, each taking the events that happened before it, as the window sends them.
        ui.io().DeltaTime = 0.25f;
        Tulm::InputManager input;
        Tulm::ClickTiming timing;
        const uint32_t t = 10000;
        const uint32_t second = t + 80 + c.gap;
        const std::vector<InputRecord> events = {button(true, at.x, at.y, t + 10),       bit(true, t + 10),
                                                 button(false, at.x, at.y, t + 80),      bit(false, t + 80),
                                                 button(true, at.x, at.y, second),       bit(true, second),
                                                 button(false, at.x, at.y, second + 70), bit(false, second + 70)};
        size_t next = 0;
        for (uint32_t frame = t + 250; frame < t + 2000; frame += 250) {
            input.push(InputRecord::makePosition(at.x, at.y).at(frame));
            for (; next < events.size() && events[next].time <= frame; ++next) {
                input.push(events[next]);
            }
            const Tulm::InputState& state = input.buildState();
            ui.mouse(at, (state.mask & Tulm::InputBits::kLeftButton) != 0);
            if (c.timed) {
                timing.note(state);
                timing.apply(ui.io(), ImGui::GetTime());
            }
            ui.frame(body);
            if (ImGui::TempInputIsActive(field)) {
                break;
            }
        }
        EXPECT_EQ(ImGui::TempInputIsActive(field), c.edits);
    }
}
