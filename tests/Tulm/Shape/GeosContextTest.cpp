/*
 * Tests the conversion of Feature records to GEOS geometries and back through GeosContext. Most
 * tests build a small record, convert it with toGeometry, question the result through the GEOS C
 * functions with the context's handle, and read it back with fromGeometry to compare segments and
 * vertices. Where the input has to be a geometry that no record describes, a WKT reader supplies
 * it. Geometries are held in a small owner that releases them through the same context, so the
 * context has to be declared first and live longer.
 */
#include "Tulm/Shape/detail/GeosContext.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

using Tulm::Impl::Feature;
using Tulm::Impl::GeometryKind;
using Tulm::ShapeOps::GeosContext;
namespace FeatureType = Tulm::Impl::FeatureType;
namespace SegmentType = Tulm::Impl::SegmentType;

namespace {

// Ground-plane vertex of the GEOS point (x, y) for plane 0.
Feature::Vertex ground(double x, double y) {
    // For plane 0 the second GEOS coordinate is the negated z, so the minus here cancels the one
    // in the conversion: ground(10, 4) is stored as (10, 0, -4) and reaches GEOS as (10, 4).
    return {x, 0.0, -y};
}

Feature points(int n) {
    Feature f;
    f.featureType = FeatureType::Points;
    std::vector<Feature::Vertex> v;
    for (int i = 0; i < n; ++i)
        v.push_back(ground(i, 2 * i));
    Feature::appendSegment(f, SegmentType::PointSet, v.data(), n);
    return f;
}

// Appends a ring of the axis-aligned square (x, y) .. (x + size, y + size) with a parent.
void addSquare(Feature& f, double x, double y, double size, int32_t parent) {
    // The four corners run counter-clockwise in GEOS coordinates and the closing one is not
    // stored. Holes get the same direction as outer rings, so in these tests the parent alone
    // tells the two apart.
    const Feature::Vertex v[] = {ground(x, y), ground(x + size, y), ground(x + size, y + size), ground(x, y + size)};
    Feature::appendSegment(f, SegmentType::Ring, v, 4);
    f.segments.back().parent = parent;
}

// Owns g and destroys it at the end of the scope, also when an ASSERT leaves the test early. It
// must not be copied, since both copies would destroy the same geometry. g may be null, as the
// point cases without a geometry show; the queries are for a geometry that exists.
struct Geometry {
    const GeosContext& context;
    GEOSGeometry* g;
    ~Geometry() { context.destroy(g); }
    int type() const { return GEOSGeomTypeId_r(context.handle(), g); }
    int parts() const { return GEOSGetNumGeometries_r(context.handle(), g); }
    int coordinates() const { return GEOSGetNumCoordinates_r(context.handle(), g); }
    // The GEOS coordinates of a point.
    std::array<double, 2> xy() const {
        std::array<double, 2> out{};
        GEOSGeomGetX_r(context.handle(), g, &out[0]);
        GEOSGeomGetY_r(context.handle(), g, &out[1]);
        return out;
    }
};

Feature onePoint(const Feature::Vertex& v) {
    Feature f;
    f.featureType = FeatureType::Points;
    Feature::appendSegment(f, SegmentType::PointSet, &v, 1);
    return f;
}

} // namespace

TEST(GeosContext, PointsByVertexCount) {
    GeosContext context(0);
    struct Case {
        int vertices;
        GeometryKind kind;
        int geosType; // -1: no geometry
        int parts;
    };
    // Two vertices are the odd case: one makes a Point and three make a MultiPoint, but two have
    // no kind and convert to null, just like an empty set. geometryKind and toGeometry have to
    // agree on this.
    const Case cases[] = {
        {0, GeometryKind::None, -1, 0},
        {1, GeometryKind::Point, GEOS_POINT, 1},
        {2, GeometryKind::None, -1, 0},
        {3, GeometryKind::MultiPoint, GEOS_MULTIPOINT, 3},
    };
    for (const Case& c : cases) {
        const Feature f = points(c.vertices);
        EXPECT_EQ(f.geometryKind(), c.kind) << c.vertices;
        Geometry g{context, context.toGeometry(f)};
        if (c.geosType < 0) {
            EXPECT_EQ(g.g, nullptr) << c.vertices;
            continue;
        }
        ASSERT_NE(g.g, nullptr) << c.vertices;
        EXPECT_EQ(g.type(), c.geosType);
        EXPECT_EQ(g.parts(), c.parts);
        Feature back;
        context.fromGeometry(g.g, back);
        EXPECT_EQ(back.vertices.size(), size_t(c.vertices));
        // The three GEOS parts of a multipoint come back as one segment of 3 vertices, not as
        // three segments.
        ASSERT_EQ(back.segments.size(), 1u);
        EXPECT_EQ(back.segments[0].type, SegmentType::PointSet);
    }
    EXPECT_STREQ(Tulm::Impl::geometryKindName(points(2).geometryKind()), "Unknown");
    EXPECT_STREQ(Tulm::Impl::geometryKindName(points(3).geometryKind()), "MultiPoint");
}

