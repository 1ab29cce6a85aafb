/*
 * Runs the shape operations on small records whose results can be worked out by hand, and on
 * country outlines whose buffers are compared with external tools. An operation object takes
 * pointers to records in inputs, so these must outlive the call; the call appends to outputs, and
 * area measures the result through GEOS. Because results are appended, reusing an operation for a
 * second result needs outputs cleared first. The later tests fix what refused input does: nothing
 * is appended, and failed tells that from a truly empty result. Comparisons that need
 * python3-shapely or geosop are skipped where these are not installed.
 */
#include "Tulm/Shape/ShapeOps.h"
#include "TestPaths.h"

#include "PolygonFixtures.h"
#include "ScratchFolder.h"
#include "Tulm/Shape/detail/GeosContext.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <vector>

using Tulm::Impl::Feature;
using Tulm::ShapeOps::BufferOperation;
using Tulm::ShapeOps::DivideOperation;
using Tulm::ShapeOps::ShapeOperation;
namespace FeatureType = Tulm::Impl::FeatureType;
namespace SegmentType = Tulm::Impl::SegmentType;
namespace ShapeOps = Tulm::ShapeOps;

namespace {

// Records keep map y as -z and leave the height at 0. The builders below go through here, so
// shapes can be given in plain map coordinates.
Feature::Vertex ground(double x, double y) {
    return {x, 0.0, -y};
}

// The corners run counter-clockwise in map coordinates and the first is not repeated, as Ring
// segments are stored open.
Feature square(double x, double y, double size) {
    Feature f;
    f.featureType = FeatureType::Polygons;
    const Feature::Vertex v[] = {ground(x, y), ground(x + size, y), ground(x + size, y + size), ground(x, y + size)};
    Feature::appendSegment(f, SegmentType::Ring, v, 4);
    return f;
}

Feature line(std::initializer_list<Feature::Vertex> vertices) {
    Feature f;
    f.featureType = FeatureType::Lines;
    Feature::appendSegment(f, SegmentType::Polyline, vertices.begin(), int32_t(vertices.size()));
    return f;
}

Feature point(double x, double y) {
    Feature f;
    f.featureType = FeatureType::Points;
    const Feature::Vertex v = ground(x, y);
    Feature::appendSegment(f, SegmentType::PointSet, &v, 1);
    return f;
}

// Self-intersecting on purpose: the edges (0, 0)-(2, 2) and (2, 0)-(0, 2) cross at (1, 1), which
// makes the polygon invalid for GEOS.
Feature bowTie() {
    Feature f;
    f.featureType = FeatureType::Polygons;
    const Feature::Vertex v[] = {ground(0, 0), ground(2, 2), ground(2, 0), ground(0, 2)};
    Feature::appendSegment(f, SegmentType::Ring, v, 4);
    return f;
}

// Area of a polygon record, measured by GEOS; -1 when it converts to nothing.
double area(const Feature& f) {
    // Each call has a context of its own, and the geometry is destroyed through it before it goes
    // out of scope. The -1 below cannot be mistaken for an area, which GEOS never gives as
    // negative.
    ShapeOps::GeosContext context(0);
    GEOSGeometry* g = context.toGeometry(f);
    if (!g)
        return -1.0;
    double a = 0;
    GEOSArea_r(context.handle(), g, &a);
    context.destroy(g);
    return a;
}

// An operation can append a record with nothing in it, which is not the same as appending no
// record; BufferResults checks for both.
bool isEmptyRecord(const Feature& f) {
    return f.vertices.empty() && f.segments.empty();
}

// A segment with parent -1 is an outer ring, while a hole holds the index of its outer ring. The
// count is therefore that of the polygons, not of the rings.
size_t outerRings(const Feature& f) {
    return size_t(
        std::count_if(f.segments.begin(), f.segments.end(), [](const Feature::Segment& s) { return s.parent == -1; }));
}

// The polygons of one shapefile object as a record on the ground (x, -z), rings without their closing repeat.
Feature countryRecord(const std::vector<PolygonFixtures::Polygon>& polygons, int object) {
    Feature f;
    f.featureType = FeatureType::Polygons;
    for (const PolygonFixtures::Polygon& p : polygons) {
        if (p.object != object)
            continue;
        // Taken before the polygon's first ring is appended, so it is the index that ring will
        // get. For a polygon with one hole followed by a second polygon, outer is 0 and then 2,
        // and the hole's parent is 0.
        const int32_t outer = int32_t(f.segments.size());
        for (size_t r = 0; r < p.rings.size(); ++r) {
            std::vector<Feature::Vertex> ring;
            for (const PolygonFixtures::Point& pt : PolygonFixtures::openRing(p.rings[r]))
                ring.push_back(ground(pt[0], pt[1]));
            Feature::appendSegment(f, SegmentType::Ring, ring.data(), int32_t(ring.size()));
            if (r > 0)
                f.segments.back().parent = outer;
        }
    }
    return f;
}

// Writes the same rings that countryRecord stores, so the external tool and the operation start
// from the same shape. The type is MULTIPOLYGON even when the object has a single polygon.
std::string wkt(const std::vector<PolygonFixtures::Polygon>& polygons, int object) {
    std::string parts;
    char number[64];
    for (const PolygonFixtures::Polygon& p : polygons) {
        if (p.object != object)
            continue;
        parts += parts.empty() ? "(" : ",(";
        for (size_t r = 0; r < p.rings.size(); ++r) {
            PolygonFixtures::Ring ring = PolygonFixtures::openRing(p.rings[r]);
            // WKT wants rings closed, so the first point is repeated at the end. The ring must
            // have at least one point for this.
            ring.push_back(ring.front());
            parts += r ? ",(" : "(";
            for (size_t k = 0; k < ring.size(); ++k) {
                // With 17 significant digits a double is read back unchanged. One takes at most 24
                // characters, so a comma, two numbers, a space and the terminator need 51 of the
                // 64 bytes.
                std::snprintf(number, sizeof number, "%s%.17g %.17g", k ? "," : "", ring[k][0], ring[k][1]);
                parts += number;
            }
            parts += ")";
        }
        parts += ")";
    }
    return "MULTIPOLYGON(" + parts + ")";
}

// One line of the oracle's answer; the reading loop in shapelyBuffer takes the values in the order
// of these fields.
struct OracleBuffer {
    size_t polygons = 0;
    double area = 0;
    size_t vertices = 0;
};

// Tries the import itself, so a missing interpreter and a missing module both give a non-zero
// status and count as not installed.
bool hasShapely() {
    return std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1") == 0;
}

// python3-shapely's buffer of each WKT geometry (round caps and joins) for each distance in turn, in one run;
// empty when the run fails.
std::vector<OracleBuffer> shapelyBuffer(const std::vector<std::string>& geometries,
                                        const std::vector<double>& distances, int quadsegs) {
    std::vector<OracleBuffer> results;
    // This has to be a writable array, because mkdtemp puts the final name over the six X
    // characters.
    char dir[] = "/tmp/velmora-buffer-XXXXXX";
    if (!mkdtemp(dir))
        return results;
    const std::string input = std::string(dir) + "/in.wkt", output = std::string(dir) + "/out.txt";
    {
        // The inner block closes the stream at its end, so the text has been written out before
        // the script is started.
        std::ofstream f(input);
        for (const std::string& g : geometries)
            f << g << '\n';
    }
    std::string command = "/usr/bin/python3 " + std::string(VELMORA_TEST_DATA) + "/shape/buffer_oracle.py " + input +
                          " " + output + " " + std::to_string(quadsegs);
    char number[32];
    for (double d : distances) {
        std::snprintf(number, sizeof number, " %.17g", d);
        command += number;
    }
    if (std::system(command.c_str()) == 0) {
        std::ifstream f(output);
        OracleBuffer r;
        // Reading stops at the first value that does not parse, which leaves a short list; the
        // caller notices by checking the count.
        while (f >> r.polygons >> r.area >> r.vertices)
            results.push_back(r);
    }
    // rmdir removes only an empty folder, so the two files have to go first. After a failed run
    // the output may not exist, and the failed remove is ignored.
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(dir);
    return results;
}

bool hasGeosop() {
    return std::system("/usr/bin/geosop -h >/dev/null 2>&1") == 0;
}

// geosop's buffer (round caps and joins, 8 segments a quarter circle) of the WKT geometries collected into one, as
// WKT; empty when the run fails.
std::string geosopBuffer(const std::vector<std::string>& geometries, double distance) {
    ScratchFolder folder;
    const std::string input = (folder / "in.wkt").string(), output = (folder / "out.wkt").string();
    {
        // As in shapelyBuffer, the block closes the file before the command reads it.
        std::ofstream f(input);
        for (const std::string& g : geometries)
            f << g << '\n';
    }
    char number[32];
    // geosop reads a leading N as the sign of a negative argument.
    std::snprintf(number, sizeof number, "N%.17g", distance);
    const std::string command =
        "/usr/bin/geosop -a " + input + " -c -f wkt buffer " + number + " > " + output + " 2>/dev/null";
    std::string result;
    if (std::system(command.c_str()) == 0) {
        std::ifstream f(output);
        std::getline(f, result);
    }
    return result;
}

} // namespace

