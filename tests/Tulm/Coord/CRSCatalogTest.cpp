/*
 * Checks the catalogue of coordinate reference systems and the PROJ database it is read from. The
 * catalogue tests cover the order of the list, exact lookup by key, custom records and the way
 * from a URN back to a key. Records are compared by address, because a key stands for one record
 * that others point at. The PROJ tests create contexts on the embedded database and, in a process
 * of their own, run catalogue and transformer together with PROJ's usual folders out of reach.
 */
#include "Tulm/Coord/CRSCatalog.h"

#include "EmbeddedResources.h"
#include "Tulm/Coord/CRSTransformer.h"
#include "Tulm/Coord/detail/ProjDatabase.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using Tulm::Coord::CRS;
using Tulm::Coord::CRSCatalog;
using Tulm::Coord::CRSTransformer;
using Tulm::Coord::ProjDatabase;

namespace {

// A grid of Debian's proj-data (the German NTv2 datum shift).
constexpr const char* kBeta2007 = "/usr/share/proj/BETA2007.gsb";

} // namespace

TEST(CRSCatalog, ListBeginsWithEnuThenThePreferredCrss) {
    const auto list = CRSCatalog::list();
    const char* expected[] = {"ENU", "EPSG:3857", "EPSG:4326", "EPSG:5178", "EPSG:5179", "EPSG:32651", "EPSG:32652"};
    // Stops here if the list is short, since the loops below index into it.
    ASSERT_GT(list.size(), 1000u);
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(list[i]->key, expected[i]) << "at " << i;
    }
    // After the preferred ones: by authority, then by number, so EPSG 2000 comes before EPSG 2001.
    for (size_t i = std::size(expected) + 1; i < list.size(); ++i) {
        // The loop starts one past the first ordinary record, so that this neighbour is never a
        // preferred one: with seven preferred entries the first pair is 7 and 8.
        const CRS* a = list[i - 1];
        const CRS* b = list[i];
        ASSERT_EQ(a->priority, 0);
        ASSERT_LE(a->authority, b->authority) << a->key << " " << b->key;
        if (a->authority == b->authority) {
            // Numbers, not text, decide: as text "20004" would come before "2001". Codes that are
            // no number count as INT_MAX and so end up last within their authority.
            ASSERT_LE(a->numericCode, b->numericCode) << a->key << " " << b->key;
        }
    }
    const CRS* enu = list[0];
    EXPECT_EQ(enu->description, "ENU (Topocentric)");
    EXPECT_EQ(enu->kind, 1);
    // Priority 2 puts ENU ahead of the preferred CRSs, which have 1; the ordinary ones have 0.
    EXPECT_EQ(enu->priority, 2);
    EXPECT_EQ(enu->authority, "");
    // The definition is a template: its "%f" fields take the frame's origin when a transformer is
    // made.
    EXPECT_NE(enu->definition.find("%f"), std::string::npos);
}

TEST(CRSCatalog, FindGivesUrnAndNormalisedForm) {
    const CRS* wgs84 = CRSCatalog::find("EPSG:4326");
    ASSERT_NE(wgs84, nullptr);
    // EPSG URNs leave the version field empty, hence the two colons; the OGC one below carries
    // 1.3.
    EXPECT_EQ(wgs84->urn, "urn:ogc:def:crs:EPSG::4326");
    EXPECT_FALSE(wgs84->projected);
    EXPECT_EQ(wgs84->priority, 1);
    ASSERT_NE(wgs84->normalized, nullptr);
    // EPSG:4326 has latitude first, CRS84 is the same system with longitude first. The pointer
    // leads to the very record that find() gives.
    EXPECT_EQ(wgs84->normalized, CRSCatalog::find("OGC:CRS84"));
    EXPECT_EQ(wgs84->normalized->urn, "urn:ogc:def:crs:OGC:1.3:CRS84");

    // Preferred CRSs without a normalized column point at themselves; others have none.
    const CRS* mercator = CRSCatalog::find("EPSG:3857");
    ASSERT_NE(mercator, nullptr);
    EXPECT_EQ(mercator->normalized, mercator);
    EXPECT_TRUE(mercator->projected);
    EXPECT_EQ(mercator->description, "[EPSG:3857] WGS 84 / Pseudo-Mercator (Google)");
    EXPECT_EQ(CRSCatalog::find("EPSG:2000")->normalized, nullptr);

    const CRS* utmk = CRSCatalog::find("EPSG:5179");
    ASSERT_NE(utmk, nullptr);
    // The middle part is taken from the record's own name, so the test does not depend on how the
    // database words it.
    EXPECT_EQ(utmk->description, "[EPSG:5179] " + utmk->name + " or UTM-K(GRS80) (Vorda)");
    EXPECT_EQ(CRSCatalog::find("EPSG:5178")->description,
              "[EPSG:5178] " + CRSCatalog::find("EPSG:5178")->name + " or UTM-K(Bessel)");

    const CRS* crs84 = CRSCatalog::find("OGC:CRS84");
    // "CRS84" is no number, so the code becomes INT_MAX.
    EXPECT_EQ(crs84->numericCode, INT_MAX);
    EXPECT_EQ(wgs84->numericCode, 4326);
}

