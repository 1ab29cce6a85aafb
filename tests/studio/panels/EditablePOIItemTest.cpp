// The POI panels and their category selector, driven through a headless UI frame.
#include "studio/panels/EditablePOIItem.h"

#include "UIProbe.h"
#include "studio/panels/POICategorySelector.h"
#include "studio/core/POICategoryTable.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/DocumentTreeObjects.h"
#include "studio/document/POIItem.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace DocumentTree;

namespace {

// Drives the POI panels with simulated clicks and typing and checks what reaches the items.
// single() and multiple() return a draw function that must run for at least one frame before a
// lookup, since it also records the window from which widget ids are derived. The helpers rebuild
// those ids, search for the widget along a vertical line and click it. The locale settings,
// category table and selector are shared between tests, so the fixture saves or resets part of
// that state.
class POIPanels : public TreeFixture {
protected:
    POIPanels() {
        // The label tests change the shared locale flags; the destructor puts this copy back.
        savedLocales = LocaleConfig::current();
        POICategoryTable::instance().loadForLocale(1);
        // The selector is a single shared object, so a search typed in one test would still filter
        // the list in the next.
        POICategorySelector::instance().search.clear();
        stage = addStage(nullptr, "stage");
        layer = addLayer(stage, LayerType::Symbol);
        frame();
    }
    ~POIPanels() override { LocaleConfig::current() = savedLocales; }

    POIItem* addPOI(int32_t visibility) {
        POIItem* poi = addItem<POIItem>(layer, "poi");
        poi->visibility = visibility;
        // Clears the marks left by the set-up, so that flags seen later come from the panel.
        poi->pendingFlags = 0;
        return poi;
    }

    // The panel in a window "POI" at the display's origin; the window itself is kept for id look-ups.
    std::function<void()> single(POIItem* poi) {
        return HeadlessUI::inWindow("POI", ImVec2(500, 600), [this, poi] {
            // Taken again on every frame, because the ids of all widgets in the panel are hashed
            // from this window's id.
            window = ImGui::GetCurrentWindow();
            panel.render(poi, false);
        });
    }
    // Has no item parameter: the panel works on the project's selection, which the test fills
    // first.
    std::function<void()> multiple() {
        return HeadlessUI::inWindow("POI", ImVec2(500, 600), [this] {
            window = ImGui::GetCurrentWindow();
            multiPanel.render(project, false);
        });
    }
    ImGuiWindow* selectorList() const {
        // Ids are hashed from the outside in: the window's id seeds "category.selector", and that
        // seeds "##scroll". A change to this nesting in the selector must be repeated here.
        ImGuiID scope = ImHashStr("category.selector", 0, window->ID);
        return ChildWindow(window, "##scroll", ImHashStr("##scroll", 0, scope));
    }
    void clickOnLine(ImGuiID id, float x, const std::function<void()>& body) {
        const ImVec2 at = FindOnLine(ui, id, x, 0, 600, body);
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_GE(at.x, 0.0f) << "item not found";
        ui.click(at, body);
    }
    // Opens the combo keyed `key` and picks its row `row` (a row id below the popup, as `scopes` and `label`).
    void pick(const char* key, const char* label, std::initializer_list<int> scopes,
              const std::function<void()>& body) {
        clickOnLine(ItemIdIn(window, TranslatedLabel(key)), 200, body);
        // ImGui's name for a combo popup at the first level, whatever combo opened it, so only one
        // may be open at a time.
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        ASSERT_NE(popup, nullptr);
        ui.frames(2, body); // the popup takes its size
        // The search runs 20 pixels inside the popup's left edge and over its height only, so
        // nothing in the panel behind can match.
        const ImVec2 at = FindOnLine(ui, ItemIdIn(popup, label, scopes), popup->Pos.x + 20, popup->Pos.y,
                                     popup->Pos.y + popup->Size.y, body);
        ASSERT_GE(at.x, 0.0f) << label;
        ui.click(at, body);
    }

    HeadlessUI ui;
    EditablePOIItem panel;
    EditablePOIItemMultiple multiPanel;
    ImGuiWindow* window = nullptr;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
    LocaleConfig savedLocales;
};

} // namespace