TEST(ShapeOps, UnionOfOverlappingAndDisjointSquares) {
    const Feature a = square(0, 0, 2), b = square(1, 1, 2), far = square(10, 0, 2);

    ShapeOperation overlap;
    overlap.inputs = {&a, &b};
    ShapeOps::Union(overlap);
    ASSERT_EQ(overlap.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(overlap.outputs[0]));
    // 4 + 4 less the 1 x 1 square that both cover.
    EXPECT_DOUBLE_EQ(area(overlap.outputs[0]), 7.0);

    ShapeOperation disjoint;
    disjoint.inputs = {&a, &far};
    ShapeOps::Union(disjoint);
    ASSERT_EQ(disjoint.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isMultiPolygon(disjoint.outputs[0]));
    EXPECT_DOUBLE_EQ(area(disjoint.outputs[0]), 8.0);

    ShapeOperation separate;
    // With separate set, each polygon of the result becomes a record of its own, placed after what
    // is already there: 1 earlier output and 2 new ones make 3.
    separate.separate = 1;
    separate.inputs = {&a, &far};
    separate.outputs.push_back(point(5, 5)); // earlier outputs are left alone
    ShapeOps::Union(separate);
    ASSERT_EQ(separate.outputs.size(), 3u);
    EXPECT_EQ(separate.outputs[0].featureType, FeatureType::Points);
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(separate.outputs[1]));
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(separate.outputs[2]));

    ShapeOperation none;
    ShapeOps::Union(none);
    EXPECT_TRUE(none.outputs.empty());

    // A record that converts to nothing is skipped.
    Feature nothing;
    ShapeOperation skipped;
    skipped.inputs = {&a, &nothing, &b};
    ShapeOps::Union(skipped);
    ASSERT_EQ(skipped.outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(area(skipped.outputs[0]), 7.0);
}

