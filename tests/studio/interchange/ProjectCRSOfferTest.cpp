// A project without a CRS that imports a GeoJSON file naming one: the CRS and origin it is offered (cs2cs as the
// oracle), the question the import waits for, what Cancel and Confirm do, and the one undo entry of both.
#include "studio/interchange/ProjectCRSOffer.h"
#include "Cs2csOracle.h"
#include "StudioProjectFixture.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/core/ScriptedFileBrowser.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ImporterGeoJSON.h"
#include "studio/document/Layer.h"
#include "Tulm/Plan/Shape.h"
#include "studio/document/Stage.h"
#include "studio/interchange/FileAction.h"
#include "studio/interchange/GeoJSONActions.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/widgets/PopupApplyCRS.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace Tulm::Studio::IntegrationUI;
using Tulm::Coord::CRSCatalog;
using Tulm::Studio::ConfirmBoxManager;
namespace fs = std::filesystem;

namespace {

// The shell's `command -v` exits with 0 when the tool is on the PATH; its output is dropped. Tests
// that need the oracle skip themselves otherwise.
bool haveCs2cs() {
    return std::system("command -v cs2cs >/dev/null 2>&1") == 0;
}

// Three squares of about 30 m in a row, 72 m apart, in Luxembourg (longitude and latitude), the middle one on the
// centre of the three; `crs` is the "crs" member, empty for none.
std::string threeSquares(const std::string& crs) {
    // `crs` is spliced in as it stands, so text that is not empty has to end with its own comma.
    std::string text = R"({"type": "FeatureCollection", )" + crs + R"("features": [)";
    for (int k = -1; k <= 1; ++k) {
        // k runs over -1, 0 and 1, giving the longitudes 6.129, 6.130 and 6.131. The layout is
        // symmetric, so the centre of all positions is exactly 6.13, 49.61, the point the tests
        // hand to cs2cs.
        const double x = 6.1300 + 0.001 * k;
        const double y = 49.6100;
        char feature[512];
        // The ring goes round the four corners and repeats the first as its fifth position, since
        // GeoJSON wants polygon rings closed. The leading "%s" puts a comma before every feature
        // but the first.
        std::snprintf(feature, sizeof feature,
                      R"(%s{"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": )"
                      R"([[[%.6f, %.6f], [%.6f, %.6f], [%.6f, %.6f], [%.6f, %.6f], [%.6f, %.6f]]]}})",
                      k > -1 ? ", " : "", x - 0.0002, y - 0.00013, x + 0.0002, y - 0.00013, x + 0.0002, y + 0.00013,
                      x - 0.0002, y + 0.00013, x - 0.0002, y - 0.00013);
        text += feature;
    }
    return text + "]}";
}

const std::string kCRS84 = R"("crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:OGC:1.3:CRS84"}}, )";

const Tulm::Coord::CRS* crsOf(const char* key) {
    return CRSCatalog::find(key);
}

} // namespace

TEST(ProjectCRSOffer, PositionsOfAGeographicCRSGetTheirUTMZoneAndProjectedOnesKeepTheirCRS) {
    const Tulm::Coord::CRS* geographic = crsOf("OGC:CRS84");
    ASSERT_NE(geographic, nullptr);
    ASSERT_FALSE(geographic->projected);
    // A UTM zone is 6 degrees wide, counted from 180 west: floor((lon + 180) / 6) + 1. Luxembourg
    // gives 186.13 / 6 = 31.02, so zone 32; London gives 179.88 / 6 = 29.98, so zone 30. Longitude
    // 180 would give 61, which has to wrap to 1. Northern zones are EPSG 32600 + zone, southern
    // ones 32700 + zone, so Sydney in zone 56 is 32756.
    const struct {
        const char* what;
        const Tulm::Coord::CRS* file;
        double x, y;
        const char* expected; // null: none
    } cases[] = {
        {"Luxembourg", geographic, 6.13, 49.61, "EPSG:32632"},
        {"Brussels, zone 31", geographic, 4.35, 50.85, "EPSG:32631"},
        {"London, west of Greenwich", geographic, -0.12, 51.5, "EPSG:32630"},
        {"Sydney, south", geographic, 151.2, -33.9, "EPSG:32756"},
        {"the equator counts as north", geographic, 10.0, 0.0, "EPSG:32632"},
        {"180 east wraps to zone 1", geographic, 180.0, 10.0, "EPSG:32601"},
        {"180 west is zone 1", geographic, -180.0, 10.0, "EPSG:32601"},
        {"beyond 84 north: UPS North", geographic, 20.0, 85.0, "EPSG:32661"},
        {"beyond 80 south: UPS South", geographic, 20.0, -81.0, "EPSG:32761"},
        {"no such latitude", geographic, 20.0, 95.0, nullptr},
        {"not a number", geographic, std::nan(""), 10.0, nullptr},
        {"a projected CRS is its own", crsOf("EPSG:3857"), 1.0e6, 6.0e6, "EPSG:3857"},
        {"no CRS", nullptr, 6.13, 49.61, nullptr},
    };
    for (const auto& c : cases) {
        const Tulm::Coord::CRS* crs = ProjectedCRSFor(c.file, c.x, c.y);
        // A position or file without an answer must give null, not some fallback zone.
        if (!c.expected) {
            EXPECT_EQ(crs, nullptr) << c.what;
            continue;
        }
        // Stops the test here, as the next lines read through the pointer.
        ASSERT_NE(crs, nullptr) << c.what;
        EXPECT_EQ(crs->key, c.expected) << c.what;
        EXPECT_TRUE(crs->projected) << c.what;
    }
}

