// The stamp tool's templates: the collection the program carries, how collections load (and refuse to), and the
// stamp itself, whose copies a shape union merges, checked against GEOS's own union of the same copies.
#include "CapturedLog.h"
#include "PlanFixture.h"
#include "TestPaths.h"

#include "studio/plan/PlanCommiterEntries.h"
#include "studio/plan/ShapeTemplates.h"

#include "Tulm/Core/Base64.h"

#include <cstdio>
#include <set>

using namespace PlanTests;
using Tulm::Studio::IntegrationUI::ShapeTemplate;
using Tulm::Studio::IntegrationUI::ShapeTemplates;
namespace PlanCommiter = Tulm::Studio::IntegrationUI::PlanCommiter;

namespace {

// Runs a shell command and returns what it printed, errors included, so that a failed expectation
// can show them. The exit status is dropped and a pipe that can't be opened gives an empty string,
// so callers must judge by the text.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        // A line longer than the buffer arrives in pieces, which are joined again here unchanged.
        while (fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

std::string defaultCollectionPath() {
    return std::string(VELMORA_TEST_DATA) + "/../../resources/files/templates/shape-templates.geojson";
}

TEST(ShapeTemplates, TheProgramCarriesFiveTemplatesInOrder) {
    const ShapeTemplates& templates = ShapeTemplates::instance();
    struct Expected {
        const char* name;
        size_t parts;
        size_t points;
        double width, depth;
        bool conjunction;
    } expected[] = {{"Elevator", 2, 16, 2.231, 2.448, false},
                    {"Escalator", 1, 5, 1.0, 7.0, true},
                    {"Moving Walkway", 17, 39, 1.004, 1.0, true},
                    {"Stairs", 7, 14, 1.3, 1.0, true},
                    {"Stairs (Criss-cross)", 52, 113, 3.048, 5.513, false}};
    ASSERT_EQ(templates.list().size(), 5u);
    // The instance is shared by the whole program, so this holds only as long as tests that select
    // another template go back to 0 when they end.
    EXPECT_EQ(templates.currentIndex(), 0);
    std::set<std::string> uuids;
    for (size_t i = 0; i < 5; ++i) {
        const ShapeTemplate& t = templates.list()[i];
        const Expected& e = expected[i];
        EXPECT_EQ(t.name, e.name);
        EXPECT_EQ(t.conjunction, e.conjunction) << e.name;
        EXPECT_EQ(t.feature.segments.size(), e.parts) << e.name;
        EXPECT_EQ(t.feature.vertices.size(), e.points) << e.name;
        EXPECT_TRUE(t.feature.featureType & Tulm::Impl::FeatureType::Lines) << e.name;
        // With the smallest x and the largest z both at 0, max.x alone is the width and -min.z the
        // depth.
        const ShapeTemplate::Box box = ShapeTemplate::computeBounds(t.feature);
        // Normalised: from x = 0, height 0, z = 0 towards negative z.
        EXPECT_NEAR(box.min.x, 0.0, 1e-12) << e.name;
        EXPECT_NEAR(box.max.z, 0.0, 1e-12) << e.name;
        EXPECT_NEAR(box.max.x, e.width, 1e-9) << e.name;
        EXPECT_NEAR(-box.min.z, e.depth, 1e-9) << e.name;
        // 24 characters is the length of Base64 over 16 bytes, such as two doubles.
        EXPECT_EQ(t.uuid.size(), 24u) << e.name;
        uuids.insert(t.uuid);
    }
    EXPECT_EQ(uuids.size(), 5u);
}

TEST(ShapeTemplates, GDALReadsTheCollection) {
    const std::string out = run("ogrinfo -ro -al '" + defaultCollectionPath() + "'");
    EXPECT_NE(out.find("Feature Count: 5"), std::string::npos) << out;
    // Each search starts at the previous hit, so the names must also come in this order. "Stairs"
    // is a prefix of the last name, but the longer text can't match at the hit for the shorter
    // one.
    size_t at = 0;
    for (const char* name : {"Elevator", "Escalator", "Moving Walkway", "Stairs", "Stairs (Criss-cross)"}) {
        at = out.find(std::string("name (String) = ") + name, at);
        ASSERT_NE(at, std::string::npos) << name;
    }
    // In the file the outline runs from y = 0 to 7; once loaded, the same template reaches from z
    // = 0 to -7.
    EXPECT_NE(out.find("LINESTRING (0 0,1 0,1 7,0 7,0 0)"), std::string::npos) << "the escalator's outline";
}

TEST(ShapeTemplates, LoadingNormalisesNamesAndAppends) {
    ShapeTemplates templates;
    // Three features, each lacking something else: one has properties but no name, one has no
    // properties, and one has a name but an unknown geometry type.
    const char* collection = R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[5, -3], [7, 1]]},
         "properties": {"conjunction": true}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[1, 1], [2, 2]]}},
        {"type": "Feature", "geometry": {"type": "Nothing", "coordinates": []}, "properties": {"name": "x"}}]})";
    ASSERT_TRUE(templates.loadString(collection));
    ASSERT_EQ(templates.list().size(), 3u);
    EXPECT_EQ(templates.currentIndex(), 0);
    const ShapeTemplate& first = templates.list()[0];
    EXPECT_EQ(first.name, "Template #1");
    EXPECT_TRUE(first.conjunction);
    const ShapeTemplate::Box box = ShapeTemplate::computeBounds(first.feature);
    // The line runs from (5, -3) to (7, 1), so it spans 2 in x and 4 in y. Its offset is lost in
    // loading: x is moved to start at 0, and the file's y ends up between z = -4 and 0.
    EXPECT_EQ(box.min, double3(0, 0, -4));
    EXPECT_EQ(box.max, double3(2, 0, 0));
    // No uuid: the Base64 text of the first vertex's x and y.
    double firstXY[2] = {first.feature.vertices[0].x, first.feature.vertices[0].y};
    // The key is made from the vertex as it is after loading, where y is the height and no longer
    // the y of the file.
    EXPECT_EQ(first.uuid, Tulm::Base64::encode(firstXY, sizeof firstXY));
    // No properties at all: no name; a geometry the reader does not know keeps its place, empty.
    EXPECT_EQ(templates.list()[1].name, "");
    EXPECT_TRUE(templates.list()[2].feature.vertices.empty());

    // Moved off 0 first, so that the check after the default load can tell a reset from an index
    // that was never touched. The count of 5 shows that the three earlier templates were replaced.
    templates.select(2);
    ASSERT_TRUE(templates.loadDefault());
    EXPECT_EQ(templates.list().size(), 5u);
    EXPECT_EQ(templates.currentIndex(), 0) << "a fresh default load starts over";
    // Selecting the last one makes a reset to 0 by the append below noticeable.
    templates.select(4);
    ASSERT_TRUE(templates.loadString(collection));
    EXPECT_EQ(templates.list().size(), 8u);
    EXPECT_EQ(templates.currentIndex(), 4) << "appending keeps the current one";
    // A made-up name counts by place in the whole list, from 1: the first appended template has
    // index 5 and so becomes #6.
    EXPECT_EQ(templates.list()[5].name, "Template #6");

    // Valid JSON that is no collection adds nothing, and is no failure.
    for (const char* text : {"[]", "{}", R"({"features": null})", "3"}) {
        // The result only tells whether the text could be parsed; that nothing was added shows in
        // the unchanged count.
        EXPECT_TRUE(templates.loadString(text)) << text;
        EXPECT_EQ(templates.list().size(), 8u) << text;
    }
    // Unlike a document without features, a file that can't be read is a failure.
    EXPECT_FALSE(templates.loadFile("/nonexistent/templates.geojson"));
}

