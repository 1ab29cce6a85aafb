/*
 * Runs the custom ImGui widgets in a headless UI and checks what they return, where they land and
 * what they add to the draw list. A test usually wraps its widgets in a body that is drawn again
 * for every frame and stores results and item rectangles in captured variables. A first frame
 * yields the rectangles, then input is aimed at them and further frames let the widgets react.
 * Results must therefore be read after the frame that handles the input. The filter combo tests
 * share a fixture that holds this state, while the others keep it in locals.
 */
#include "Tulm/UI/Widgets.h"

#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/HeadlessUI.h"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <string>

namespace W = Tulm::Widgets;
namespace Key = Tulm::KeyCode;

namespace {

// A fixed window at the top-left corner, so that items land where a test can click them.
void inWindow(const std::function<void()>& body, ImGuiWindowFlags flags = 0) {
    // Position and size apply to the next Begin only, so they are set again in every frame.
    // NoSavedSettings keeps stored window settings from moving the window.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("test", nullptr, flags | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
}

ImVec2 center(const ImVec2& min, const ImVec2& max) {
    return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
}

} // namespace

TEST(Widgets, SectionHeaderOpensOnClickAndRemembers) {
    HeadlessUI ui;
    // Starts true so that the later check for false proves the header ran and is closed by
    // default.
    bool open = true;
    ImVec2 min;
    ImVec2 max;
    auto body = [&] {
        inWindow([&] {
            open = W::SectionHeader("Lighting");
            // The item rectangle belongs to the last item submitted, so it has to be read right
            // after the header.
            min = ImGui::GetItemRectMin();
            max = ImGui::GetItemRectMax();
        });
    };
    ui.frames(2, body);
    EXPECT_FALSE(open);
    ui.click(center(min, max), body);
    EXPECT_TRUE(open);
    ui.frames(3, body);
    EXPECT_TRUE(open);
    ui.click(center(min, max), body);
    EXPECT_FALSE(open);

    // The default only counts until the state is stored.
    bool other = false;
    ui.frame([&] { inWindow([&] { other = W::SectionHeader("Shadows", true, 0.0f); }); });
    EXPECT_TRUE(other);
}

class FilterComboTest : public ::testing::Test {
protected:
    // Draws one frame of the combo. FilterCombo gives null while closed; otherwise the items
    // follow and EndFilterCombo has to close the popup, so it is called only in that branch.
    // Status and filter are copied out because state turns null once the popup is gone, while the
    // copies keep their last values for the checks.
    void body() {
        inWindow([&] {
            ImGui::SetNextItemWidth(200);
            state = W::FilterCombo("##poi", "preview");
            if (!state) {
                // While open, the popup is the current window and holds the last item.
                comboMin = ImGui::GetItemRectMin();
            } else {
                status = state->status;
                filter = state->filter;
                for (const char* item : {"alpha", "beta", "gamma"}) {
                    // An empty filter shows all three items. "am" leaves only "gamma", and "b"
                    // only "beta".
                    if (filter.empty() || std::string(item).find(filter) != std::string::npos) {
                        W::SelectableFrame(item, false);
                    }
                }
                closed = W::EndFilterCombo();
            }
        });
    }
    std::function<void()> step() {
        return [this] { body(); };
    }
    // Needs a closed combo, since the first frame is what records comboMin. Press and release then
    // get a frame each so that ImGui sees a full click. The item is 200 px wide and starts near
    // the window's left edge, so x = 100 falls inside it.
    void open() {
        ui.frame(step());
        ui.mouse(ImVec2(100, comboMin.y + 5), true);
        ui.frame(step());
        ui.mouse(ImVec2(100, comboMin.y + 5), false);
        ui.frame(step());
    }
    // Queues the whole text before running one frame, so the filter sees it as a single edit and
    // the EDITED status can be checked straight after. The cast takes one byte per character, so
    // the text must be ASCII.
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            ui.io().AddInputCharacter(static_cast<unsigned>(*c));
        }
        ui.frame(step());
    }

    HeadlessUI ui;
    W::FilterState* state = nullptr;
    // Starts at a value that stands for no open frame seen yet.
    int status = -1;
    std::string filter;
    bool closed = false;
    ImVec2 comboMin;
};

using FilterCombo = FilterComboTest;

