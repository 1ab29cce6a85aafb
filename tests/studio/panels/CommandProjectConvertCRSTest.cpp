// The project's CRS change: KEEP and CONVERT of every stage's items (against cs2cs), undo, what follows other
// objects instead of being converted, points PROJ cannot convert, and the origin fields' frame.
#include "studio/interchange/CommandProjectConvertCRS.h"

#include "studio/panels/EditableProject.h"

#include "CapturedLog.h"
#include "Cs2csOracle.h"
#include "ScratchFolder.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/ProjectFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace ProjectFileTest;
namespace {

// One coordinate of one item, and whether the conversion must leave it alone.
struct Point {
    Item* item;
    // Relative to the project's origin, in the y-up store: the easting is p.x + origin.x and the
    // northing is -(p.z + origin.z).
    double3 p;
    // Taken when the snapshot is made, so it shows the link as it stood then, not after a later
    // removal.
    bool follows;
};

// Flattens the project into one list in stage, layer, item and position order. The tests pair
// entries of two snapshots by index, so a command that reordered or dropped items would break
// every comparison; that is why the sizes are compared first.
std::vector<Point> points(Project& project) {
    std::vector<Point> out;
    for (Stage* stage : project.stages) {
        for (Layer* layer : stage->layers) {
            for (Item* item : layer->items) {
                const POIItem* poi = item->asPOIItem();
                // A link alone does not make a POI a follower: its geometry must also be present.
                // A POI whose geometry was removed counts as an ordinary item with its own
                // coordinate.
                const bool follows = item->isGraphEdgeItem() ||
                                     (poi && poi->linkedGeometry() && poi->linkedGeometry()->isPresent());
                // The callback returns the point it was given, so this writing interface serves as
                // a reader and leaves the positions as they were.
                item->transformPositions([&](const double3& p, uint32_t) {
                    out.push_back({item, p, follows});
                    return p;
                });
            }
        }
    }
    return out;
}

class ProjectCRS : public ::testing::Test {
protected:
    void SetUp() override {
        project = everyKindProject(folder.path());
        before = points(*project);
        // Guards the loops below, which would pass without checking anything if the project had no
        // positions.
        ASSERT_GT(before.size(), 10u);
    }
    // Uses EXPECT because an ASSERT can only stand in a function returning void. An unknown key is
    // reported, and the null still goes back to the caller.
    const Tulm::Coord::CRS* crs(const char* key) {
        const Tulm::Coord::CRS* found = Tulm::Coord::CRSCatalog::find(key);
        EXPECT_NE(found, nullptr) << key;
        return found;
    }

    // Declared before the project, so it is destroyed after it and the folder outlives the project
    // made in it.
    ScratchFolder folder;
    ProjectPointer project;
    std::vector<Point> before;
};

} // namespace

// With false as its last argument the command swaps the CRS and origin and leaves the stored
// numbers exactly alone, so the same numbers then stand for other places.
TEST_F(ProjectCRS, KeepChangesTheSettingNotTheCoordinates) {
    const Tulm::Coord::CRS* old = project->crs;
    const double3 oldOrigin = project->crsOffset;
    project->targetCrs = crs("EPSG:3857");
    project->targetCrsOffset = double3(14e6, 0.0, -4.4e6);
    // Set by hand so that the check after redo() can show that the command clears it.
    project->crsChangePending = true;
    CommandProjectConvertCRS command(project.get(), project->crs, project->targetCrs, project->crsOffset,
                                     project->targetCrsOffset, false);
    EXPECT_STREQ(command.name(), "Convert Coordinate Reference System");
    // Called directly, without a command manager, so the first redo() is also the first execution.
    command.redo();
    const std::vector<Point> after = points(*project);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].p, before[i].p);
    }
    EXPECT_EQ(project->crs, crs("EPSG:3857"));
    EXPECT_EQ(project->targetCrs, project->crs);
    EXPECT_EQ(project->crsOffset, double3(14e6, 0.0, -4.4e6));
    EXPECT_FALSE(project->crsChangePending);
    // Undo resets the target pair to the old values too; it does not bring back the pending choice
    // of EPSG:3857 made above.
    command.undo();
    EXPECT_EQ(project->crs, old);
    EXPECT_EQ(project->targetCrs, old);
    EXPECT_EQ(project->crsOffset, oldOrigin);
    EXPECT_EQ(project->targetCrsOffset, oldOrigin);
}

