// The named switches, the map-tile switch and the gizmo option step.
#include "studio/editing/ViewAction.h"

#include "studio/core/GlobalContext.h"

#include "studio/document/SharedContext.h"

#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/Tilemap.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Draw/Gizmo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Tulm::Studio::GlobalContext;
namespace ViewAction = Tulm::Studio::IntegrationUI::ViewAction;
namespace GizmoAction = Tulm::Studio::IntegrationUI::GizmoAction;

namespace {

// The cast turns the orientation enumerator into the plain number that SetOption takes, so the
// cycle can be checked with modulo arithmetic.
int optionOf(const Tulm::Gizmo& gizmo) {
    return int(gizmo.getOrientation());
}

TEST(ViewActions, SwitchesToggleTheirFlags) {
    GlobalContext* global = GlobalContext::Instance();
    // Each row ties a flag key to its reader and its toggle, so the loop can change a flag through
    // the function and look it up by key.
    const struct {
        const char* key;
        bool (*read)();
        void (*toggle)();
    } switches[] = {{"layer.lock", ViewAction::IsLayerLock, ViewAction::ToggleLayerLock},
                    {"stage.lock", ViewAction::IsStageLock, ViewAction::ToggleStageLock},
                    {"auto.focus", ViewAction::IsAutoFocus, ViewAction::ToggleAutoFocus},
                    {"helper.measure", ViewAction::IsHelperMeasure, ViewAction::ToggleHelperMeasure},
                    {"shape.as.lines", ViewAction::IsShapeAsLines, ViewAction::ToggleShapeAsLines}};
    for (const auto& s : switches) {
        // The flags live in the shared GlobalContext, so a value left by earlier code would decide
        // the first check. With the key erased, the reader has to fall back to off, and the first
        // toggle has to turn a missing key into true.
        global->flags.erase(s.key);
        EXPECT_FALSE(s.read()) << s.key;
        s.toggle();
        EXPECT_TRUE(global->GetFlag(s.key, false)) << s.key;
        s.toggle();
        EXPECT_FALSE(s.read()) << s.key;
    }
}

TEST(ViewActions, TilemapRefreshesWhenShown) {
    GlobalContext* global = GlobalContext::Instance();
    // This relies on no tilemap being set in the GlobalContext yet; the toggle below must cope
    // with that null pointer.
    EXPECT_FALSE(ViewAction::IsTilemapShown());
    ViewAction::ToggleTilemapShown(); // no tile node: nothing
    Tulm::Tilemap* tilemap = Tulm::Tilemap::create(sharedContext());
    Tulm::TilemapSourceData record;
    record.urlTemplate = "https://t.example.org/%d/%d/%d.png";
    record.cacheNamePattern = "/c/tile_%d_%d_%d.png";
    tilemap->setSource(record, false);
    // An update that sees no ground takes the pending reload and selects nothing.
    const auto settle = [&] {
        tilemap->tree().update(Tulm::TileTree::Camera{});
        return !tilemap->tree().reloading();
    };
    ASSERT_TRUE(settle());
    global->tilemap = tilemap;
    // The node starts hidden with no change recorded, so the SetTilemapShown(true) below is a real
    // transition.
    tilemap->flags &= ~(Tulm::Base::ACTIVE | Tulm::Base::ACTIVITY_CHANGED);
    ViewAction::SetTilemapShown(true);
    EXPECT_TRUE(ViewAction::IsTilemapShown());
    EXPECT_TRUE(tilemap->tree().reloading()) << "shown: the tiles are chosen again";
    // The reload caused by showing is used up here; otherwise it would still be pending when the
    // hidden state is checked.
    ASSERT_TRUE(settle());
    ViewAction::ToggleTilemapShown();
    EXPECT_FALSE(ViewAction::IsTilemapShown());
    EXPECT_TRUE(tilemap->flags & Tulm::Base::ACTIVITY_CHANGED);
    EXPECT_FALSE(tilemap->tree().reloading()) << "hidden: nothing to choose";
    // With the bit cleared, the next call shows that hiding an already hidden node records no
    // change.
    tilemap->flags &= ~Tulm::Base::ACTIVITY_CHANGED;
    ViewAction::SetTilemapShown(false);
    EXPECT_FALSE(tilemap->flags & Tulm::Base::ACTIVITY_CHANGED);
    ViewAction::ToggleTilemapShown();
    EXPECT_TRUE(tilemap->tree().reloading());
    // The global pointer is dropped before the node is destroyed, because the GlobalContext
    // outlives this test.
    global->tilemap = nullptr;
    sharedContext()->destroy(tilemap);
}

TEST(ViewActions, GizmoOptionCyclesAndFreezesDuringADrag) {
    GlobalContext* global = GlobalContext::Instance();
    global->RegisterNamePattern<Tulm::Gizmo>("test.gizmo.%d");
    // The vector owns the gizmos; the GlobalContext is handed raw pointers to them.
    std::vector<std::unique_ptr<Tulm::Gizmo>> gizmos;
    for (int i = 0; i < 4; ++i) {
        gizmos.push_back(std::make_unique<Tulm::Gizmo>(sharedContext()));
        ASSERT_TRUE(global->SetGizmo(gizmos.back().get(), i));
    }
    GizmoAction::SetOption(0);
    EXPECT_EQ(optionOf(*gizmos[2]), 0);
    // The step follows its own count, whatever the gizmos hold.
    GizmoAction::StepOption();
    // The first step's result is only read as the starting point. Three more presses then cover
    // the whole cycle: from 1 they give 2, 0 and 1.
    int option = optionOf(*gizmos[0]);
    for (int press = 0; press < 3; ++press) {
        GizmoAction::StepOption();
        const int next = optionOf(*gizmos[0]);
        EXPECT_EQ(next, (option + 1) % 3);
        for (const auto& g : gizmos) {
            EXPECT_EQ(optionOf(*g), next);
        }
        option = next;
    }
    // One dragged gizmo is enough to hold back the step for the others, so gizmo 0 is the one
    // checked.
    gizmos[1]->gizmoFlags |= Tulm::Gizmo::DRAG_MOVED;
    EXPECT_TRUE(GizmoAction::IsAnyDragged());
    GizmoAction::StepOption();
    EXPECT_EQ(optionOf(*gizmos[0]), option);
    gizmos[1]->gizmoFlags &= ~Tulm::Gizmo::DRAG_PHASES;
    // The press made during the drag must not be counted: from 1, this step gives 2, not 0.
    GizmoAction::StepOption();
    EXPECT_EQ(optionOf(*gizmos[0]), (option + 1) % 3);
    // The slots are emptied while the gizmos still exist, since the vector deletes them when the
    // test returns.
    for (int i = 0; i < 4; ++i) {
        global->SetGizmo(nullptr, i);
    }
}

} // namespace