TEST_F(POIPanels, PickingACategoryForAnUnsetPOIAppliesItsDefaultsAndDropsTheBanner) {
    POIItem* poi = addPOI(3);
    // Visibility and display both start at 3, away from the category's defaults of 1, so that
    // applying the defaults shows.
    poi->display = 3;
    const auto body = single(poi);
    ui.frames(2, body);
    // Measured while the banner is still drawn above the list, for the comparison at the end.
    const float listTop = selectorList()->Pos.y;

    // Search, then click the one result's row beside its bookmark button.
    ImGuiID searchId = ImHashStr(Tulm::Icons::Search, 0, ImHashStr("category.selector", 0, window->ID));
    clickOnLine(searchId, 200, body);
    ui.type("무빙워크", body);
    // One more frame so that the list is drawn with the finished search text.
    ui.frame(body);
    ImGuiWindow* list = selectorList();
    ASSERT_NE(list, nullptr);
    // The row's id is scoped by the category code. Aiming 300 pixels in keeps the click clear of
    // the bookmark button at the row's left.
    const ImVec2 row = FindOnLine(ui, ItemIdIn(list, "##", {163017}), list->Pos.x + 300, list->Pos.y,
                                  list->Pos.y + list->Size.y, body);
    ASSERT_GE(row.x, 0.0f);
    ui.click(row, body);

    EXPECT_EQ(poi->category, 163017);
    EXPECT_EQ(poi->visibility, 1); // the category's defaults
    EXPECT_EQ(poi->display, 1);
    // Masked first and then compared with the full mask: all three bits must be set, and other
    // flags do not matter.
    EXPECT_EQ(poi->pendingFlags & 0x380u, 0x380u);
    // Picking a category also stamps it as recently used.
    EXPECT_NE(POICategoryTable::instance().find(163017)->recentStamp, 0u);
    // The banner is gone: the list moves up by its height.
    ui.frame(body);
    EXPECT_LT(selectorList()->Pos.y, listTop - 10.0f);
}

TEST_F(POIPanels, DestinationTogglesOnlyItsUsageBit) {
    POIItem* poi = addPOI(3);
    poi->category = 10202;
    // Another bit is set beforehand, so a checkbox that overwrote the whole field would fail: 1010
    // must become 1011 and then 1010 again.
    poi->usage = 0b1010;
    const auto body = single(poi);
    ui.frames(2, body);
    const ImGuiID box = ItemIdIn(window, TranslatedLabel("Destination"));
    clickOnLine(box, 20, body);
    EXPECT_EQ(poi->usage, 0b1011);
    EXPECT_EQ(poi->pendingFlags & POIItem::UsageChanged, uint32_t{POIItem::UsageChanged});
    clickOnLine(box, 20, body);
    EXPECT_EQ(poi->usage, 0b1010);
}

TEST_F(POIPanels, TheMultipleLabelEditorCopiesOnlyTheEditedLocale) {
    LocaleConfig::current().flags[0] = 1; // English and Korean fields
    POIItem* a = addPOI(3);
    POIItem* b = addPOI(3);
    // The two items differ in every locale, so text copied from one to the other in a locale that
    // was not edited would be seen.
    a->displayText.texts = {"A", "가", "a2"};
    b->displayText.texts = {"B", "나", "b2"};
    project->selection().Add(a);
    project->selection().Add(b);
    const auto body = multiple();
    ui.frames(2, body);
    ASSERT_EQ(multiPanel.pois.size(), 2u);
    // Both labels use the same locale names, so the field's id is scoped by its header, here the
    // display label.
    const ImGuiID korean =
        ImHashStr(TranslatedLabel(Tulm::Studio::TextTable::kLocales[1]), 0, ImHashStr("label.display", 0, window->ID));
    clickOnLine(korean, 200, body);
    ui.type("새", body);
    ui.frame(body);
    for (POIItem* poi : {a, b}) {
        EXPECT_EQ(poi->displayText.texts[1], "새");
        EXPECT_EQ(poi->pendingFlags & POIItem::DisplayTextChanged, uint32_t{POIItem::DisplayTextChanged});
    }
    EXPECT_EQ(a->displayText.texts[0], "A");
    EXPECT_EQ(b->displayText.texts[0], "B");
    EXPECT_EQ(a->displayText.texts[2], "a2");
}

// Return ends the edit of a label and is not stored in it; Ctrl+Return breaks the line of a label that is shown on
// two lines.
TEST_F(POIPanels, ReturnEndsTheLabelEditAndCtrlReturnBreaksTheLine) {
    LocaleConfig::current().flags[0] = 1;
    POIItem* poi = addPOI(3);
    const auto body = single(poi);
    ui.frames(2, body);
    for (const char* header : {"label.display", "label.full"}) {
        SCOPED_TRACE(header);
        // Both labels are emptied on each pass, so the text found afterwards was typed in that
        // pass.
        poi->displayText.texts[0].clear();
        poi->fullText.texts[0].clear();
        const ImGuiID english =
            ImHashStr(TranslatedLabel(Tulm::Studio::TextTable::kLocales[0]), 0, ImHashStr(header, 0, window->ID));
        clickOnLine(english, 200, body);
        ui.type("Pharmacy", body);
        ui.tap(Tulm::KeyCode::kEnter, body);
        // A reference into the item, so the check after the second edit reads the new text without
        // fetching it again.
        std::string& text = std::string(header) == "label.display" ? poi->displayText.texts[0] : poi->fullText.texts[0];
        EXPECT_EQ(text, "Pharmacy");
        EXPECT_EQ(ImGui::GetActiveID(), 0u) << "the edit ended";
        if (std::string(header) == "label.display") {
            clickOnLine(english, 200, body);
            // The click may put the caret anywhere in the word; End moves it behind "Pharmacy",
            // where the line break is expected.
            ui.tap(Tulm::KeyCode::kEnd, body);
            ui.setModifiers(true, false, false, false);
            ui.tap(Tulm::KeyCode::kEnter, body);
            // Ctrl is let go before typing, so "24h" arrives as text and not as key combinations.
            ui.setModifiers(false, false, false, false);
            ui.type("24h", body);
            ui.frame(body);
            EXPECT_EQ(text, "Pharmacy\n24h");
        }
    }
}

