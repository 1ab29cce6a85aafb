// Finders: narrowing, highlighting, wrapping, the CRS catalogue's separator, dead and removed values.
#include "studio/widgets/FinderContext.h"

#include "studio/core/GlobalContext.h"
#include "studio/widgets/ObjectLabel.h"
#include "studio/widgets/RenderFinder.h"
#include "studio/document/Asset.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace DocumentTree;
using Tulm::Coord::CRS;
namespace Studio = Tulm::Studio;

namespace {

// Three stages in a project, plus a panel with a stage combo that is driven by simulated mouse and
// keyboard. The tests either go through that combo or use a FinderContext directly on the same
// project.
class Finders : public TreeFixture {
protected:
    Finders() {
        alpha = addStage(nullptr, "Alpha");
        beta = addStage(nullptr, "Beta");
        gamma = addStage(nullptr, "Gamma");
        frame();
        Studio::GlobalContext::Instance()->SetProject(project);
    }
    // The global context outlives the fixture, so it must not keep pointing at this test's
    // project.
    ~Finders() override { Studio::GlobalContext::Instance()->SetProject(nullptr); }

    // A window at the origin with the stage combo; remembers the combo's frame while it is closed.
    void body() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("panel");
        Stage* picked = nullptr;
        // Taken inside the window, because ImGui seeds ids with the current window. finder() looks
        // up the combo's state under this id, so body() must have run before it.
        stageId = ImGui::GetID("Stage");
        const bool wasOpen = opened;
        // The pick is taken over only when the combo reports a choice; choices counts these
        // reports, so a test can tell no choice from a repeated one.
        if (StageCombo("Stage", current, &picked, nullptr, "-")) {
            chosen = picked;
            ++choices;
        }
        // The rectangle is that of the last item drawn. It is recorded only until open() sets the
        // flag, so later frames keep the position measured on the closed combo.
        if (!wasOpen && !opened) {
            comboCentre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                                 (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        }
        ImGui::End();
    }
    Impl::FinderContextRenderUI<Identifiable>* finder() {
        return Impl::FinderContextRenderUI<Identifiable>::instance(stageId);
    }
    // The first frame is needed before the click, since it measures where the combo is. The two
    // frames after the click let the popup appear and settle.
    void open() {
        auto draw = [this] { body(); };
        ui.frame(draw);
        ui.click(comboCentre, draw);
        opened = true;
        ui.frames(2, draw);
    }

    HeadlessUI ui;
    Stage* alpha;
    Stage* beta;
    Stage* gamma;
    Stage* current = nullptr;
    Stage* chosen = nullptr;
    int choices = 0;
    bool opened = false;
    ImGuiID stageId = 0;
    ImVec2 comboCentre;
};

} // namespace

TEST_F(Finders, StageFinderNarrowsAndEnterChooses) {
    current = alpha;
    open();
    auto draw = [this] { body(); };
    Impl::FinderContextRenderUI<Identifiable>* state = finder();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->open);
    // The highlight starts on the current value, not simply on the first entry.
    EXPECT_EQ(state->highlighted, alpha);
    EXPECT_EQ(state->list.size(), 3u);
    // "et" is in "Beta" only.
    ui.type("et", draw);
    // One more frame after typing, so that the list reflects the whole text. The highlight has to
    // move as well, because Alpha is no longer in the list.
    ui.frame(draw);
    ASSERT_EQ(state->list.size(), 1u);
    EXPECT_EQ(state->highlighted, beta);
    ui.tap(Tulm::KeyCode::kEnter, draw);
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(chosen, beta);
}

TEST_F(Finders, EnterOnNoMatchChoosesNothingWithoutNone) {
    current = alpha;
    open();
    auto draw = [this] { body(); };
    ui.type("zzz", draw);
    ui.frame(draw);
    ASSERT_TRUE(finder()->list.empty());
    // With no entry left there is nothing to highlight, so Enter must not report a choice, not
    // even a null one.
    ui.tap(Tulm::KeyCode::kEnter, draw);
    EXPECT_EQ(choices, 0);
}