// A covers x and y from 0 to 4, B is A moved 2 to the right and C is A moved 2 up. The overlaps
// differ from pair to pair, so the areas show in which order the fold went.
TEST(ShapeOps, FoldsFollowInputOrder) {
    const Feature a = square(0, 0, 4), b = square(2, 0, 4), c = square(0, 2, 4);

    ShapeOperation abc;
    abc.inputs = {&a, &b, &c};
    ShapeOps::Difference(abc);
    ASSERT_EQ(abc.outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(area(abc.outputs[0]), 4.0); // A less B is 2 x 4, less C leaves 2 x 2

    ShapeOperation ba;
    ba.inputs = {&b, &a};
    ShapeOps::Difference(ba);
    ASSERT_EQ(ba.outputs.size(), 1u);
    // B covers x from 2 to 6; without A the strip from 4 to 6 is left, 2 x 4.
    EXPECT_DOUBLE_EQ(area(ba.outputs[0]), 8.0);
    // B less A lies right of x = 4.
    for (const Feature::Vertex& v : ba.outputs[0].vertices)
        EXPECT_GE(v.x, 4.0);

    // The first two do not meet: nothing, whatever the third is.
    const Feature far = square(20, 20, 1);
    ShapeOperation early;
    // A stands on both sides of the far square: a fold that took the third input as a fresh start
    // after an empty step would return A.
    early.inputs = {&a, &far, &a};
    ShapeOps::Intersection(early);
    EXPECT_TRUE(early.outputs.empty());

    ShapeOperation meet;
    meet.inputs = {&a, &b, &c};
    ShapeOps::Intersection(meet);
    ASSERT_EQ(meet.outputs.size(), 1u);
    // All three squares share x from 2 to 4 and y from 2 to 4.
    EXPECT_DOUBLE_EQ(area(meet.outputs[0]), 4.0);

    // A xor A is empty, but the fold goes on: A xor A xor B is B.
    ShapeOperation sym;
    sym.inputs = {&a, &a, &b};
    ShapeOps::SymDifference(sym);
    ASSERT_EQ(sym.outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(area(sym.outputs[0]), 16.0);

    ShapeOperation symEmpty;
    symEmpty.inputs = {&a, &a};
    ShapeOps::SymDifference(symEmpty);
    EXPECT_TRUE(symEmpty.outputs.empty());

    const std::function<void(ShapeOperation&)> folds[] = {ShapeOps::Intersection, ShapeOps::Difference,
                                                          ShapeOps::SymDifference};
    // These three need a second operand. With a single input they append nothing, rather than
    // handing that input back as the result.
    for (const auto& fold : folds) {
        ShapeOperation single;
        single.inputs = {&a};
        fold(single);
        EXPECT_TRUE(single.outputs.empty());
    }
}

// The buffer of a point is a full circle, so its vertex count is four times the segments per
// quadrant: quality 2 gives 16 and hence 64 vertices, quality 7 gives 1 and hence only 4.
TEST(ShapeOps, BufferSegmentCounts) {
    const Feature p = point(0, 0);
    struct Case {
        int32_t quality;
        size_t vertices; // four quadrants, the closing repeat dropped
    };
    const Case cases[] = {{1, 32}, {2, 64}, {3, 128}, {7, 4}};
    for (const Case& c : cases) {
        BufferOperation op;
        op.distance = 1.0;
        op.quality = c.quality;
        op.inputs = {&p};
        ShapeOps::Buffer(op);
        ASSERT_EQ(op.outputs.size(), 1u) << c.quality;
        EXPECT_EQ(op.outputs[0].vertices.size(), c.vertices) << c.quality;
        EXPECT_TRUE(Tulm::Impl::isSinglePolygon(op.outputs[0]));
    }
    // The number behind the counts above can also be asked for directly. Quality 0 gives 0
    // segments.
    EXPECT_EQ(ShapeOps::quadrantSegments(0), 0);
    EXPECT_EQ(ShapeOps::quadrantSegments(2), 16);
}

TEST(ShapeOps, BufferResults) {
    const Feature p = point(0, 0), q = point(100, 0);
    BufferOperation twoPoints;
    twoPoints.distance = 1.0;
    twoPoints.inputs = {&p, &q};
    // The circles of radius 1 around x = 0 and x = 100 do not touch, and without separate they
    // share one record, so it must hold two polygons.
    ShapeOps::Buffer(twoPoints);
    ASSERT_EQ(twoPoints.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isMultiPolygon(twoPoints.outputs[0]));

    BufferOperation shrunk;
    // A point has nothing to shrink, so a negative distance leaves an empty shape. Without
    // separate that still gives one output, an empty record; in the separate case below a vanished
    // shape appends none.
    shrunk.distance = -1.0;
    shrunk.inputs = {&p};
    ShapeOps::Buffer(shrunk);
    ASSERT_EQ(shrunk.outputs.size(), 1u);
    EXPECT_TRUE(isEmptyRecord(shrunk.outputs[0]));

    // Separate: a square shrunk to nothing contributes no record.
    const Feature small = square(50, 50, 1);
    BufferOperation separate;
    // 0.6 comes off every side: the square of size 1 would need 1.2 and vanishes, while those of
    // size 10 keep 10 - 1.2 = 8.8. The two outputs are therefore big and other.
    separate.distance = -0.6;
    separate.separate = 1;
    const Feature big = square(0, 0, 10), other = square(20, 0, 10);
    separate.inputs = {&big, &small, &other};
    ShapeOps::Buffer(separate);
    ASSERT_EQ(separate.outputs.size(), 2u);
    EXPECT_NEAR(area(separate.outputs[0]), 8.8 * 8.8, 1e-9);

    // Flat ends on a single-sided line.
    const Feature l = line({ground(0, 0), ground(10, 0)});
    BufferOperation side;
    side.distance = 1.0;
    side.endCapStyle = 2;
    side.singleSided = 1;
    side.inputs = {&l};
    ShapeOps::Buffer(side);
    ASSERT_EQ(side.outputs.size(), 1u);
    EXPECT_NEAR(area(side.outputs[0]), 10.0, 1e-9);
}

// A fuzzer's find: a coordinate of 2.46e-186 beside one of 0 failed GEOS's buffer builder, which retried at a
// reduced precision and lost 128 bytes of the failed attempt. Such coordinates count as 0.
TEST(ShapeOps, BufferOfVanishingCoordinatesIsTheBufferOfZero) {
    for (uint8_t singleSided : {0, 1}) {
        std::vector<Feature> results;
        // The tiny value goes first, so results[0] belongs to it and results[1] is the reference
        // made with a true 0.
        for (double tiny : {2.46e-186, 0.0}) {
            Feature points;
            points.featureType = FeatureType::Points;
            const Feature::Vertex v[] = {ground(-10, 0), ground(-10, tiny), ground(-6.5, 38)};
            Feature::appendSegment(points, SegmentType::PointSet, v, 3);
            BufferOperation buffer;
            buffer.distance = 0.5;
            buffer.singleSided = singleSided;
            buffer.inputs = {&points};
            ShapeOps::Buffer(buffer);
            ASSERT_EQ(buffer.outputs.size(), 1u) << tiny;
            results.push_back(buffer.outputs[0]);
        }
        // Compared without a tolerance: once the tiny value counts as 0, both calls work on the
        // same coordinates and must give the same vertices. The check after it rules out two empty
        // results that agree.
        EXPECT_EQ(results[0].vertices, results[1].vertices);
        EXPECT_FALSE(results[0].vertices.empty());
    }
}

// France is a MultiPolygon in Natural Earth, Spain and Germany are Polygons: buffered one by one, each stays one
// record of all its polygons, as python3-shapely (the same GEOS) gives them.
TEST(ShapeOps, SeparateBuffersKeepTheirPolygons) {
    const std::vector<PolygonFixtures::Polygon> world = PolygonFixtures::naturalEarth();
    // A missing or shortened data file stops the test here and names its path, instead of showing
    // up later as a mismatch in some country.
    ASSERT_GE(world.size(), 177u) << "tests/data/shape/naturalearth_lowres.shp";
    // These are object numbers in the shapefile, not positions in world: an object with several
    // polygons takes up several entries there.
    const int countries[] = {43, 132, 121}; // France, Spain, Germany
    std::vector<Feature> records;
    std::vector<std::string> shapes;
    for (int object : countries) {
        records.push_back(countryRecord(world, object));
        shapes.push_back(wkt(world, object));
    }
    // Checked before the skip, so the building of the records is tested even where shapely is
    // absent. It also shows that the object numbers picked the expected kinds of shape.
    ASSERT_TRUE(Tulm::Impl::isMultiPolygon(records[0]));
    ASSERT_TRUE(Tulm::Impl::isSinglePolygon(records[1]));
    if (!hasShapely())
        GTEST_SKIP() << "python3-shapely is not installed";

    const std::vector<double> distances = {0.1, 0.5, -0.5};
    // The 8 segments a quadrant must match what the operation's default quality gives, because the
    // vertex counts are compared exactly below.
    const std::vector<OracleBuffer> oracle = shapelyBuffer(shapes, distances, 8);
    ASSERT_EQ(oracle.size(), distances.size() * records.size()) << "buffer_oracle.py failed";
    for (size_t d = 0; d < distances.size(); ++d) {
        BufferOperation op;
        op.distance = distances[d];
        op.separate = 1;
        // inputs keeps pointers to the elements of records, so the vector must be full by now and
        // must not grow while op is in use.
        for (const Feature& r : records)
            op.inputs.push_back(&r);
        ShapeOps::Buffer(op);
        ASSERT_EQ(op.outputs.size(), records.size()) << op.distance;
        for (size_t i = 0; i < records.size(); ++i) {
            // The oracle lists all countries for the first distance, then all for the next: the
            // second distance and the third country are at 1 * 3 + 2 = 5.
            const OracleBuffer& expected = oracle[d * records.size() + i];
            EXPECT_EQ(outerRings(op.outputs[i]), expected.polygons) << op.distance << " " << i;
            EXPECT_EQ(op.outputs[i].vertices.size(), expected.vertices) << op.distance << " " << i;
            // The tolerance is a billionth of the expected area, so it scales with the size of the
            // country.
            EXPECT_NEAR(area(op.outputs[i]), expected.area, 1e-9 * expected.area) << op.distance << " " << i;
        }
    }
}

// Neighbouring countries' buffers overlap (France borders Spain and Germany; South Korea lies apart): without
// `separate` the one record must be a valid area, the same as geosop's buffer of all four together.
TEST(ShapeOps, BufferWithoutSeparateIsTheUnionOfTheBuffers) {
    const std::vector<PolygonFixtures::Polygon> world = PolygonFixtures::naturalEarth();
    ASSERT_GE(world.size(), 177u) << "tests/data/shape/naturalearth_lowres.shp";
    const int countries[] = {43, 132, 96, 121}; // France, Spain, South Korea, Germany
    std::vector<Feature> records;
    std::vector<std::string> shapes;
    for (int object : countries) {
        records.push_back(countryRecord(world, object));
        shapes.push_back(wkt(world, object));
    }
    // A check of the input: France must arrive with several polygons and South Korea, third in
    // this list, with one. It runs even where geosop is absent.
    ASSERT_TRUE(Tulm::Impl::isMultiPolygon(records[0]));
    ASSERT_TRUE(Tulm::Impl::isSinglePolygon(records[2]));
    if (!hasGeosop())
        GTEST_SKIP() << "geosop (geos-bin) is not installed";

    for (double distance : {0.2, 1.0, -0.2}) {
        const std::string expectedText = geosopBuffer(shapes, distance);
        ASSERT_FALSE(expectedText.empty()) << "geosop failed at " << distance;
        BufferOperation op;
        op.distance = distance;
        for (const Feature& r : records)
            op.inputs.push_back(&r);
        ShapeOps::Buffer(op);
        // Four countries go in and one record must come out, however many polygons it holds.
        ASSERT_EQ(op.outputs.size(), 1u) << distance;
        EXPECT_EQ(op.outputs[0].featureType, FeatureType::Polygons) << distance;

        // Both geometries are made with this context's handle, so they are destroyed through it
        // before the round ends and the context goes.
        ShapeOps::GeosContext context(0);
        const GEOSContextHandle_t h = context.handle();
        GEOSWKTReader* reader = GEOSWKTReader_create_r(h);
        GEOSGeometry* expected = GEOSWKTReader_read_r(h, reader, expectedText.c_str());
        // The reader is needed for the parsing only; the geometry it returned belongs to the
        // caller and lives on.
        GEOSWKTReader_destroy_r(h, reader);
        GEOSGeometry* actual = context.toGeometry(op.outputs[0]);
        ASSERT_NE(expected, nullptr) << distance;
        ASSERT_NE(actual, nullptr) << distance;
        // GEOSisValid_r returns 1 for valid, 0 for invalid and 2 when it fails, so the result is
        // compared with 1 and not taken as a truth value.
        ASSERT_EQ(GEOSisValid_r(h, expected), 1) << distance;

        // GEOS allocates this text, so it goes back through GEOSFree_r, and only after the message
        // has been built. It may be null on failure, and a null char pointer must not be streamed.
        char* reason = GEOSisValidReason_r(h, actual);
        EXPECT_EQ(GEOSisValid_r(h, actual), 1) << distance << ": " << (reason ? reason : "");
        GEOSFree_r(h, reason);
        // A Polygon counts as 1 geometry and a MultiPolygon as its number of parts, so this
        // compares polygon counts whichever type either side has.
        EXPECT_EQ(GEOSGetNumGeometries_r(h, actual), GEOSGetNumGeometries_r(h, expected)) << distance;
        double actualArea = 0, expectedArea = 0, apart = -1;
        GEOSArea_r(h, actual, &actualArea);
        GEOSArea_r(h, expected, &expectedArea);
        EXPECT_NEAR(actualArea, expectedArea, 1e-9 * expectedArea) << distance;
        // Same area in the same place: what lies in one and not the other is next to nothing.
        if (GEOSisValid_r(h, actual) == 1) {
            // Done for a valid result only, since GEOS overlays can fail on an invalid polygon;
            // the check above has by then reported that case.
            GEOSGeometry* difference = GEOSSymDifference_r(h, actual, expected);
            ASSERT_NE(difference, nullptr) << distance;
            GEOSArea_r(h, difference, &apart);
            context.destroy(difference);
            EXPECT_LT(apart, 1e-9 * expectedArea) << distance;
        }
        context.destroy(actual);
        context.destroy(expected);
    }
}

TEST(ShapeOps, DivideSquareByLine) {
    const Feature sq = square(0, 0, 4);
    // The line rises 1 for every 4 in x, so it enters the square at (0, 1.5) and leaves at (4,
    // 2.5). The part below it is 4 * (1.5 + 2.5) / 2 = 8, half of 16.
    const Feature cut = line({ground(-2, 1), ground(6, 3)}); // runs out of the square on both sides
    DivideOperation op;
    op.cutter = &cut;
    op.separate = 1;
    op.inputs = {&sq};
    ShapeOps::Divide(op);
    ASSERT_EQ(op.outputs.size(), 2u);
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(op.outputs[0]));
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(op.outputs[1]));
    EXPECT_NEAR(area(op.outputs[0]) + area(op.outputs[1]), 16.0, 1e-9);
    EXPECT_NEAR(area(op.outputs[0]), 8.0, 1e-9);

    DivideOperation whole;
    whole.cutter = &cut;
    whole.inputs = {&sq};
    // The same cut without separate puts both halves into one record.
    ShapeOps::Divide(whole);
    ASSERT_EQ(whole.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isMultiPolygon(whole.outputs[0]));
}