TEST(GeosContext, LinesIgnoreSegmentTypes) {
    GeosContext context(0);
    Feature f;
    f.featureType = FeatureType::Lines;
    const Feature::Vertex v[] = {ground(0, 0), ground(1, 0), ground(1, 1), ground(0, 1), ground(0, 2)};
    Feature::appendSegment(f, SegmentType::Ring, v, 5); // still an open line here
    EXPECT_EQ(f.geometryKind(), GeometryKind::LineString);
    {
        Geometry g{context, context.toGeometry(f)};
        ASSERT_NE(g.g, nullptr);
        EXPECT_EQ(g.type(), GEOS_LINESTRING);
        EXPECT_EQ(g.coordinates(), 5);
    }
    // A second segment is what turns the record from a LineString into a MultiLineString. It
    // repeats the first two vertices of v, so the record now holds 5 + 2 vertices.
    Feature::appendSegment(f, SegmentType::Polyline, v, 2);
    EXPECT_EQ(f.geometryKind(), GeometryKind::MultiLineString);
    Geometry g{context, context.toGeometry(f)};
    ASSERT_NE(g.g, nullptr);
    EXPECT_EQ(g.type(), GEOS_MULTILINESTRING);
    EXPECT_EQ(g.parts(), 2);
    Feature back;
    context.fromGeometry(g.g, back);
    ASSERT_EQ(back.segments.size(), 2u);
    EXPECT_EQ(back.segments[0].count, 5);
    // Offsets count through the whole vertex array: the second line starts after the 5 vertices of
    // the first.
    EXPECT_EQ(back.segments[1].offset, 5);
    EXPECT_EQ(back.segments[1].count, 2);
    EXPECT_EQ(back.segments[1].parent, -1);
}

TEST(GeosContext, PolygonsWithHoles) {
    GeosContext context(0);
    Feature f;
    f.featureType = FeatureType::Polygons;
    addSquare(f, 0, 0, 10, -1);  // 0: outer
    addSquare(f, 1, 1, 2, 0);    // 1: hole of 0
    addSquare(f, 20, 0, 10, -1); // 2: outer
    addSquare(f, 21, 1, 2, 2);   // 3: hole of 2
    addSquare(f, 25, 5, 1, 3);   // 4: names a hole, belongs to no polygon
    EXPECT_TRUE(Tulm::Impl::isMultiPolygon(f));
    EXPECT_FALSE(Tulm::Impl::isSinglePolygon(f));
    EXPECT_EQ(f.geometryKind(), GeometryKind::MultiPolygon);

    Geometry g{context, context.toGeometry(f)};
    ASSERT_NE(g.g, nullptr);
    ASSERT_EQ(g.type(), GEOS_MULTIPOLYGON);
    ASSERT_EQ(g.parts(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(GEOSGetNumInteriorRings_r(context.handle(), GEOSGetGeometryN_r(context.handle(), g.g, i)), 1);
    }
    double area = 0;
    GEOSArea_r(context.handle(), g.g, &area);
    // Each polygon is 10 by 10 with a 2 by 2 hole, which gives 192 in total. Segment 4 has area 1
    // and lies inside the second polygon, so the sum would change if it were taken as a hole or as
    // a polygon.
    EXPECT_DOUBLE_EQ(area, 2 * (100.0 - 4.0));

    Feature back;
    context.fromGeometry(g.g, back);
    ASSERT_EQ(back.segments.size(), 4u);
    // Segment 4 does not come back. Parents are indices into the segments of the whole record, so
    // the second hole names 2 and not 0.
    const int32_t parents[] = {-1, 0, -1, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.segments[i].parent, parents[i]) << i;
        EXPECT_EQ(back.segments[i].count, 4);
        EXPECT_EQ(back.segments[i].type, SegmentType::Ring);
    }
}