TEST(ShapeTemplates, MalformedTextLoadsNothingAndSaysSo) {
    ShapeTemplates templates;
    // The last text is balanced JSON, refused for its depth alone: 100000 nested arrays must end
    // in an error and not exhaust the stack.
    for (const std::string& text : {std::string(R"({"features": [)"), std::string("not json"),
                                    std::string(100000, '[') + std::string(100000, ']')}) {
        // A capture for each text, so that the message of an earlier one can't satisfy the check.
        CapturedLog log;
        EXPECT_FALSE(templates.loadString(text));
        EXPECT_TRUE(log.saw("ShapeTemplates::load() -> malformed template collection")) << text.substr(0, 20);
        EXPECT_TRUE(templates.list().empty());
        // -1 stands for no current template; it becomes 0 only once a load has filled the empty
        // list.
        EXPECT_EQ(templates.currentIndex(), -1);
    }
}

// The stamp tool over the plan, with the program's templates.
class ShapeStamp : public PlanFixture {
protected:
    ShapeStamp() : templates(ShapeTemplates::instance()) {
        // The options belong to the shared instance, so changes made by a test would reach later
        // ones unless the destructor puts them back.
        saved = templates.fillOptions;
        global->interactionMode = 4;
        step();
    }
    ~ShapeStamp() override {
        templates.fillOptions = saved;
        templates.select(0);
        // Corners left over from a test would count as the first clicks of the next stamp.
        delegator->drawing.preview(4)->clear();
        global->interactionMode = 0;
        step();
    }
    std::vector<GeometryItem*> named(const std::string& name) const {
        std::vector<GeometryItem*> out;
        for (GeometryItem* g : shapesIn()) {
            if (g->name == name) {
                out.push_back(g);
            }
        }
        return out;
    }
    ShapeTemplates& templates;
    Tulm::Impl::FeatureFillOptions<double> saved;
};