TEST_F(POIPanels, TheMultipleVisibilityComboWritesOnlyWhatDiffersAndStarWritesNothing) {
    // The three values 1, 3 and 0 include one that already equals the later pick, to tell a
    // needless write from a real one.
    POIItem* onMap = addPOI(1);
    POIItem* both = addPOI(3);
    POIItem* hidden = addPOI(0);
    for (POIItem* poi : {onMap, both, hidden}) {
        project->selection().Add(poi);
    }
    const auto body = multiple();
    ui.frames(2, body);
    // Picking "*" means no common value, so neither the values nor the flags may change.
    pick("Visibility", "*", {}, body);
    EXPECT_EQ(onMap->visibility, 1);
    EXPECT_EQ(both->visibility, 3);
    EXPECT_EQ(hidden->visibility, 0);
    for (POIItem* poi : {onMap, both, hidden}) {
        EXPECT_EQ(poi->pendingFlags & POIItem::VisibilityChanged, 0u);
    }
    pick("Visibility", TranslatedText("Map"), {1}, body);
    for (POIItem* poi : {onMap, both, hidden}) {
        EXPECT_EQ(poi->visibility, 1);
    }
    // This item already had visibility 1, so it stays unmarked while the other two are flagged.
    EXPECT_EQ(onMap->pendingFlags & POIItem::VisibilityChanged, 0u);
    EXPECT_NE(both->pendingFlags & POIItem::VisibilityChanged, 0u);
    EXPECT_NE(hidden->pendingFlags & POIItem::VisibilityChanged, 0u);
}

TEST_F(POIPanels, ABookmarkToggledInTheRecentListShowsUnderBookmarkNextFrame) {
    POICategoryTable& table = POICategoryTable::instance();
    POICategory* river = table.find(10202);
    ASSERT_EQ(river->bookmark, 0);
    // Puts the category at the head of the recent list, which gives the test a row to click there.
    POICategoryTable::stampRecent(*river);
    POIItem* poi = addPOI(3);
    const auto body = single(poi);
    ui.frames(2, body);
    POICategorySelector& selector = POICategorySelector::instance();
    ASSERT_EQ(selector.recents.front(), river);
    ASSERT_EQ(std::count(selector.bookmarks.begin(), selector.bookmarks.end(), river), 0);

    // The row's bookmark button: at the row's left, before its text; "Recent" follows the bookmarks, further down.
    ImGuiWindow* list = selectorList();
    ASSERT_NE(list, nullptr);
    // Scrolls to the end, because the recent rows may lie below the visible part of the list.
    ImGui::SetScrollY(list, list->ScrollMax.y);
    ui.frames(2, body);
    const int32_t code = river->code;
    // Hashes the code's bytes with the list's id as seed, which is how ImGui scopes an integer id.
    // The icon is part of the id as well, so it has to match the current bookmark state.
    const ImGuiID button = ImHashStr(river->bookmark ? Tulm::Icons::Bookmarked : Tulm::Icons::Bookmark, 0,
                                     ImHashData(&code, sizeof code, list->ID));
    const ImVec2 at = FindOnLine(ui, button, list->Pos.x + 14, list->Pos.y, list->Pos.y + list->Size.y, body);
    ASSERT_GE(at.x, 0.0f);
    ui.click(at, body);
    // The click changes the table; the next frame brings the selector's bookmark list up to date.
    ui.frame(body);
    EXPECT_EQ(river->bookmark, 1);
    EXPECT_EQ(std::count(selector.bookmarks.begin(), selector.bookmarks.end(), river), 1);
    // The category is now in both lists, once in each: a bookmark does not take it out of the
    // recent ones.
    EXPECT_EQ(std::count(selector.recents.begin(), selector.recents.end(), river), 1);
    EXPECT_EQ(poi->category, 0); // the button picks nothing
    // The category table outlives the test, so the bookmark is switched off again for the tests
    // that follow.
    POICategoryTable::toggleBookmark(*river);
}