TEST(GeosContext, RingsCloseOnTheWayOutAndOpenOnTheWayBack) {
    GeosContext context(0);
    Feature square;
    square.featureType = FeatureType::Polygons;
    addSquare(square, 0, 0, 1, -1);
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(square));
    Geometry g{context, context.toGeometry(square)};
    ASSERT_NE(g.g, nullptr);
    // GEOS wants the first point repeated at the end of a ring, hence 5 coordinates for 4 stored
    // vertices.
    EXPECT_EQ(GEOSGetNumCoordinates_r(context.handle(), GEOSGetExteriorRing_r(context.handle(), g.g)), 5);

    // Converting into a record replaces its arrays and kind bits but keeps the higher bits.
    Feature back = points(3);
    back.indices = {0, 1, 2};
    // Sets a bit outside the kind bits. The conversion must swap Points for Polygons and leave
    // this one standing.
    back.featureType |= 0x100;
    context.fromGeometry(g.g, back);
    EXPECT_TRUE(back.indices.empty());
    EXPECT_EQ(back.featureType, 0x100u | FeatureType::Polygons);
    ASSERT_EQ(back.segments.size(), 1u);
    EXPECT_EQ(back.segments[0].count, 4);
    EXPECT_EQ(back.segments[0].parent, -1);
    EXPECT_EQ(back.vertices, square.vertices);
}

TEST(GeosContext, PlaneMapping) {
    struct Case {
        uint8_t plane;
        double geosX, geosY;
        Feature::Vertex back;
    };
    // The point (1, 7, 2) goes out as (x, -z) for plane 0, (x, y) for plane 1 and (y, -z) for
    // plane 2. The coordinate that is left out comes back as 0. Selector 9 behaves like 2.
    const Case cases[] = {
        {0, 1, -2, {1, 0, 2}},
        {1, 1, 7, {1, 7, 0}},
        {2, 7, -2, {0, 7, 2}},
        {9, 7, -2, {0, 7, 2}},
    };
    for (const Case& c : cases) {
        GeosContext context(c.plane);
        Geometry g{context, context.toGeometry(onePoint({1, 7, 2}))};
        ASSERT_NE(g.g, nullptr);
        EXPECT_EQ(g.xy()[0], c.geosX) << int(c.plane);
        EXPECT_EQ(g.xy()[1], c.geosY) << int(c.plane);
        Feature back;
        context.fromGeometry(g.g, back);
        ASSERT_EQ(back.vertices.size(), 1u);
        EXPECT_EQ(back.vertices[0], c.back) << int(c.plane);
    }
}

TEST(GeosContext, MultiPolygonRingNesting) {
    GeosContext context(0);
    GEOSWKTReader* reader = GEOSWKTReader_create_r(context.handle());
    Geometry g{context, GEOSWKTReader_read_r(context.handle(), reader,
                                             "MULTIPOLYGON(((0 0,4 0,4 4,0 4,0 0)),"
                                             "((10 0,20 0,20 10,10 10,10 0),(12 2,14 2,14 4,12 4,12 2)))")};
    GEOSWKTReader_destroy_r(context.handle(), reader);
    ASSERT_NE(g.g, nullptr);
    Feature out;
    context.fromGeometry(g.g, out);
    ASSERT_EQ(out.segments.size(), 3u);
    EXPECT_EQ(out.segments[0].parent, -1);
    EXPECT_EQ(out.segments[1].parent, -1);
    EXPECT_EQ(out.segments[2].parent, 1);
    // Each WKT ring lists 5 points and is stored with 4, so the rings start at 0, 4 and 8.
    EXPECT_EQ(out.segments[1].offset, 4);
    EXPECT_EQ(out.segments[2].offset, 8);
    EXPECT_EQ(out.vertices[4], ground(10, 0));
    EXPECT_EQ(out.geometryKind(), GeometryKind::MultiPolygon);
}

TEST(GeosContext, UnreadableGeometriesLeaveTheRecordAlone) {
    GeosContext context(0);
    GEOSWKTReader* reader = GEOSWKTReader_create_r(context.handle());
    // A collection of mixed kinds and a bare linear ring both parse, but neither has a matching
    // record, so fromGeometry must return with out still in its default state.
    const char* texts[] = {"GEOMETRYCOLLECTION(POINT(1 1),LINESTRING(0 0,1 1))", "LINEARRING(0 0,1 0,1 1,0 0)"};
    for (const char* text : texts) {
        Geometry g{context, GEOSWKTReader_read_r(context.handle(), reader, text)};
        ASSERT_NE(g.g, nullptr) << text;
        Feature out;
        context.fromGeometry(g.g, out);
        EXPECT_TRUE(out.vertices.empty()) << text;
        EXPECT_TRUE(out.segments.empty()) << text;
        EXPECT_EQ(out.featureType, 0u) << text;
    }
    // Empty geometries give an empty record of their kind.
    for (const char* text : {"POLYGON EMPTY", "POINT EMPTY", "MULTIPOLYGON EMPTY"}) {
        Geometry g{context, GEOSWKTReader_read_r(context.handle(), reader, text)};
        ASSERT_NE(g.g, nullptr) << text;
        Feature out;
        context.fromGeometry(g.g, out);
        EXPECT_TRUE(out.vertices.empty()) << text;
        EXPECT_TRUE(out.segments.empty()) << text;
    }
    GEOSWKTReader_destroy_r(context.handle(), reader);
}