// Checks the stamp twice: the counts and the undo entry against the numbers of the fit, then the
// merged lines against a second union that shares only the template's vertices with the first.
TEST_F(ShapeStamp, StairsOverTenByThreeMakeTwentyOneCopiesUnitedAsGEOSUnitesThem) {
    templates.select(3);
    ASSERT_EQ(templates.current()->name, "Stairs");
    // The first two clicks set the edge along which copies are counted as U; the third gives the
    // depth, counted as V, and stamps.
    click(0, 0);
    click(10, 0);
    flush();
    // Taken after the two corners, so that only what the third click records is measured.
    const int before = entries();
    click(10, -3);
    flush();
    EXPECT_EQ(templates.fillOptions.countU, 7) << "10 / 1.3 leaves 0.9, less than a copy";
    EXPECT_EQ(templates.fillOptions.countV, 3);
    EXPECT_EQ(delegator->stampPreview.size(), 21u);
    EXPECT_EQ(entries(), before + 1) << "one undo step";
    const std::vector<GeometryItem*> stamped = named("$.Stairs");
    ASSERT_FALSE(stamped.empty());
    // All shapes found carry the stamp's name, and the union's pieces are all there is.
    EXPECT_EQ(shapesIn().size(), stamped.size()) << "the copies gave way to their union";
    std::string ours;
    for (GeometryItem* g : stamped) {
        EXPECT_TRUE(g->state & Statable::Immutable);
        const std::string text = wkt(g->shape()->feature);
        // Cuts off the type name and the outer brackets: "MULTILINESTRING ((0 0, 1 0))" leaves "(0
        // 0, 1 0)". The parts can then be joined with commas inside one new outer pair, which
        // relies on wkt() writing the nested form.
        ours += (ours.empty() ? "" : ", ") + text.substr(text.find('(') + 1, text.size() - text.find('(') - 2);
    }
    ours = "MULTILINESTRING (" + ours + ")";

    // The same 21 copies laid out by hand, row by row, and united by GEOS.
    const Tulm::Impl::Feature& stairs = templates.current()->feature;
    std::string copies;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 7; ++i) {
            // A segment is a range in the feature's shared vertex array, given by offset and
            // count.
            for (const auto& s : stairs.segments) {
                std::string line;
                for (int32_t k = 0; k < s.count; ++k) {
                    const double3& v = stairs.vertices[size_t(s.offset + k)];
                    char point[96];
                    // Templates extend towards negative z, so the absolute value gives a y that
                    // grows upwards. Copies are spaced by the template's own size, without
                    // stretching: the last one, i = 6 and j = 2, starts at (7.8, 2). 17
                    // significant digits carry a double through text unchanged.
                    std::snprintf(point, sizeof point, "%.17g %.17g", std::abs(v.x) + 1.3 * i,
                                  std::abs(v.z) + 1.0 * j);
                    line += (k ? ", " : "") + std::string(point);
                }
                copies += (copies.empty() ? "(" : ", (") + line + ")";
            }
        }
    }
    const std::string theirs = geosop("-a 'MULTILINESTRING (" + copies + ")' unaryUnion");
    // Tests that the answer starts with the type name, so that an error message isn't taken for a
    // geometry.
    ASSERT_EQ(theirs.rfind("MULTILINESTRING", 0), 0u) << theirs;
    // Both comparisons are needed. A line kept twice would add to the length but vanish in the
    // symmetric difference, while different lines of equal total length would pass here and fail
    // there.
    EXPECT_NEAR(number(geosop("-a '" + ours + "' length")), number(geosop("-a '" + theirs + "' length")), 1e-9);
    const std::string difference = geosop("-a '" + ours + "' -b '" + theirs + "' symDifference");
    EXPECT_NEAR(number(geosop("-a '" + difference + "' length")), 0.0, 1e-6) << difference;

    // A single undo takes away the whole stamp and brings back the two corners, but not the third
    // click.
    undo();
    EXPECT_TRUE(named("$.Stairs").empty());
    EXPECT_EQ(delegator->drawing.preview(4)->vertexCount(), 2) << "the corners are back for another stamp";
}