TEST_F(ProjectCRS, ConvertMatchesCs2csAndUndoRestores) {
    if (std::system("command -v cs2cs > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "cs2cs (Debian package proj-bin) is not installed";
    }
    // Korea 2000 Central Belt 2010 (northing first in its own axis order) to Web Mercator, both with origins in
    // the y-up store: (easting, altitude, -northing).
    const double3 source(200000.0, 35.0, -500000.0);
    const double3 target(14137000.0, 0.0, -4452000.0);
    project->crs = crs("EPSG:5186");
    project->crsOffset = source;
    project->targetCrs = crs("EPSG:3857");
    project->targetCrsOffset = target;
    std::string lines;
    for (const Point& p : before) {
        char line[96];
        // A point with x = 10 and z = -20 gives N = 20 + 500000 = 500020 and E = 10 + 200000 =
        // 200010, written in that order because EPSG:5186 puts the northing first.
        std::snprintf(line, sizeof line, "%.9f %.9f\n", -p.p.z - source.z, p.p.x + source.x); // N E
        lines += line;
    }
    // One result per input line, so expected[i] belongs to before[i]; the size check holds that
    // pairing together.
    const std::vector<std::pair<double, double>> expected = cs2cs(folder.path(), "EPSG:5186", "EPSG:3857", lines);
    ASSERT_EQ(expected.size(), before.size());

    CommandProjectConvertCRS command(project.get(), project->crs, project->targetCrs, source, target, true);
    command.redo();
    const std::vector<Point> after = points(*project);
    ASSERT_EQ(after.size(), before.size());
    // Both counts are checked after the loop, so the test cannot pass with one of the two branches
    // never reached.
    size_t converted = 0;
    size_t followed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].item->typeName());
        // The origins differ in altitude, 35 against 0, and still y must not shift by that
        // difference.
        EXPECT_EQ(after[i].p.y, before[i].p.y) << "heights are not converted";
        if (before[i].follows) {
            // Graph edges and the POI held on a present geometry follow what they hang on.
            EXPECT_EQ(after[i].p, before[i].p);
            ++followed;
            continue;
        }
        EXPECT_NEAR(after[i].p.x, expected[i].first - target.x, 1e-3);
        // Back into the store: a northing of 4452100 with target.z = -4452000 gives -(100) = -100.
        // Adding target.z is right because it is already negated.
        EXPECT_NEAR(after[i].p.z, -(expected[i].second + target.z), 1e-3);
        ++converted;
    }
    EXPECT_GT(converted, 5u);
    EXPECT_GT(followed, 0u);
    EXPECT_EQ(command.failedPoints(), 0u);

    command.undo();
    const std::vector<Point> back = points(*project);
    for (size_t i = 0; i < back.size(); ++i) {
        // A small tolerance, unlike the exact comparison for KEEP, leaves room for rounding on the
        // way back.
        EXPECT_NEAR(distance(back[i].p, before[i].p), 0.0, 1e-6);
    }
    EXPECT_EQ(project->crs, crs("EPSG:5186"));
    EXPECT_EQ(project->crsOffset, source);
}