TEST(ShapeOps, DivideChoosesItsCutter) {
    const Feature p = square(0, 0, 4);
    // L1 would cut P at x = 1 into 4 and 12, L2 cuts it at y = 2 into 8 and 8, so the areas below
    // show which line did the work.
    const Feature l1 = line({ground(1, -1), ground(1, 5)});
    const Feature l2 = line({ground(-1, 2), ground(5, 2)});
    DivideOperation lines;
    lines.separate = 1;
    lines.inputs = {&p, &l1, &l2};
    ShapeOps::Divide(lines);
    // No cutter was given, so Divide picks one and writes it back. Here it is the last line, L2;
    // with the two polygons further down it is the first one, P.
    EXPECT_EQ(lines.cutter, &l2);
    // P is cut along L2 (y = 2) into halves; L1 only joins L2's linework, which closes no piece.
    ASSERT_EQ(lines.outputs.size(), 2u);
    EXPECT_NEAR(area(lines.outputs[0]), 8.0, 1e-9);
    EXPECT_NEAR(area(lines.outputs[1]), 8.0, 1e-9);

    const Feature q = square(2, 2, 4);
    DivideOperation polygons;
    polygons.separate = 1;
    polygons.inputs = {&p, &q};
    ShapeOps::Divide(polygons);
    EXPECT_EQ(polygons.cutter, &p);
    ASSERT_EQ(polygons.outputs.size(), 2u); // Q cut by P's outline
    // P's corner at (4, 4) takes a 2 x 2 piece out of Q and leaves 12, together Q's 16. P itself
    // is not among the outputs.
    EXPECT_NEAR(area(polygons.outputs[0]) + area(polygons.outputs[1]), 16.0, 1e-9);

    DivideOperation single;
    // With a lone polygon there is nothing to cut it with: cutter stays null and nothing is
    // appended.
    single.inputs = {&p};
    ShapeOps::Divide(single);
    EXPECT_EQ(single.cutter, nullptr);
    EXPECT_TRUE(single.outputs.empty());
}