TEST_F(Finders, UpAndDownWrapAndSortByName) {
    current = gamma;
    open();
    auto draw = [this] { body(); };
    auto* state = finder();
    ASSERT_EQ(state->list.size(), 3u);
    EXPECT_EQ(state->list[0], alpha);
    EXPECT_EQ(state->list[2], gamma);
    EXPECT_EQ(state->highlighted, gamma);
    ui.tap(Tulm::KeyCode::kDown, draw);
    EXPECT_EQ(state->highlighted, alpha); // from the last to the first
    ASSERT_NE(state->filterText, nullptr);
    EXPECT_EQ(*state->filterText, "Alpha"); // the field shows the highlighted name
    // Up from the first entry reaches Gamma, so the list still holds all three. The name that Down
    // wrote into the field was not applied as a filter.
    ui.tap(Tulm::KeyCode::kUp, draw);
    EXPECT_EQ(state->highlighted, gamma);
}

// Index -1 means nothing is highlighted: a step down then goes to 0 and a step up to the last
// entry, 2. Without wrapping, a step past either end stays there, and step 0 leaves the index
// alone.
TEST_F(Finders, MoveTable) {
    struct Case {
        int startIndex;
        int step;
        bool wrap;
        int expected;
    } cases[] = {{-1, -1, true, 2}, {-1, 1, true, 0},  {2, 1, true, 0}, {0, -1, true, 2},
                 {2, 1, false, 2},  {0, -1, false, 0}, {1, 0, true, 1}};
    for (const Case& c : cases) {
        FinderContext<Identifiable> finder;
        // Without the null entry the three stages occupy indices 0 to 2, which the table relies
        // on.
        finder.allowNone = false;
        finder.candidateClass = &typeid(Stage);
        finder.refresh(project);
        // Highlighted value and index describe the same position, so both are set to agree before
        // the move.
        finder.highlighted = c.startIndex >= 0 ? finder.list[static_cast<size_t>(c.startIndex)] : nullptr;
        finder.index = c.startIndex;
        finder.move(c.step, c.wrap);
        EXPECT_EQ(finder.index, c.expected) << c.startIndex << " " << c.step << " " << c.wrap;
    }
}

TEST_F(Finders, ArrowsOnAnEmptyListDoNothing) {
    FinderContext<Identifiable> finder;
    std::string text = "nothing matches this";
    // The finder keeps a pointer to the text, so the string has to live as long as the finder uses
    // it.
    finder.filterText = &text;
    finder.candidateClass = &typeid(Stage);
    finder.refresh(project);
    ASSERT_TRUE(finder.list.empty());
    for (int step : {-1, 1}) {
        finder.move(step, true);
        EXPECT_EQ(finder.index, -1);
        EXPECT_EQ(finder.highlighted, nullptr);
    }
}

TEST_F(Finders, NoneEntryOnlyWhileTheFilterIsEmpty) {
    FinderContext<Identifiable> finder;
    finder.autoSelectFirst = false;
    finder.candidateClass = &typeid(Stage);
    std::string text;
    finder.filterText = &text;
    finder.refresh(project);
    // Three stages plus the null entry, which comes first.
    ASSERT_EQ(finder.list.size(), 4u);
    EXPECT_EQ(finder.list[0], nullptr);
    text = "Gamma";
    // The finder reads the changed text through its pointer, but the list follows only once it is
    // rebuilt. "Gamma" then leaves one entry, and the null entry is gone.
    finder.rebuild();
    ASSERT_EQ(finder.list.size(), 1u);
    // The exact name is highlighted even without auto-select-first.
    EXPECT_EQ(finder.highlighted, gamma);
}

TEST_F(Finders, RemovedValueIsRedAndNotOfferedAndAChangeRebuilds) {
    FinderContext<Identifiable> finder;
    finder.allowNone = false;
    finder.candidateClass = &typeid(Stage);
    finder.refresh(project);
    ASSERT_EQ(finder.list.size(), 3u);
    beta->setRemoved(true);
    beta->touch(); // as every removal through the editor does
    frame();
    finder.refresh(project); // the class's change hash moved
    EXPECT_TRUE(finder.listRebuilt);
    EXPECT_EQ(std::count(finder.list.begin(), finder.list.end(), beta), 0);
    EXPECT_TRUE(finder.isRemoved(beta));
    const ImVec4 red = ObjectStateColor(beta);
    EXPECT_EQ(red.x, 1.0f);
    EXPECT_EQ(red.y, 0.0f);
}