TEST(ProjectCRSOffer, TheOriginIsTheCentreOfThePositionsWhereCs2csPutsIt) {
    if (!haveCs2cs()) {
        GTEST_SKIP() << "proj-bin (cs2cs) is not installed";
    }
    ScratchFolder folder;
    ImporterGeoJSON importer;
    // The importer has to hold prepared text before an offer can be made from it. The same
    // importer and offer are used again for the texts further down.
    ASSERT_TRUE(importer.prepareText(threeSquares(kCRS84)));
    ProjectCRSOffer offer;
    ASSERT_TRUE(OfferProjectCRS(importer, offer));
    ASSERT_NE(offer.crs, nullptr);
    EXPECT_EQ(offer.fileCRS->key, "OGC:CRS84");
    EXPECT_EQ(offer.crs->key, "EPSG:32632");
    // EPSG:4326 reads latitude first.
    const auto utm = cs2cs(folder.path(), "EPSG:4326", "EPSG:32632", "49.6100 6.1300\n");
    ASSERT_EQ(utm.size(), 1u);
    // Whole metres, in the editor's y-up frame (X, altitude, -Y).
    EXPECT_EQ(offer.origin.x, std::round(utm[0].first));
    EXPECT_EQ(offer.origin.y, 0.0);
    // North is -Z in the editor, so the northing is rounded first and then negated.
    EXPECT_EQ(offer.origin.z, -std::round(utm[0].second));

    // A projected file's own CRS, the origin at the middle of its positions.
    ASSERT_TRUE(importer.prepareText(R"({"crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
        "features": [{"type": "Feature", "geometry": {"type": "LineString",
        "coordinates": [[600000.4, 5600000.2, 12.0], [600101.0, 5600201.0]]}}]})"));
    ASSERT_TRUE(OfferProjectCRS(importer, offer));
    EXPECT_EQ(offer.crs->key, "EPSG:32631");
    // The same catalogue entry, compared by address: a file that is already projected needs no
    // second CRS.
    EXPECT_EQ(offer.crs, offer.fileCRS);
    // The middle in x is (600000.4 + 600101.0) / 2 = 600050.7, rounded to 600051; in y it is
    // (5600000.2 + 5600201.0) / 2 = 5600100.6, rounded to 5600101 and negated. The altitude 12.0
    // of the first position does not enter the origin, whose y stays 0.
    EXPECT_EQ(offer.origin, double3(600051.0, 0.0, -5600101.0));

    const struct {
        const char* what;
        std::string text;
    } refused[] = {
        {"no crs", threeSquares("")},
        {"a crs the catalogue does not know",
         threeSquares(R"("crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::99999"}}, )")},
        {"no positions", R"({)" + kCRS84 + R"("features": []})"},
        {"positions outside the CRS", R"({)" + kCRS84 + R"("features": [{"type": "Feature", "geometry":
            {"type": "Point", "coordinates": [10.0, 120.0]}}]})"},
    };
    for (const auto& c : refused) {
        // The text itself must be accepted, so that the refusal on the next line comes from the
        // offer and not from a parse error.
        ASSERT_TRUE(importer.prepareText(c.text)) << c.what;
        EXPECT_FALSE(OfferProjectCRS(importer, offer)) << c.what;
    }
}