TEST_F(FilterCombo, StatusesOverOneOpening) {
    ui.frame(step());
    EXPECT_EQ(state, nullptr);
    open();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(status, W::FilterState::OPENED);
    EXPECT_FALSE(closed);

    ui.frames(2, step());
    EXPECT_EQ(status, W::FilterState::OPEN);
    type("am");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(status, W::FilterState::EDITED);
    EXPECT_EQ(filter, "am");
    // EDITED holds only for the frame in which the text changed; without new input the status
    // falls back to OPEN.
    ui.frame(step());
    EXPECT_EQ(status, W::FilterState::OPEN);

    ui.setKey(Key::kDown, true);
    ui.frame(step());
    EXPECT_EQ(state->navDir, 1);
    // The release is only recorded here and takes effect in the next frame, the one that also sees
    // Enter go down.
    ui.setKey(Key::kDown, false);

    ui.setKey(Key::kEnter, true);
    ui.frame(step());
    ui.setKey(Key::kEnter, false);
    // Acceptance and closing are reported in the same frame, while the popup is still being drawn.
    // Only the frame after that returns null.
    EXPECT_EQ(status, W::FilterState::ACCEPTED);
    EXPECT_TRUE(closed);
    ui.frame(step());
    EXPECT_EQ(state, nullptr);

    // A new opening starts from scratch.
    open();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(status, W::FilterState::OPENED);
    // The copy still held "am" from the first opening, so an empty value shows that the new
    // opening delivered a cleared filter.
    EXPECT_EQ(filter, "");
}

TEST_F(FilterCombo, EscapeCancels) {
    open();
    ui.frames(2, step());
    type("b");
    // The filter holds text at this point, and a single Escape still cancels the popup rather than
    // just clearing the text.
    ui.setKey(Key::kEscape, true);
    ui.frame(step());
    ui.setKey(Key::kEscape, false);
    EXPECT_EQ(status, W::FilterState::CANCELLED);
    EXPECT_TRUE(closed);
    ui.frame(step());
    EXPECT_EQ(state, nullptr);
}

namespace {

// Draw order of the first triangle in colour `color` (its place in the index buffer), or -1. Channels reorder
// indices, not vertices.
int firstVertexOf(const ImDrawList* drawList, ImU32 color) {
    // The result is useful only for comparing order: a smaller place is drawn earlier and so lies
    // behind. Indices are looked up without a draw command's vertex offset, which suits the small
    // draw lists used here.
    for (int i = 0; i < drawList->IdxBuffer.Size; ++i) {
        if (drawList->VtxBuffer[drawList->IdxBuffer[i]].col == color) {
            return i;
        }
    }
    return -1;
}

} // namespace

TEST(Widgets, NestedGroupPanelsDrawBehindTheirContents) {
    HeadlessUI ui;
    // Each colour is used for one thing only, so finding it in the draw list identifies the panel
    // or content that drew it.
    const ImU32 outerColor = IM_COL32(10, 0, 0, 255);
    const ImU32 innerColor = IM_COL32(0, 20, 0, 255);
    const ImU32 contentColor = IM_COL32(0, 0, 30, 255);
    ImDrawList* drawList = nullptr;
    ImVec2 outerMin;
    ImVec2 innerMin;
    ui.frame([&] {
        inWindow([&] {
            W::GroupPanel::begin(ImVec2(8, 8));
            ImGui::TextUnformatted("outer");
            W::GroupPanel::begin(ImVec2(4, 4));
            ImVec2 p = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddRectFilled(p, p + ImVec2(20, 20), contentColor);
            ImGui::Dummy(ImVec2(20, 20));
            W::GroupPanel::end(ImGui::ColorConvertU32ToFloat4(innerColor), ImDrawFlags_RoundCornersAll, 0.0f);
            // Gives the rectangle of the panel just ended, so it must be read before the outer
            // end() replaces it.
            innerMin = W::GroupPanelRectMin();
            W::GroupPanel::end(ImGui::ColorConvertU32ToFloat4(outerColor), ImDrawFlags_RoundCornersAll, 0.0f);
            outerMin = W::GroupPanelRectMin();
            drawList = ImGui::GetWindowDrawList();
        });
    });
    int outer = firstVertexOf(drawList, outerColor);
    int inner = firstVertexOf(drawList, innerColor);
    int content = firstVertexOf(drawList, contentColor);
    ASSERT_GE(outer, 0);
    ASSERT_GE(inner, 0);
    ASSERT_GE(content, 0);
    EXPECT_LT(outer, inner);
    EXPECT_LT(inner, content);
    // The inner panel starts 8 px in, which is the outer panel's horizontal padding, and lower
    // down because the "outer" text line comes first.
    EXPECT_FLOAT_EQ(innerMin.x, outerMin.x + 8.0f);
    EXPECT_GT(innerMin.y, outerMin.y);
}

