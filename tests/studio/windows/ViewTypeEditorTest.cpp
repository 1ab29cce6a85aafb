// The type editor over the stages of a project: order, the chosen object after a removal, the missing delete of
// immutable objects, an empty class and the window ids of two editors.
#include "studio/windows/ViewTypeEditor.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/core/GlobalContext.h"

#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;

namespace {

class TypeEditor : public TreeFixture {
protected:
    TypeEditor() {
        saved = GlobalContext::Instance()->project;
        GlobalContext::Instance()->project = project;
        ui.io().DisplaySize = ImVec2(1280, 800);
        first = addStage(nullptr, "First");
        second = addStage(nullptr, "Second");
        fixed = addStage(nullptr, "Fixed");
        fixed->state |= Statable::Immutable;
        frame();
        editor.open = true;
    }
    ~TypeEditor() override { GlobalContext::Instance()->project = saved; }

    void step() {
        frame();
        ui.frame([this] { editor.render("stage"); });
    }
    // The delete button at the right end of list row `row`, else the row's label.
    ImVec2 at(size_t row, bool deleteButton) const {
        const auto& [min, max] = editor.rowRects.at(row);
        const float y = (min.y + max.y) * 0.5f;
        return deleteButton ? ImVec2(max.x - ImGui::GetFrameHeight() * 0.5f, y) : ImVec2(min.x + 10.0f, y);
    }
    void clickAt(ImVec2 pos) {
        ui.mouse(pos, false);
        step();
        ui.mouse(pos, true);
        step();
        ui.mouse(pos, false);
        step();
        step();
    }

    HeadlessUI ui;
    ViewTypeEditor<Stage> editor;
    Stage* first;
    Stage* second;
    Stage* fixed;
    Project* saved;
};

TEST_F(TypeEditor, ImmutableFirstAndRemovalChoosesTheFirstLeft) {
    step();
    step();
    ASSERT_EQ(editor.objects, (std::vector<Identifiable*>{fixed, first, second}));
    EXPECT_EQ(editor.current, fixed);

    // The immutable row has no delete button: a click there chooses the row instead.
    clickAt(at(0, true));
    EXPECT_FALSE(fixed->isRemoved());

    clickAt(at(2, false));
    ASSERT_EQ(editor.current, second);
    clickAt(at(2, true));
    EXPECT_TRUE(second->isRemoved());
    EXPECT_EQ(editor.objects, (std::vector<Identifiable*>{fixed, first}));
    EXPECT_EQ(editor.current, fixed);
}

TEST_F(TypeEditor, AnEmptyClassListsNothing) {
    ViewTypeEditor<StageGroup> groups;
    groups.accept = [](const Identifiable* object, void*) { return object->name != "root"; };
    groups.open = true;
    ui.frame([&] { groups.render("group"); });
    EXPECT_TRUE(groups.objects.empty());
    EXPECT_EQ(groups.current, nullptr);
    EXPECT_NE(groups.windowLabel(), editor.windowLabel());
    groups.title = editor.title = "Same";
    EXPECT_NE(groups.windowLabel(), editor.windowLabel()) << "the same title, two windows";
}

} // namespace