namespace {

// Runs the import through the menu action on a new project, with the three squares in a scratch
// file. The question is answered by calling the box's onClose directly, so no UI frames are drawn.
class ProjectCRSOfferAction : public StudioProjectFixture {
protected:
    void SetUp() override {
        StudioProjectFixture::SetUp();
        ASSERT_NE(makeProject(), nullptr);
        for (Stage* stage : project()->stages) {
            for (Layer* layer : stage->layers) {
                // Takes the first shape layer found over the stages in order; the import below
                // needs one as its target.
                if (!shapes && layer->layerType == LayerType::Shape) {
                    shapes = layer;
                }
            }
        }
        ASSERT_NE(shapes, nullptr);
        file = (folder / "squares.geojson").string();
        writeFile(file, threeSquares(kCRS84));
        // Starts with an empty history, so an undo in a test can reach nothing from setting up the
        // project.
        CommandContext::Instance().manager.clear();
    }
    void TearDown() override {
        // The manager is a single instance that outlives the test, so an open question is dropped
        // before the project goes.
        ConfirmBoxManager::instance().clear();
        StudioProjectFixture::TearDown();
    }
    // File > Import > GeoJSON into the shape layer, the dialog answering with the file.
    PopupApplyCRS* import() {
        // The scripted browser has to be in place before the action asks for a file; run() then
        // delivers the answer.
        ScriptedFileBrowser browser({NFD::FileBrowser::ACCEPTED, {file}});
        FileAction::ImportGeoJSON({shapes});
        browser.run();
        // The question is filed under the id of ProjectCRSOffer, not of the popup class, hence the
        // cast. A null result means that no question is open.
        return static_cast<PopupApplyCRS*>(ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<ProjectCRSOffer>()));
    }
    // Items can be marked removed and still stand in the layer's list, so the list's size would
    // not do as the count.
    size_t presentItems() const {
        size_t n = 0;
        for (const Item* item : shapes->items) {
            n += item->isRemoved() ? 0 : 1;
        }
        return n;
    }
    // Flushes before the undo so that it meets a settled history, and after it so that the checks
    // see its result.
    static void undo() {
        auto& manager = CommandContext::Instance().manager;
        manager.flush();
        manager.execute<Tulm::Studio::CommandUndo>();
        manager.flush();
    }

    Layer* shapes = nullptr;
    std::string file;
};

} // namespace

TEST_F(ProjectCRSOfferAction, CancelImportsNothingAndConfirmImportsInMetresInOneUndoEntry) {
    if (!haveCs2cs()) {
        GTEST_SKIP() << "proj-bin (cs2cs) is not installed";
    }
    ASSERT_EQ(project()->crs, nullptr);
    CapturedLog log;
    PopupApplyCRS* box = import();
    ASSERT_NE(box, nullptr) << "a project without a CRS is asked before the file's degrees are taken as metres";
    EXPECT_EQ(presentItems(), 0u) << "the import waits for the answer";
    EXPECT_FALSE(box->convert) << "the project's own coordinates have no CRS to convert from";
    EXPECT_NE(box->message.find("[EPSG:32632]"), std::string::npos) << box->message;
    EXPECT_NE(box->message.find("squares.geojson"), std::string::npos) << box->message;
    // 1 is Cancel and 2, further down, is Confirm.
    box->onClose(1);
    EXPECT_EQ(presentItems(), 0u);
    EXPECT_EQ(project()->crs, nullptr);
    EXPECT_TRUE(log.saw("nothing imported"));
    // Calling onClose directly does not go through the manager, so the first box is cleared here;
    // otherwise the next import could find it instead of its own.
    ConfirmBoxManager::instance().clear();

    box = import();
    ASSERT_NE(box, nullptr);
    box->onClose(2);
    ASSERT_NE(project()->crs, nullptr);
    EXPECT_EQ(project()->crs->key, "EPSG:32632");
    ASSERT_EQ(presentItems(), 3u);
    // Two points, latitude first: the centre of the squares, and the first square's first corner
    // at 49.61 - 0.00013 = 49.60987 and 6.129 - 0.0002 = 6.1288.
    const auto utm = cs2cs(folder.path(), "EPSG:4326", "EPSG:32632", "49.6100 6.1300\n49.60987 6.1288\n");
    ASSERT_EQ(utm.size(), 2u);
    // The same rounding as the offer's origin, so it can be compared exactly.
    const double3 origin(std::round(utm[0].first), 0.0, -std::round(utm[0].second));
    EXPECT_EQ(project()->crsOffset, origin);
    // The first square's first corner: metres from the origin, north as -z.
    const auto* first = shapes->items[shapes->items.size() - 3]->asGeometryItem();
    ASSERT_NE(first, nullptr);
    const double3 corner = first->shape()->feature.vertices.at(0);
    EXPECT_NEAR(corner.x, utm[1].first - origin.x, 1e-3);
    // origin.z is the negated northing of the origin, so northing + origin.z is the distance north
    // of it, and the outer minus turns that into the editor's z. A corner south of the origin gets
    // a positive z.
    EXPECT_NEAR(corner.z, -(utm[1].second + origin.z), 1e-3);
    EXPECT_EQ(corner.y, 0.0);

    undo();
    EXPECT_EQ(presentItems(), 0u) << "one undo takes the items";
    EXPECT_EQ(project()->crs, nullptr) << "and the CRS, in the same entry";
    // The offset has to go back together with the CRS, or the project would keep an origin that
    // belongs to no CRS.
    EXPECT_EQ(project()->crsOffset, double3(0.0));
}

TEST_F(ProjectCRSOfferAction, AProjectWithACRSImportsAtOnceAndOneUndoTakesItBack) {
    // Set on the project directly and not through a command, so the undo below has only the import
    // to take back.
    project()->crs = CRSCatalog::find("EPSG:32632");
    project()->targetCrs = project()->crs;
    ASSERT_EQ(import(), nullptr) << "nothing to ask";
    EXPECT_EQ(presentItems(), 3u);
    undo();
    EXPECT_EQ(presentItems(), 0u) << "one undo takes the import back";
}