TEST(CRSCatalog, FindIsExactAndIgnoresCustomRecords) {
    EXPECT_EQ(CRSCatalog::find("epsg:4326"), nullptr);
    EXPECT_EQ(CRSCatalog::find("EPSG:4326 "), nullptr);
    EXPECT_EQ(CRSCatalog::find(""), nullptr);
    EXPECT_EQ(CRSCatalog::find("ENU"), CRSCatalog::list()[0]);

    // A custom record is reached only through the pointer append() returns, or by appending the
    // same key again; neither find() nor list() shows it.
    const CRS* custom = CRSCatalog::append("TEST:custom-find", "+proj=longlat +datum=WGS84 +type=crs", 0);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(CRSCatalog::find("TEST:custom-find"), nullptr);
    for (const CRS* crs : CRSCatalog::list())
        ASSERT_NE(crs, custom);
}

TEST(CRSCatalog, AppendUpdatesTheSameRecord) {
    const CRS* first = CRSCatalog::append("TEST:append", "D1", 1);
    EXPECT_EQ(first->definition, "D1");
    EXPECT_EQ(first->kind, 1);
    EXPECT_TRUE(first->projected);
    EXPECT_EQ(first->numericCode, INT_MAX);
    // The record is changed in place, so a pointer from the first call sees the new definition.
    // Kind -1 means "leave it": the 1 given before stays, while a fresh record, as in the last
    // line, gets 0.
    const CRS* second = CRSCatalog::append("TEST:append", "D2", -1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->definition, "D2");
    EXPECT_EQ(second->kind, 1);
    EXPECT_EQ(CRSCatalog::append("TEST:append-fresh", "D", -1)->kind, 0);
}

// Behind the fixed prefix come authority, version and code. The version may be empty and is
// dropped; authority and code are put in upper case and joined, so "ogc:1.3:crs84" gives
// "OGC:CRS84".
TEST(CRSCatalog, ParseUrn) {
    struct Case {
        const char* urn;
        const char* key;
    };
    const Case cases[] = {
        {"urn:ogc:def:crs:EPSG:9.4:4326", "EPSG:4326"},
        {"urn:ogc:def:crs:EPSG::4326", "EPSG:4326"},
        {"urn:ogc:def:crs:epsg::4326", "EPSG:4326"},
        {"urn:ogc:def:crs:OGC:1.3:CRS84", "OGC:CRS84"},
        {"urn:ogc:def:crs:ogc:1.3:crs84", "OGC:CRS84"},
        {"urn:ogc:def:crs:EPSG:4326", ""},    // one field too few
        {"urn:ogc:def:crs:EPSG::4326 ", ""},  // trailing blank
        {" urn:ogc:def:crs:EPSG::4326", ""},  // leading blank
        {"urn:ogc:def:crs:EPSG:v1:4326", ""}, // letters in the version
        {"urn:ogc:def:crs:EPSG2::4326", ""},  // digits in the authority
        {"urn:ogc:def:crs:EPSG::43-26", ""},  // punctuation in the code
        {"urn:ogc:def:crs:EPSG::", ""},       // no code
        {"urn:ogc:def:crs:::4326", ""},       // no authority
        {"urn:ogc:def:crs:EPSG::4326:extra", ""},
        {"URN:OGC:DEF:CRS:EPSG::4326", ""}, // the prefix is lower case
        {"EPSG:4326", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRSCatalog::parseURN(c.urn), c.key) << c.urn;
    }
    // Every URN the catalogue makes reads back as its key.
    for (const char* key : {"EPSG:3857", "OGC:CRS84", "EPSG:32652"}) {
        EXPECT_EQ(CRSCatalog::parseURN(CRSCatalog::find(key)->urn), key);
    }
}