TEST(ShapeOps, LineMergeAndPolygonize) {
    // A and B meet at (1, 0) and merge into one line, while C touches neither; two lines remain.
    const Feature a = line({ground(0, 0), ground(1, 0)});
    const Feature b = line({ground(1, 0), ground(1, 1)});
    const Feature c = line({ground(5, 5), ground(6, 6)});
    ShapeOperation merge;
    merge.inputs = {&a, &b, &c};
    ShapeOps::LineMerge(merge);
    ASSERT_EQ(merge.outputs.size(), 1u);
    EXPECT_EQ(merge.outputs[0].segments.size(), 2u);

    // The first result has to be cleared before the same operation runs again, or the count below
    // would include it.
    merge.outputs.clear();
    merge.separate = 1;
    ShapeOps::LineMerge(merge);
    EXPECT_EQ(merge.outputs.size(), 2u);

    // Four crossing lines close a square once the union has noded them; a polygon input adds its outline.
    const Feature bottom = line({ground(-1, 0), ground(3, 0)});
    const Feature right = line({ground(2, -1), ground(2, 3)});
    const Feature top = line({ground(3, 2), ground(-1, 2)});
    const Feature left = line({ground(0, 3), ground(0, -1)});
    const Feature sq = square(10, 10, 3);
    ShapeOperation faces;
    faces.separate = 1;
    faces.inputs = {&bottom, &right, &top, &left, &sq};
    ShapeOps::Polygonize(faces);
    ASSERT_EQ(faces.outputs.size(), 2u);
    // 2 x 2 from the four lines and 3 x 3 from the outline of the polygon input.
    EXPECT_NEAR(area(faces.outputs[0]) + area(faces.outputs[1]), 4.0 + 9.0, 1e-9);
    faces.outputs.clear();
    faces.separate = 0;
    ShapeOps::Polygonize(faces);
    ASSERT_EQ(faces.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isMultiPolygon(faces.outputs[0]));
}