TEST_F(ShapeStamp, ATemplateWithoutConjunctionKeepsItsCopies) {
    templates.select(0); // Elevator, 2.231 by 2.448
    click(0, 0);
    click(5, 0);
    click(5, -5);
    flush();
    // 5 / 2.231 and 5 / 2.448 both leave room for 2 whole copies, so 2 x 2 remain as separate
    // shapes.
    EXPECT_EQ(named("$.Elevator").size(), 4u);
}

TEST_F(ShapeStamp, NoCopyIsMadeWhenTheFitFallsShort) {
    templates.select(3);
    click(0, 0);
    click(0, 0); // the same corner twice: no first edge
    EXPECT_EQ(delegator->drawing.preview(4)->vertexCount(), 1);
    click(10, 0);
    // The edge of 10 holds 7 copies of 1.3, far below the minimum asked for, so the next click
    // must stamp nothing.
    templates.fillOptions.minCountU = 100; // more than the edge holds
    click(10, -3);
    flush();
    EXPECT_TRUE(named("$.Stairs").empty());
    EXPECT_EQ(delegator->drawing.preview(4)->vertexCount(), 2) << "the corners stay for another third click";
    // With the minimum lowered, the same third click works on the kept corners; they need not be
    // set again.
    templates.fillOptions.minCountU = 1;
    click(10, -3);
    flush();
    EXPECT_FALSE(named("$.Stairs").empty());
}