TEST(ProjDatabase, ContextReadsTheEmbeddedDatabaseWithNetworkOff) {
    const auto image = Tulm::EmbeddedResources::find("proj/proj.db");
    ASSERT_GT(image.size(), 100u);
    // Fifteen characters of the SQLite file header; the null byte that ends it is left out of the
    // comparison.
    EXPECT_EQ(std::memcmp(image.data(), "SQLite format 3", 15), 0);

    // The variable asks PROJ to go online, and the context must stay offline all the same. It is
    // set only around the creation, so that later tests do not inherit it.
    setenv("PROJ_NETWORK", "ON", 1);
    PJ_CONTEXT* ctx = ProjDatabase::createContext();
    unsetenv("PROJ_NETWORK");
    ASSERT_NE(ctx, nullptr);
    EXPECT_STREQ(proj_context_get_database_path(ctx), ProjDatabase::kPath);
    EXPECT_EQ(proj_context_is_network_enabled(ctx), 0);
    // The grids of Debian's proj-data are found in PROJ's folder, by name only.
    if (access(kBeta2007, R_OK) == 0) {
        // Without a leading "@" the grid is required, so creation fails when PROJ cannot find it.
        PJ* shift = proj_create(ctx, "+proj=hgridshift +grids=BETA2007.gsb");
        EXPECT_NE(shift, nullptr);
        proj_destroy(shift);
    }
    // An EPSG code can be resolved only by reading the database, so this shows that the embedded
    // image works as well as being named.
    PJ* crs = proj_create(ctx, "EPSG:5179");
    ASSERT_NE(crs, nullptr);
    proj_destroy(crs);
    // The caller owns a context from createContext() and destroys it after the objects made on it.
    // sharedContext() hands out the same one on each call here.
    proj_context_destroy(ctx);
    EXPECT_EQ(ProjDatabase::sharedContext(), ProjDatabase::sharedContext());
}

// Builds the catalogue and transforms a point with PROJ's data folder pointed at nothing; exits 0 on success. The
// grids still come from Debian's folder.
[[noreturn]] void runWithoutDataFolder() {
    // PROJ_LIB is the older name of PROJ_DATA. The two home variables move PROJ's per-user folder
    // away too.
    setenv("PROJ_DATA", "/nonexistent-proj-data", 1);
    setenv("PROJ_LIB", "/nonexistent-proj-data", 1);
    setenv("HOME", "/nonexistent-home", 1);
    setenv("XDG_DATA_HOME", "/nonexistent-home", 1);
    const CRS* wgs84 = CRSCatalog::find("EPSG:4326");
    const CRS* mercator = CRSCatalog::find("EPSG:3857");
    bool ok = wgs84 && mercator && CRSCatalog::list().size() > 1000;
    if (ok) {
        auto t = CRSTransformer::make2D(wgs84, mercator, true, 0, 0, 0, 0);
        double x = 0, y = 0;
        // 180 degrees east is half the equator: pi times 6378137 m is 20037508.34 m. The longitude
        // goes in first, as the flags ask for east-north order on both sides.
        ok = t->valid() && t->forward2D(x, y, 3, 180.0, 0.0) && std::abs(x - 20037508.34) < 0.01;
    }
    if (ok && access(kBeta2007, R_OK) == 0) {
        PJ* shift = proj_create(ProjDatabase::sharedContext(), "+proj=hgridshift +grids=BETA2007.gsb");
        ok = shift != nullptr;
        proj_destroy(shift);
    }
    // The exit code is the only thing the parent process checks, so the steps above gather their
    // result in ok instead of using test assertions.
    std::exit(ok ? 0 : 1);
}

// In a fresh process, so that nothing was opened before the folder is pointed at nothing.
TEST(ProjDatabase, WorksWithoutPROJDataFolder) {
    // This style runs the test binary anew for the child. The default one would only fork, and the
    // child would inherit a database and catalogue that earlier tests had opened.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runWithoutDataFolder(), ::testing::ExitedWithCode(0), "");
}