TEST(Widgets, DeeplyNestedGroupPanelsStayInTheSplitter) {
    HeadlessUI ui;
    // Nine panels more than have a level of their own, so the surplus ones must cope without one.
    const int depth = W::GroupPanel::kMaxDepth + 9;
    const ImU32 contentColor = IM_COL32(0, 0, 30, 255);
    const ImU32 deepestBackground = IM_COL32(0, 40, 0, 255);
    ImDrawList* drawList = nullptr;
    ui.frames(2, [&] {
        inWindow([&] {
            for (int i = 0; i < depth; ++i) {
                W::GroupPanel::begin(ImVec2(1, 1));
            }
            ImVec2 p = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddRectFilled(p, p + ImVec2(4, 4), contentColor);
            ImGui::Dummy(ImVec2(4, 4));
            for (int i = 0; i < depth; ++i) {
                // Panels close from the innermost outwards, so step i closes panel number depth -
                // i, counted from the outside. The condition holds at i = 9, after the nine
                // surplus panels, and so picks panel number kMaxDepth.
                ImU32 color =
                    i + 1 == depth - W::GroupPanel::kMaxDepth + 1 ? deepestBackground : IM_COL32(1, 1, 1, 255);
                W::GroupPanel::end(ImGui::ColorConvertU32ToFloat4(color), ImDrawFlags_RoundCornersAll, 0.0f);
            }
            drawList = ImGui::GetWindowDrawList();
        });
    });
    // The deepest panel with its own level still draws behind the contents, which survived the merge.
    int content = firstVertexOf(drawList, contentColor);
    int background = firstVertexOf(drawList, deepestBackground);
    // A result of -1 would mean that the triangles were lost when the levels were merged.
    ASSERT_GE(content, 0);
    ASSERT_GE(background, 0);
    EXPECT_LT(background, content);
    // Balanced again: a later panel starts a fresh split.
    ui.frame([&] {
        inWindow([&] {
            W::GroupPanelBegin();
            ImGui::TextUnformatted("again");
            W::GroupPanelEnd();
        });
    });
}