TEST_F(ProjectCRS, PoiOnARemovedGeometryIsConverted) {
    POIItem* poi = nullptr;
    // Keeps the last POI of the snapshot; the assertions below make sure that it exists and has a
    // linked geometry.
    for (const Point& p : before) {
        if (POIItem* found = p.item->asPOIItem()) {
            poi = found;
        }
    }
    ASSERT_NE(poi, nullptr);
    ASSERT_NE(poi->linkedGeometry(), nullptr);
    const double3 at = poi->getPositionAccurate();
    // The link itself stays; only the geometry stops being present, so the POI no longer has
    // anything to follow and must be moved by the command.
    poi->linkedGeometry()->setRemoved(true);
    // No CRS on either side: the origins' difference moves x and z, y stays.
    CommandProjectConvertCRS command(project.get(), nullptr, nullptr, double3(10, 5, -20), double3(0.0), true);
    command.redo();
    // Old origin minus new origin is (10, 5, -20). The 5 is dropped because heights are not
    // converted.
    EXPECT_EQ(poi->getPositionAccurate(), at + double3(10, 0, -20));
    command.undo();
    EXPECT_EQ(poi->getPositionAccurate(), at);
}

TEST_F(ProjectCRS, PointsProjCannotConvertKeepTheirValue) {
    // Must exist before redo(), which writes the warning that is looked for below.
    CapturedLog log;
    // Latitude 95 has no Mercator northing.
    CommandProjectConvertCRS command(project.get(), crs("EPSG:4326"), crs("EPSG:3857"), double3(127.0, 0.0, -95.0),
                                     double3(0.0), true);
    command.redo();
    const std::vector<Point> after = points(*project);
    for (size_t i = 0; i < after.size(); ++i) {
        // Exact equality: a failed point must keep its old number, not receive an infinity or a
        // half-converted value.
        EXPECT_EQ(after[i].p, before[i].p);
    }
    EXPECT_GT(command.failedPoints(), 0u);
    EXPECT_TRUE(log.saw("[WARN] CommandProjectConvertCRS::execute() -> points kept, not convertible : "));
    EXPECT_EQ(project->crs, crs("EPSG:3857")); // the setting still changes
}

// Types 7 into each origin field and checks which component of the stored origin changes. The
// second horizontal field shows -z, so typing 7 there stores z = -7, while X and Altitude are
// stored as typed. Without a CRS the X and Y labels are used; the ENU entry has the longitude,
// latitude and altitude labels.
TEST(ProjectOrigin, FieldsShowXAndMinusZAndAltitudeOfTheYUpStore) {
    HeadlessUI ui;
    const Tulm::Coord::CRS* enu = Tulm::Coord::CRSCatalog::find("ENU");
    ASSERT_NE(enu, nullptr);
    ASSERT_EQ(enu->kind, 1);
    struct Case {
        const Tulm::Coord::CRS* crs;
        const char* field;
        double3 expected; // after typing 7 into the field
    } cases[] = {
        {nullptr, "###X", double3(7, 2, -3)},
        {nullptr, "###Y", double3(1, 2, -7)},
        {enu, "###Longitude", double3(7, 2, -3)},
        {enu, "###Latitude", double3(1, 2, -7)},
        {enu, "###Altitude", double3(1, 7, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        double3 origin(1, 2, -3);
        bool finished = false;
        ImGuiID id = 0;
        auto draw = HeadlessUI::inWindow("origin", ImVec2(400, 200), [&] {
            // The id depends on the window's id stack, so it has to be computed inside the window
            // while it is being drawn.
            id = ImGui::GetID(c.field);
            // Collected with |= because the function reports per frame, and a later frame
            // returning false must not wipe out the one that ended the edit.
            finished |= RenderOriginFields(c.crs, origin);
        });
        ui.frame(draw);
        EXPECT_EQ(origin, double3(1, 2, -3)) << "drawing alone changes nothing";
        const ImVec2 at = ui.locate(id, ImVec2(0, 0), ImVec2(400, 200), draw);
        // A negative x means that the field was not found.
        ASSERT_GE(at.x, 0);
        ui.doubleClick(at, draw);
        ui.retype("7", draw);
        ui.tap(Tulm::KeyCode::kEnter, draw);
        ui.frames(2, draw);
        EXPECT_EQ(origin, c.expected);
        EXPECT_TRUE(finished);
    }
}
