// The transform editors: one history entry per drag, a typed rotation applied on Enter, the multiple editor's
// one undo step and its "*" fields, scale 0, and numbers under a German locale.
#include "studio/panels/TransformEditor.h"

#include "studio/widgets/TransformParts.h"
#include "studio/commands/CommandFixture.h"

#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using namespace CommandTests;

namespace {

constexpr double kEps = 1e-9;

// Compares element by element, with the column index first as mat4 stores them, so a failure names
// the column and row that differ: column 3 is the translation, columns 0 to 2 the scaled axes.
void expectNear(const mat4& a, const mat4& b, double eps, const char* what) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(a[c][r], b[c][r], eps) << what << " at column " << c << " row " << r;
        }
    }
}

class TransformEditors : public CommandFixture {
protected:
    TransformEditors() {
        items = addItems(layer, "ABC");
        frame();
    }
    // The window every test draws into; `editor` runs inside it. The manager flushes after each frame, as the
    // editor's frame does.
    std::function<void()> window(const std::function<void()>& editor) {
        return [this, editor] {
            // Position and size are set before Begin on each frame, so that the points worked out
            // from one frame still hit the same fields in the next.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 400));
            ImGui::Begin("Editable");
            // Both values are read before the editor draws, while the cursor still stands at the
            // top left of its first row. component() and field() build on them, so a test must
            // draw one frame before it asks for a point.
            rowStart = ImGui::GetCursorScreenPos();
            itemWidth = ImGui::CalcItemWidth();
            editor();
            ImGui::End();
            manager.flush();
        };
    }
    // The centre of component `axis` of the three-component row `row`.
    ImVec2 component(int row, int axis) const {
        const ImGuiStyle& style = ImGui::GetStyle();
        // The row is split into three equal fields with two inner gaps between them. With a width
        // of 300 and a gap of 4 each field is 97.33 wide, and axis 1 has its centre at 97.33 * 1.5
        // + 4 = 150, the middle of the row.
        const float one = (itemWidth - style.ItemInnerSpacing.x * 2) / 3;
        return ImVec2(rowStart.x + one * (float(axis) + 0.5f) + style.ItemInnerSpacing.x * float(axis),
                      rowStart.y + (ImGui::GetFrameHeight() + style.ItemSpacing.y) * float(row) +
                          ImGui::GetFrameHeight() / 2);
    }
    // The centre of field `row` of the multiple editor.
    ImVec2 field(int row) const {
        // Here each value has a full-width row of its own, unlike the three to a row of the single
        // editor. The tests use row 0 for translation x and row 7 for scale y.
        const ImGuiStyle& style = ImGui::GetStyle();
        return ImVec2(rowStart.x + itemWidth / 2, rowStart.y +
                                                      (ImGui::GetFrameHeight() + style.ItemSpacing.y) * float(row) +
                                                      ImGui::GetFrameHeight() / 2);
    }
    // The text the active field edits.
    std::string activeText() const {
        // The buffer has no data until a text field has been edited, and a std::string must not be
        // built from null.
        return ui.context->InputTextState.TextA.Data ? ui.context->InputTextState.TextA.Data : "";
    }

    HeadlessUI ui;
    std::vector<LinkedModel*> items;
    ImVec2 rowStart;
    float itemWidth = 0;
};

} // namespace