TEST(CRSFinder, CatalogueUnsortedWithOneSeparatorBeforeTheTopocentricEntry) {
    FinderContext<const CRS> finder;
    finder.allowNone = false;
    // Neither a project nor a candidate class is set: for this type the entries come from the CRS
    // catalogue.
    finder.rebuild();
    const auto catalogue = Tulm::Coord::CRSCatalog::list();
    ASSERT_EQ(finder.list.size(), catalogue.size());
    ASSERT_GT(finder.list.size(), 100u);
    // Compares entry by entry, so the catalogue's own order must survive; the finder may not sort
    // these by name as it does stages.
    EXPECT_TRUE(std::equal(finder.list.begin(), finder.list.end(), catalogue.begin()));
    int separators = 0;
    for (size_t i = 1; i < finder.list.size(); ++i) {
        if (finder.separatorBetween(finder.list[i - 1], finder.list[i])) {
            ++separators;
            // A separator may stand only where one of its two neighbours has kind 1. The count of
            // one then rules out a line on both sides of such an entry.
            EXPECT_TRUE(finder.list[i]->kind == 1 || finder.list[i - 1]->kind == 1);
        }
    }
    EXPECT_EQ(separators, 1);
}

TEST_F(Finders, DroppedAssetFailingTheFilterChangesNothing) {
    auto* asset = project->create<Asset>("model.glb");
    project->assets.push_back(asset);
    frame();
    struct Case {
        bool accept;
        bool chosen;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        // A fresh UI for each case, so no drag or popup state from the rejected drop reaches the
        // accepted one.
        HeadlessUI dnd;
        Asset* out = nullptr;
        bool chosen = false;
        ImVec2 source, target;
        ReferenceFilter filter = [&](const Identifiable*, const Identifiable*) { return c.accept; };
        auto draw = HeadlessUI::inWindow("assets", ImVec2(400, 300), [&] {
            ImGui::Button("drag me", ImVec2(120, 30));
            source = ImVec2(ImGui::GetItemRectMin().x + 10, ImGui::GetItemRectMin().y + 10);
            if (ImGui::BeginDragDropSource(0)) {
                Asset* dragged = asset;
                // ImGui copies the payload bytes, here the pointer itself and not the asset, so
                // the local variable may go out of scope afterwards.
                ImGui::SetDragDropPayload("asset.deploy", &dragged, sizeof(dragged));
                ImGui::EndDragDropSource();
            }
            // Drawing runs once per frame and the drop is reported in only one of them, so the
            // results are accumulated rather than overwritten.
            chosen |= RenderAssetCombo("Asset", nullptr, &out, filter, "-", true);
            target = ImVec2(ImGui::GetItemRectMin().x + 20, ImGui::GetItemRectMin().y + 8);
        });
        // Fills in source and target, which are measured while drawing; the drag needs both before
        // it starts.
        dnd.frame(draw);
        dnd.drag(source, target, 10, draw);
        EXPECT_EQ(chosen, c.chosen) << c.accept;
        EXPECT_EQ(out, c.chosen ? asset : nullptr) << c.accept;
    }
}

TEST(CRSFinder, OpensOnTheCatalogueWithoutAProject) {
    Tulm::Studio::GlobalContext::Instance()->SetProject(nullptr);
    HeadlessUI ui;
    const CRS* chosen = nullptr;
    ImGuiID id = 0;
    ImVec2 frameAt;
    auto draw = HeadlessUI::inWindow("project", ImVec2(400, 300), [&] {
        id = ImGui::GetID("CRS");
        RenderCRSFinder("CRS", nullptr, &chosen, nullptr, "-", false);
        // A point inside the combo's frame, reckoned from the window's corner: 60 to the right,
        // and 14 below the title bar, which is one frame height tall.
        frameAt = ImVec2(ImGui::GetWindowPos().x + 60, ImGui::GetWindowPos().y + ImGui::GetFrameHeight() + 14);
    });
    ui.frame(draw);
    ui.click(frameAt, draw);
    ui.frames(2, draw); // the filter field takes the keyboard
    auto* finder = Impl::FinderContextRenderUI<const CRS>::instance(id);
    ASSERT_NE(finder, nullptr);
    EXPECT_TRUE(finder->open);
    EXPECT_EQ(finder->list.size(), Tulm::Coord::CRSCatalog::list().size());
    // Typing narrows by the description, byte-wise.
    ui.type("Pseudo-Mercator", draw);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(finder->list.empty());
    for (const CRS* crs : finder->list) {
        EXPECT_NE(crs->description.find("Pseudo-Mercator"), std::string::npos);
    }
    ui.tap(Tulm::KeyCode::kEnter, draw);
    ASSERT_NE(chosen, nullptr);
    // Several entries may match, so the test checks the description of the chosen one and not
    // which entry it is.
    EXPECT_NE(chosen->description.find("Pseudo-Mercator"), std::string::npos);
}