// GEOS refuses or gives undefined results for self-intersecting polygons: every operation appends nothing.
TEST(ShapeOps, InvalidPolygonGivesEmptyResult) {
    const Feature bad = bowTie();
    const Feature good = square(0, 0, 2);
    const Feature cut = line({ground(-1, 1), ground(3, 1)});
    const Feature keep = point(9, 9);

    const std::function<void(ShapeOperation&)> shapeOps[] = {ShapeOps::Union, ShapeOps::Intersection,
                                                             ShapeOps::Difference, ShapeOps::SymDifference};
    for (const auto& run : shapeOps) {
        // Both orders are run, so the invalid polygon has to be caught as the first operand and as
        // a later one.
        for (int order = 0; order < 2; ++order) {
            ShapeOperation op;
            op.inputs = order ? std::vector<const Feature*>{&good, &bad} : std::vector<const Feature*>{&bad, &good};
            // An earlier output must survive the refusal: nothing is cleared or replaced.
            op.outputs.push_back(keep);
            EXPECT_NO_THROW(run(op));
            ASSERT_EQ(op.outputs.size(), 1u);
            EXPECT_EQ(op.outputs[0].vertices, keep.vertices);
        }
    }
    ShapeOperation alone;
    // A union of one polygon has no second shape to overlay, yet the invalid input must still be
    // refused.
    alone.inputs = {&bad};
    ShapeOps::Union(alone);
    EXPECT_TRUE(alone.outputs.empty());

    BufferOperation buffer;
    buffer.distance = 0.5;
    // One invalid input spoils the whole call, so the good square gets no buffer either.
    buffer.inputs = {&good, &bad};
    EXPECT_NO_THROW(ShapeOps::Buffer(buffer));
    EXPECT_TRUE(buffer.outputs.empty());

    DivideOperation divide;
    divide.cutter = &cut;
    divide.inputs = {&good, &bad};
    EXPECT_NO_THROW(ShapeOps::Divide(divide));
    EXPECT_TRUE(divide.outputs.empty());
}