TEST(TransformParts, RoundTripsAndFormula) {
    TransformParts parts;
    parts.translation[0] = 3, parts.translation[1] = -2, parts.translation[2] = 7;
    parts.euler[0] = 30, parts.euler[1] = -20, parts.euler[2] = 75;
    parts.scale[0] = 2, parts.scale[1] = 0.5, parts.scale[2] = 4;
    // The angles were written straight into the array, so the quaternion has to be brought in line
    // with them before the matrix is composed. The scale change further down needs no such call.
    parts.updateQuaternion();
    const mat4 m = TransformParts::toMatrix(parts);
    TransformParts back;
    TransformParts::fromMatrix(back, m);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.translation[i], parts.translation[i], kEps);
        // The angles come back through trigonometric functions and are in degrees, hence the wider
        // tolerance.
        EXPECT_NEAR(back.euler[i], parts.euler[i], 1e-7);
        EXPECT_NEAR(back.scale[i], parts.scale[i], kEps);
    }
    // The angles rotate about x first, then y, then z (fixed axes): R = Rz * Ry * Rx.
    const double rad = 0.017453292519943295;
    // Read from the right: the matrix scales first, then turns about x, y and z, and moves last.
    // The factor rad is pi / 180, as the parts hold degrees.
    const mat4 expected = mat4::translation(double3(3, -2, 7)) * mat4::rotation(75 * rad, double3(0, 0, 1)) *
                          mat4::rotation(-20 * rad, double3(0, 1, 0)) * mat4::rotation(30 * rad, double3(1, 0, 0)) *
                          mat4::scaling(double3(2, 0.5, 4));
    expectNear(m, expected, 1e-12, "composed");
    // A zero scale is kept invertible.
    parts.scale[1] = 0;
    // The length of column 1 is the y scale. With a true zero the column would vanish and the
    // matrix would have no inverse; it comes out as 1e-6 instead.
    EXPECT_NEAR(length(TransformParts::toMatrix(parts)[1].xyz), 1e-6, 1e-15);
}

TEST_F(TransformEditors, ThirtyFrameDragIsOneUndoEntry) {
    const mat4 before = mat4::translation(double3(1, 2, 3));
    items[0]->setTransform(before);
    auto draw = window([&] { RenderTransformEditor(items[0], &manager); });
    ui.frame(draw);
    const ImVec2 from = component(0, 0);
    int changes = 0;
    // Starts at the x the item already has, so a frame that has not moved it yet is not counted as
    // a change.
    double last = 1;
    ui.drag(from, ImVec2(from.x + 90, from.y), 30, draw, [&] {
        const double x = items[0]->getTransform()[3].x;
        changes += x != last;
        last = x;
    });
    ui.frames(2, draw);
    // The callback compares x as the drag goes on, so this shows that the item follows the pointer
    // during the drag and does not jump at its end.
    EXPECT_GT(changes, 20);
    // 90 pixels at 0.1 each would take x from 1 to about 10; the bound of 5 leaves room for the
    // pixels used up before the drag starts.
    EXPECT_GT(items[0]->getTransform()[3].x, 5.0); // 0.1 per pixel
    ASSERT_EQ(manager.history().count(), 1);
    undo();
    expectNear(items[0]->getTransform(), before, kEps, "after undo");
}

TEST_F(TransformEditors, TypedRotationAppliesOnEnter) {
    auto draw = window([&] { RenderTransformEditor(items[0], &manager); });
    ui.frame(draw);
    // Row 1 holds the rotation and axis 0 is x. The double click turns the drag field into a text
    // field.
    ui.doubleClick(component(1, 0), draw);
    ui.retype("90", draw);
    ui.frames(2, draw);
    EXPECT_EQ(manager.history().count(), 0) << "nothing applies while typing";
    expectNear(items[0]->getTransform(), mat4(), kEps, "while typing");
    ui.tap(Tulm::KeyCode::kEnter, draw);
    ui.frames(2, draw);
    ASSERT_EQ(manager.history().count(), 1);
    const double rad = 0.017453292519943295;
    expectNear(items[0]->getTransform(), mat4::rotation(90 * rad, double3(1, 0, 0)), 1e-9, "rotated");
}