TEST(GeosContext, MalformedRecordsConvertToNothing) {
    GeosContext context(0);
    std::vector<Feature> cases;
    { // no type bits
        Feature f;
        addSquare(f, 0, 0, 1, -1);
        cases.push_back(f);
    }
    { // a polygons feature without an outer ring
        Feature f;
        f.featureType = FeatureType::Polygons;
        addSquare(f, 0, 0, 1, -1);
        // The ring names itself as parent, so no segment with parent -1 is left to start a
        // polygon.
        f.segments[0].parent = 0;
        cases.push_back(f);
    }
    { // a ring of two vertices
        Feature f;
        f.featureType = FeatureType::Polygons;
        const Feature::Vertex v[] = {ground(0, 0), ground(1, 0)};
        Feature::appendSegment(f, SegmentType::Ring, v, 2);
        cases.push_back(f);
    }
    { // a hole of two vertices
        Feature f;
        f.featureType = FeatureType::Polygons;
        addSquare(f, 0, 0, 4, -1);
        const Feature::Vertex v[] = {ground(1, 1), ground(2, 1)};
        Feature::appendSegment(f, SegmentType::Ring, v, 2);
        // The outer square is sound by itself; one hole that is too short must still reject the
        // whole record. The next two cases ask the same of a second outer ring and of a second
        // line.
        f.segments.back().parent = 0;
        cases.push_back(f);
    }
    { // a second outer ring of two vertices
        Feature f;
        f.featureType = FeatureType::Polygons;
        addSquare(f, 0, 0, 4, -1);
        const Feature::Vertex v[] = {ground(10, 10), ground(12, 10)};
        Feature::appendSegment(f, SegmentType::Ring, v, 2);
        cases.push_back(f);
    }
    { // a polyline of one vertex among others
        Feature f;
        f.featureType = FeatureType::Lines;
        const Feature::Vertex v[] = {ground(0, 0), ground(1, 0), ground(5, 5)};
        Feature::appendSegment(f, SegmentType::Polyline, v, 2);
        Feature::appendSegment(f, SegmentType::Polyline, v + 2, 1);
        cases.push_back(f);
    }
    { // a segment beyond the vertices
        Feature f;
        f.featureType = FeatureType::Polygons;
        addSquare(f, 0, 0, 1, -1);
        // The record holds 4 vertices, so a range of 40 must be turned down before it is read.
        f.segments[0].count = 40;
        cases.push_back(f);
    }
    { // a negative offset
        Feature f;
        f.featureType = FeatureType::Lines;
        addSquare(f, 0, 0, 1, -1);
        // With a count of 4 this range ends at 2, inside the 4 vertices, so checking the end alone
        // would accept it. The start needs a check of its own.
        f.segments[0].offset = -2;
        cases.push_back(f);
    }
    { // a lines feature without segments
        Feature f;
        f.featureType = FeatureType::Lines;
        f.vertices = {ground(0, 0), ground(1, 1)};
        cases.push_back(f);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        GEOSGeometry* g = context.toGeometry(cases[i]);
        EXPECT_EQ(g, nullptr) << "case " << i;
        // Passes null when the case holds, and releases the geometry when a conversion succeeded
        // against the expectation.
        context.destroy(g);
    }
}

// Coordinates too near zero for their squares to exist as doubles reach GEOS as 0; the rest as they are.
TEST(GeosContext, VanishingCoordinatesReachGeosAsZero) {
    struct Case {
        double value, geos;
    };
    // The square of 2.46e-186 is about 6e-372, below the smallest double of about 4.9e-324, so the
    // value becomes 0. The square of 1e-99 is 1e-198, which a double can hold, so that value
    // stays.
    const Case cases[] = {{2.46e-186, 0.0}, {-1e-300, 0.0}, {5e-324, 0.0}, {1e-99, 1e-99}, {-3.5, -3.5}, {0.0, 0.0}};
    // Plane 1 passes x and y on without changing their sign, so one point tests a value and its
    // negative on both axes.
    GeosContext context(1);
    for (const Case& c : cases) {
        Geometry g{context, context.toGeometry(onePoint({c.value, -c.value, 0}))};
        ASSERT_NE(g.g, nullptr);
        EXPECT_EQ(g.xy()[0], c.geos) << c.value;
        // For an expected 0 this compares with -0.0, which equals 0.0 under ==.
        EXPECT_EQ(g.xy()[1], -c.geos) << c.value;
    }
}