TEST(Widgets, DragDoubleClampsOnlyWithARange) {
    HeadlessUI ui;
    double free = 0.0;
    double ranged = 0.0;
    ImVec2 freeCenter;
    ImVec2 rangedCenter;
    auto body = [&] {
        inWindow([&] {
            // Equal bounds, 0 and 0, stand for no range, so this value may grow freely, while the
            // second one has a real range up to 10.
            W::DragDouble("free", &free, "%.3f", 0, 1.0f, 0.0f, 0.0f);
            freeCenter = center(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            W::DragDouble("ranged", &ranged, "%.3f", 0, 1.0f, 0.0f, 10.0f);
            rangedCenter = center(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        });
    };
    ui.frame(body);
    for (ImVec2 start : {freeCenter, rangedCenter}) {
        // ImGui must see the pointer over the item before the press. The movement is then spread
        // over four frames of 20 px, because dragging works from the change in position between
        // frames.
        ui.mouse(start, false);
        ui.frame(body);
        ui.mouse(start, true);
        ui.frame(body);
        for (int i = 1; i <= 4; ++i) {
            ui.mouse(ImVec2(start.x + 20.0f * i, start.y), true);
            ui.frame(body);
        }
        ui.mouse(ImVec2(start.x + 80.0f, start.y), false);
        ui.frame(body);
    }
    // The 80 px drag is the same for both: the free value passes 50, with room left for the
    // distance ImGui ignores before a drag starts, and the ranged one stops exactly at its upper
    // bound.
    EXPECT_GT(free, 50.0);
    EXPECT_DOUBLE_EQ(ranged, 10.0);
}

TEST(Widgets, MenuItemInAMenuBarDrawsNothing) {
    HeadlessUI ui;
    bool result = true;
    // The two counts start out different and result starts true, so the checks fail if the menu
    // bar's contents never ran.
    int verticesBefore = -1;
    int verticesAfter = -2;
    ImVec2 cursorBefore;
    ImVec2 cursorAfter;
    ui.frames(2, [&] {
        inWindow(
            [&] {
                ASSERT_TRUE(ImGui::BeginMenuBar());
                ImDrawList* drawList = ImGui::GetWindowDrawList();
                verticesBefore = drawList->VtxBuffer.Size;
                cursorBefore = ImGui::GetCursorScreenPos();
                result = W::MenuItem("Open", "Ctrl+O");
                verticesAfter = drawList->VtxBuffer.Size;
                cursorAfter = ImGui::GetCursorScreenPos();
                ImGui::EndMenuBar();
            },
            ImGuiWindowFlags_MenuBar);
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(verticesBefore, verticesAfter);
    // A menu bar lays its items out from left to right, so an unchanged x means the item took up
    // no room.
    EXPECT_EQ(cursorBefore.x, cursorAfter.x);
}

// The menus of a window's menu bar: each label shows and takes a click, the opened menu's items answer, and with
// one menu open the pointer moving onto the next opens that one instead.
TEST(Widgets, MenusOfAMenuBarShowAndOpen) {
    HeadlessUI ui;
    ImVec2 fileMin, fileMax, helpMin, helpMax, itemCenter;
    bool fileOpen = false;
    bool helpOpen = false;
    bool chosen = false;
    int labelVertices = 0;
    auto body = [&] {
        inWindow(
            [&] {
                ASSERT_TRUE(ImGui::BeginMenuBar());
                ImDrawList* drawList = ImGui::GetWindowDrawList();
                const int before = drawList->VtxBuffer.Size;
                fileOpen = W::BeginMenu("File###menu.file");
                fileMin = ImGui::GetItemRectMin();
                fileMax = ImGui::GetItemRectMax();
                if (fileOpen) {
                    // The item returns true only in the frame of its click, and a click spans
                    // several frames, so the result is accumulated.
                    chosen |= W::MenuItem("New", "Ctrl+N");
                    itemCenter = center(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                    W::EndMenu();
                } else {
                    // Counted only while the menu is closed, so the vertices are those of the
                    // label in the bar and not of an open popup.
                    labelVertices = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
                }
                helpOpen = W::BeginMenu("Help###menu.help");
                helpMin = ImGui::GetItemRectMin();
                helpMax = ImGui::GetItemRectMax();
                if (helpOpen) {
                    W::EndMenu();
                }
                ImGui::EndMenuBar();
            },
            ImGuiWindowFlags_MenuBar);
    };
    ui.frames(2, body);
    EXPECT_GT(labelVertices, 0);
    EXPECT_GT(fileMax.x - fileMin.x, 10.0f);
    EXPECT_GE(helpMin.x, fileMax.x);
    EXPECT_FALSE(fileOpen);

    ui.click(center(fileMin, fileMax), body);
    ui.frame(body);
    ASSERT_TRUE(fileOpen);
    EXPECT_GT(itemCenter.y, fileMax.y);
    ui.click(itemCenter, body);
    EXPECT_TRUE(chosen);

    // Opens the menu again after the choice, so that the pointer can move from an open menu to its
    // neighbour.
    ui.click(center(fileMin, fileMax), body);
    ui.frame(body);
    ASSERT_TRUE(fileOpen);
    // Only the pointer moves, with no button down; the extra frames give the switch between menus
    // time to happen.
    ui.mouse(center(helpMin, helpMax), false);
    ui.frames(3, body);
    EXPECT_FALSE(fileOpen);
    EXPECT_TRUE(helpOpen);
}

TEST(Widgets, MenuItemInAMenuReportsItsClick) {
    HeadlessUI ui;
    bool checked = false;
    ImVec2 itemCenter;
    auto body = [&] {
        inWindow([&] {
            // Stands directly in the window rather than in a menu bar, so the item is drawn and
            // takes clicks. Each click flips the bool it was given, hence the second one that
            // turns it off.
            W::MenuItemToggle("Grid", "Ctrl+G", &checked);
            itemCenter = center(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        });
    };
    ui.frame(body);
    ui.click(itemCenter, body);
    EXPECT_TRUE(checked);
    ui.click(itemCenter, body);
    EXPECT_FALSE(checked);
}

TEST(Widgets, FramedTextFCutsLongText) {
    HeadlessUI ui;
    const std::string longText(300, 'x');
    float width = 0.0f;
    float expected = 0.0f;
    ui.frame([&] {
        inWindow([&] {
            // Outside text always goes through "%s".
            W::FramedTextF("%s", longText.c_str());
            width = ImGui::GetItemRectSize().x;
            // Of the 300 characters, 127 are expected to remain, so the width is that of 127
            // characters plus the frame padding on both sides.
            expected = ImGui::CalcTextSize(longText.c_str(), longText.c_str() + 127).x +
                       ImGui::GetStyle().FramePadding.x * 2.0f;
        });
    });
    EXPECT_FLOAT_EQ(width, expected);
}

TEST(Widgets, WidgetTextTable) {
    // An id without text gives null. This has to be checked before setText fills the entry.
    EXPECT_EQ(W::getText(12345), nullptr);
    W::setText(12345, "mark");
    EXPECT_STREQ(W::getText(12345), "mark");
}

TEST_F(FilterCombo, ClickingTheFilterKeepsThePopupOpen) {
    open();
    ui.frames(2, step());
    // ImGui's own name for a first-level combo popup. The assertion below makes sure that the
    // click lands above this window, on the combo itself, where a click outside the popup would
    // normally close it.
    const float popupTop = ImGui::FindWindowByName("##Combo_00")->Pos.y;
    ASSERT_LT(comboMin.y + 5, popupTop);
    ui.click(ImVec2(60, comboMin.y + 5), step());
    // One more frame lets a close caused by the click show up as a null state. Typing afterwards
    // checks that the filter still receives text.
    ui.frame(step());
    ASSERT_NE(state, nullptr);
    type("g");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(filter, "g");
}