// GEOS crashes on NaN and infinite coordinates, and its buffer builder leaks when coordinates so large that their
// squares overflow make it fail: a record with such a vertex makes every operation append nothing, wherever it
// stands among the inputs (and as Divide's cutter).
TEST(ShapeOps, NonFiniteAndOverflowingVerticesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Feature good = square(0, 0, 2), other = square(1, 1, 2);
    const Feature cut = line({ground(-1, 1), ground(3, 1)});
    // One way to be refused per entry: NaN, infinity, a NaN in the unused height, and values that
    // are finite but too large. The square of -1e101 does not overflow, yet it is beyond the
    // limit, unlike the far square at the end, which reaches 9e99.
    const Feature bad[] = {
        line({ground(0, 0), ground(nan, 1), ground(2, 2)}),
        point(-inf, 0),
        square(0, inf, 1),
        line({ground(0, 0), {1.0, nan, -1.0}}), // even in the axis the plane leaves out
        // A fuzzer's find: buffered with flat ends, GEOS failed on it and lost 128 bytes.
        line({ground(12, 64), ground(-1.156994735456147e294, -4.156349e-317), ground(-64, 64)}),
        square(0, -1e101, 1),
    };
    const Feature keep = point(9, 9);
    const std::function<void(ShapeOperation&)> shapeOps[] = {ShapeOps::Union,      ShapeOps::Intersection,
                                                             ShapeOps::Difference, ShapeOps::SymDifference,
                                                             ShapeOps::LineMerge,  ShapeOps::Polygonize};
    for (const Feature& b : bad) {
        for (int order = 0; order < 2; ++order) {
            // With the bad record last, the two good squares overlap before it. Intersection then
            // has a non-empty result in hand and no reason to stop before it reaches the bad
            // record.
            const std::vector<const Feature*> inputs =
                order ? std::vector<const Feature*>{&good, &other, &b} : std::vector<const Feature*>{&b, &good};
            for (const auto& run : shapeOps) {
                ShapeOperation op;
                op.inputs = inputs;
                op.outputs.push_back(keep);
                run(op);
                ASSERT_EQ(op.outputs.size(), 1u);
                EXPECT_EQ(op.outputs[0].vertices, keep.vertices);
            }
            // One operation serves all four combinations of end cap and separate. As no call may
            // append anything, outputs needs no clearing in between.
            BufferOperation buffer;
            buffer.distance = 0.5;
            buffer.inputs = inputs;
            for (int32_t endCapStyle : {1, 2}) {
                for (uint8_t separate : {0, 1}) {
                    buffer.endCapStyle = endCapStyle;
                    buffer.separate = separate;
                    ShapeOps::Buffer(buffer);
                    EXPECT_TRUE(buffer.outputs.empty());
                }
            }
            DivideOperation divide;
            divide.cutter = &cut;
            divide.inputs = inputs;
            ShapeOps::Divide(divide);
            EXPECT_TRUE(divide.outputs.empty());
        }
        // The input is good here and only the cutter is bad, so Divide has to check both.
        DivideOperation badCutter;
        badCutter.cutter = &b;
        badCutter.inputs = {&good};
        ShapeOps::Divide(badCutter);
        EXPECT_TRUE(badCutter.outputs.empty());
    }
    // The buffer distance as well: a number typed into a form may read "nan" or "inf".
    for (double distance : {nan, inf, -inf, 1e294}) {
        BufferOperation buffer;
        buffer.distance = distance;
        buffer.inputs = {&good};
        ShapeOps::Buffer(buffer);
        EXPECT_TRUE(buffer.outputs.empty()) << distance;
    }
    // Up to the limit, far beyond any map, GEOS computes as usual.
    const Feature far = square(5e99, -5e99, 4e99);
    BufferOperation buffer;
    buffer.distance = 1e99;
    buffer.inputs = {&far};
    ShapeOps::Buffer(buffer);
    ASSERT_EQ(buffer.outputs.size(), 1u);
    // Masked, so that only the polygon bits decide and other bits of the type may be set.
    EXPECT_EQ(buffer.outputs[0].featureType & FeatureType::Polygons, uint32_t(FeatureType::Polygons));
}