// A third click that stamps nothing keeps the corners and says why, for the tool's panel, until the corners go.
TEST_F(ShapeStamp, AThirdClickThatStampsNothingSaysWhyUntilTheCornersGo) {
    templates.select(3); // Stairs, 1.3 by 1.0
    // Each case fails for one reason. In the first, 1.00 is less than the 1.30 of a copy although
    // the depth would do. In the second, 1.50 by 1.20 would hold a bare copy, but the margin of
    // 0.5 raises the need to 1.80 by 1.50. In the third the area is ample and only the layer
    // refuses.
    const struct {
        const char* name;
        double margin;
        bool routeLayer; // the current layer takes no geometry
        double bx;       // the second corner (bx, 0)
        double cz;       // the third point (bx, cz)
        std::vector<std::string> words;
    } cases[] = {
        {"narrower than one copy", 0.0, false, 1.0, -3.0,
         {"Too small for \"Stairs\"", "a copy needs 1.30 by 1.00", "the area is 1.00 by 3.00", "farther out"}},
        {"the margins take the room", 0.5, false, 1.5, -1.2,
         {"a copy needs 1.80 by 1.50", "the area is 1.50 by 1.20", "Margin"}},
        {"a layer that takes no shapes", 0.0, true, 10.0, -3.0, {"takes no shapes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        templates.fillOptions.margin[0] = templates.fillOptions.margin[1] = c.margin;
        // The layer is set before the corners, and a step lets the tool see it before the first
        // click.
        project->selection().setCurrentLayer(c.routeLayer ? routes : layer);
        step();
        click(0, 0);
        click(c.bx, 0);
        flush();
        EXPECT_TRUE(templates.refusal.empty()) << "the corners say nothing: " << templates.refusal;
        const int before = entries();
        click(c.bx, c.cz);
        flush();
        EXPECT_EQ(entries(), before) << "nothing recorded";
        EXPECT_EQ(delegator->drawing.preview(4)->vertexCount(), 2) << "the corners stay";
        for (const std::string& words : c.words) {
            EXPECT_NE(templates.refusal.find(words), std::string::npos) << templates.refusal;
        }
        // The corners are removed directly, without a click or a key; the following step notices
        // that they are gone and drops the reason.
        delegator->drawing.preview(4)->clear();
        step();
        EXPECT_TRUE(templates.refusal.empty()) << "the corners are gone, and so is the reason";
    }
    // A third click that stamps, after one that did not, leaves no reason behind.
    templates.fillOptions.margin[0] = templates.fillOptions.margin[1] = 0.0;
    project->selection().setCurrentLayer(layer);
    step();
    click(0, 0);
    click(10, 0);
    // A depth of 0.5 is less than the 1.0 of a copy, so this click is refused, and the next one
    // uses the same two corners.
    click(10, -0.5);
    ASSERT_FALSE(templates.refusal.empty());
    click(10, -3);
    flush();
    EXPECT_FALSE(named("$.Stairs").empty());
    EXPECT_TRUE(templates.refusal.empty()) << templates.refusal;
}

TEST_F(ShapeStamp, AnEmptyUnionKeepsTheCopies) {
    // Points are no lines or polygons: the union leaves nothing to replace them with.
    std::vector<GeometryItem*> items;
    // Two separate points under one name stand in for the copies of a stamp.
    for (double x : {0.0, 1.0}) {
        Tulm::Impl::Feature dot;
        dot.featureType = Tulm::Impl::FeatureType::Points;
        const double3 p(x, 0.0, 0.0);
        Tulm::Impl::Feature::appendSegment(dot, Tulm::Impl::SegmentType::PointSet, &p, 1);
        items.push_back(addShape(dot, "$.Dots"));
    }
    flush();
    const int before = entries();
    CapturedLog log;
    // The union has to find its result empty before it touches the copies: it returns false, both
    // items stay, and no undo entry is made.
    EXPECT_FALSE(PlanCommiter::unionShapes({layer, "$.Dots", {}}, items, 0));
    flush();
    EXPECT_EQ(named("$.Dots").size(), 2u);
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(log.saw("PlanCommiter::unionShapes() -> nothing to replace the copies with"));
}

} // namespace