TEST_F(TransformEditors, TypedZeroScaleIsStoredAsTheSmallestScale) {
    auto draw = window([&] { RenderTransformEditor(items[0], &manager); });
    ui.frame(draw);
    // Row 2 holds the scale. The other axes have to keep their 1, so the lower bound touches the
    // typed component alone.
    ui.doubleClick(component(2, 0), draw);
    ui.retype("0", draw);
    ui.tap(Tulm::KeyCode::kEnter, draw);
    ui.frames(2, draw);
    EXPECT_DOUBLE_EQ(items[0]->getTransform()[0][0], 1e-6);
    EXPECT_DOUBLE_EQ(items[0]->getTransform()[1][1], 1.0);
}

TEST_F(TransformEditors, MultipleEditorAppliesEnteredValuesAsOneStep) {
    const char* saved = std::setlocale(LC_ALL, nullptr);
    // Calling setlocale with null only asks for the name, and the string it returns may be
    // overwritten by the next call, so the name is copied before the locale is changed.
    const std::string savedLocale = saved ? saved : "C";
    // If the locale is not installed the call returns null and changes nothing. The test then
    // still runs in the locale it had and reports itself as skipped at the end.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr; // numbers must keep their dot
    items[0]->setTransform(mat4::translation(double3(1, 0, 0)));
    items[1]->setTransform(mat4::translation(double3(0, 5, 0)));
    project->selection().Assign({items[0], items[1], items[2]});
    frame();
    TransformEditorMultiple state;
    auto draw = window([&] {
        // Synced before each draw, so that the records follow the selection; the change to two
        // items at the end relies on it.
        state.sync(project, false);
        RenderTransformEditorMultiple(state, &manager);
    });
    ui.frame(draw);
    ASSERT_EQ(state.records.size(), 3u);
    EXPECT_EQ(state.entered, 0u);
    // Every field shows "*" before anything is entered.
    ui.click(field(7), draw);
    EXPECT_EQ(activeText(), "*");
    ui.retype("2", draw);
    ui.tap(Tulm::KeyCode::kEnter, draw);
    ui.frames(2, draw);
    ASSERT_EQ(manager.history().count(), 1);
    // One entry set scale y on the three items. Scale x and the second item's y of 5 were not
    // entered, so each item keeps its own.
    for (LinkedModel* item : items) {
        EXPECT_NEAR(length(item->getTransform()[1].xyz), 2.0, kEps);
        EXPECT_NEAR(length(item->getTransform()[0].xyz), 1.0, kEps);
    }
    EXPECT_NEAR(items[1]->getTransform()[3].y, 5.0, kEps);
    // The field now shows the value, with a dot in any locale.
    ui.click(field(7), draw);
    EXPECT_EQ(activeText(), "2.000000");
    ui.tap(Tulm::KeyCode::kEscape, draw);

    // A later entry applies the earlier ones again, as one more step.
    ui.click(field(0), draw);
    ui.retype("4.5", draw);
    ui.tap(Tulm::KeyCode::kEnter, draw);
    ui.frames(2, draw);
    ASSERT_EQ(manager.history().count(), 2);
    for (LinkedModel* item : items) {
        EXPECT_NEAR(item->getTransform()[3].x, 4.5, kEps);
        EXPECT_NEAR(length(item->getTransform()[1].xyz), 2.0, kEps);
    }
    // One undo per entered value: the first takes back x = 4.5, the second the scale of 2, which
    // leaves item 0 at its starting x of 1.
    undo();
    undo();
    EXPECT_NEAR(items[0]->getTransform()[3].x, 1.0, kEps);
    EXPECT_NEAR(length(items[2]->getTransform()[1].xyz), 1.0, kEps);

    // Another selection: every field is "*" again.
    project->selection().Assign({items[0], items[1]});
    frame();
    ui.frame(draw);
    EXPECT_EQ(state.entered, 0u);
    EXPECT_EQ(state.records.size(), 2u);
    // Has to come before the skip, because GTEST_SKIP returns from the test and would leave the
    // German locale to the tests that follow.
    std::setlocale(LC_ALL, savedLocale.c_str());
    if (!german) {
        GTEST_SKIP() << "ran in the C locale only: no de_DE.UTF-8 locale";
    }
}