namespace {

// Callers tell a refused or failed request from a truly empty result by `failed`: only the latter may replace
// the shapes it was given.
TEST(ShapeOps, FailureIsToldApartFromAnEmptyResult) {
    const Feature a = square(0, 0, 1);
    const Feature far = square(5, 5, 1);
    const Feature tie = bowTie();
    Feature nan = square(0, 0, 1);
    nan.vertices[1].x = std::nan("");
    // Each pair starts with the same valid square, so the second record decides the case. outputs
    // ends up empty in all three, which leaves failed as the only thing that tells them apart.
    struct Case {
        const char* name;
        std::vector<const Feature*> inputs;
        bool failed;
    } cases[] = {{"disjoint", {&a, &far}, false}, {"invalid", {&a, &tie}, true}, {"not finite", {&a, &nan}, true}};
    for (const Case& c : cases) {
        ShapeOps::ShapeOperation op;
        // Preset to the wrong answer, so a call that leaves it untouched is caught in either
        // direction.
        op.failed = !c.failed; // every call sets it
        op.inputs = c.inputs;
        ShapeOps::Intersection(op);
        EXPECT_TRUE(op.outputs.empty()) << c.name;
        EXPECT_EQ(op.failed, c.failed) << c.name;
    }
    ShapeOps::BufferOperation buffer;
    buffer.distance = 1.0;
    buffer.inputs = {&tie};
    ShapeOps::Buffer(buffer);
    EXPECT_TRUE(buffer.failed);
    ShapeOps::DivideOperation divide;
    // Cuts the unit square at x = 0.5 into two pieces: a plain success, for which failed must be
    // false.
    const Feature cut = line({ground(0.5, -1), ground(0.5, 2)});
    divide.cutter = &cut;
    divide.separate = 1;
    divide.inputs = {&a};
    ShapeOps::Divide(divide);
    EXPECT_FALSE(divide.failed);
    EXPECT_EQ(divide.outputs.size(), 2u);
}

} // namespace
