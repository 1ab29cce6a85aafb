/*
 * Pins down the JSON that PolygonMeshWriter::write makes of a feature. Two tests compare the
 * complete text, once on a single line with indent -1 and once with an indent of 1. The last one
 * parses the output again and checks chosen fields, first for triangulated polygons with holes and
 * then for a table of feature and segment types. Names and keys are matched letter for letter, so
 * a change to the written format shows up here.
 */
#include "Tulm/Shape/PolygonMeshWriter.h"

#include "Tulm/Shape/Triangulation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using Tulm::Impl::Feature;
using Tulm::Impl::FeatureT;
using Tulm::Impl::PolygonMeshWriter;
namespace FeatureType = Tulm::Impl::FeatureType;
namespace SegmentType = Tulm::Impl::SegmentType;

namespace {

Feature unitSquare() {
    Feature f;
    f.featureType = FeatureType::Polygons;
    const Feature::Vertex v[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 0, -1}};
    Feature::appendSegment(f, SegmentType::Ring, v, 4);
    // Two triangles that share the diagonal from vertex 0 to vertex 2, written by hand so that the
    // expected text does not depend on the triangulation.
    f.indices = {0, 1, 2, 0, 2, 3};
    return f;
}

} // namespace

TEST(PolygonMeshWriter, CompactText) {
    // Keys are expected in alphabetical order. The range is the offset followed by the offset plus
    // the count, here 0 and 4, and whole coordinates keep a decimal such as 1.0.
    EXPECT_EQ(PolygonMeshWriter::write(unitSquare(), -1),
              R"({"indices":[0,1,2,0,2,3],"indices.count":6,"segment.count":1,"segments":[{"count":4,"offset":0,)"
              R"("parent":-1,"range":[0,4],"type":"Contour"}],"type":"FeaturePolygon","vertices":[[0.0,0.0,0.0],)"
              R"([1.0,0.0,0.0],[1.0,0.0,-1.0],[0.0,0.0,-1.0]],"vertices.count":4})");
    // An empty feature still writes all its arrays and counts, with the arrays empty and the
    // counts 0.
    EXPECT_EQ(PolygonMeshWriter::write(Feature{}, -1),
              R"({"indices":[],"indices.count":0,"segment.count":0,"segments":[],"type":"Unknwon","vertices":[],)"
              R"("vertices.count":0})");
}

TEST(PolygonMeshWriter, IndentedText) {
    Feature f;
    f.featureType = FeatureType::Points;
    const Feature::Vertex v[] = {{1.5, 2, -3}};
    Feature::appendSegment(f, SegmentType::PointSet, v, 1);
    EXPECT_EQ(PolygonMeshWriter::write(f, 1), "{\n"
                                              " \"indices\": [],\n"
                                              " \"indices.count\": 0,\n"
                                              " \"segment.count\": 1,\n"
                                              " \"segments\": [\n"
                                              "  {\n"
                                              "   \"count\": 1,\n"
                                              "   \"offset\": 0,\n"
                                              "   \"parent\": -1,\n"
                                              "   \"range\": [\n"
                                              "    0,\n"
                                              "    1\n"
                                              "   ],\n"
                                              "   \"type\": \"Points\"\n"
                                              "  }\n"
                                              " ],\n"
                                              " \"type\": \"FeaturePoint\",\n"
                                              " \"vertices\": [\n"
                                              "  [\n"
                                              "   1.5,\n"
                                              "   2.0,\n"
                                              "   -3.0\n"
                                              "  ]\n"
                                              " ],\n"
                                              " \"vertices.count\": 1\n"
                                              "}");
}

TEST(PolygonMeshWriter, KindsAndSegmentTypes) {
    // Two outer rings with a hole each, triangulated as the plan view does: one call per outer ring.
    Feature f;
    f.featureType = FeatureType::Polygons;
    // Appends to f by reference, so the order of the calls fixes the segment indices: the outer
    // rings become 0 and 1, and the holes 2 and 3 can name them as parents.
    auto ring = [&](double x, double y, double s, int32_t parent) {
        const Feature::Vertex v[] = {{x, 0, -y}, {x + s, 0, -y}, {x + s, 0, -(y + s)}, {x, 0, -(y + s)}};
        Feature::appendSegment(f, SegmentType::Ring, v, 4);
        f.segments.back().parent = parent;
    };
    ring(0, 0, 10, -1);
    ring(20, 0, 10, -1);
    ring(2, 2, 6, 0);
    ring(22, 2, 6, 1);
    for (int32_t outer = 0; outer < 2; ++outer) {
        Tulm::Impl::Triangulation t;
        for (int32_t s = 0; s < 4; ++s) {
            // Picks the outer ring and its holes. The outer ring comes first because its index is
            // lower than those of its holes: for outer 1 the contours are {4, 4} and {12, 4}.
            if (s == outer || f.segments[size_t(s)].parent == outer)
                t.contours.push_back({uint64_t(f.segments[size_t(s)].offset), uint64_t(f.segments[size_t(s)].count)});
        }
        ASSERT_TRUE(Tulm::Impl::triangulatePolygon(t, &f.vertices[0].x, f.vertices.size(), 3));
        // The indices are joined without a shift, since the contours are given as offsets into the
        // vertex array of the whole feature.
        f.indices.insert(f.indices.end(), t.indices.begin(), t.indices.end());
    }
    const auto mesh = nlohmann::json::parse(PolygonMeshWriter::write(f, -1));
    EXPECT_EQ(mesh["type"], "FeatureMultiPolygon");
    // A polygon with 8 vertices and one hole splits into 8 + 2 - 2 = 8 triangles, or 24 indices,
    // and there are two such polygons.
    EXPECT_EQ(mesh["indices.count"], 48);
    EXPECT_EQ(mesh["segments"][2]["parent"], 0);
    EXPECT_EQ(mesh["segments"][3]["parent"], 1);
    EXPECT_EQ(mesh["segments"][3]["range"], nlohmann::json({12, 16}));

    struct Case {
        uint32_t featureType;
        int vertices;
        std::vector<uint32_t> segmentTypes;
        const char* kind;
        std::vector<const char*> names;
    };
    // Where several bits are set, one wins. Segment type 6 is named like 2 and not like 4, and a
    // feature marked both Polygons and Lines is written as lines. Type 16 alone has no name, but
    // together with 8 it is a contour.
    const Case cases[] = {
        {FeatureType::Points, 3, {2}, "FeatureMultiPoint", {"Points"}},
        {FeatureType::Points, 2, {2}, "Unknwon", {"Points"}},
        {FeatureType::Lines, 4, {4, 6}, "FeatureMultiLineString", {"LineStrip", "Points"}},
        {FeatureType::Lines, 4, {32}, "FeatureLineString", {"SplineArc"}},
        {FeatureType::Polygons | FeatureType::Lines,
         4,
         {64, 128, 16},
         "FeatureMultiLineString",
         {"SplineBezierQuadratic", "SplineBezierCubic", "Unknwon"}},
        {FeatureType::Polygons, 4, {8 | 16}, "FeaturePolygon", {"Contour"}},
        {8, 4, {0}, "Unknwon", {"Unknwon"}},
    };
    for (const Case& c : cases) {
        FeatureT<float, uint32_t> g;
        g.featureType = c.featureType;
        g.vertices.assign(size_t(c.vertices), {0.1f, 0.0f, -2.0f});
        // The segments get no vertex data, as the loop compares just the kind and the type names.
        for (uint32_t type : c.segmentTypes)
            FeatureT<float, uint32_t>::appendSegment(g, type, nullptr, 1);
        const auto json = nlohmann::json::parse(PolygonMeshWriter::write(g, -1));
        EXPECT_EQ(json["type"], c.kind) << c.kind;
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(json["segments"][i]["type"], c.names[i]) << c.kind << " " << i;
    }
    // Float coordinates are widened to double.
    FeatureT<float, uint32_t> g;
    g.vertices = {{0.1f, 0.0f, -2.0f}};
    // The float nearest to 0.1 is 0.10000000149011612 when written as a double, while -2 is exact
    // in both. Searching for a part of the text leaves the other fields out of the check.
    EXPECT_NE(PolygonMeshWriter::write(g, -1).find("[[0.10000000149011612,0.0,-2.0]]"), std::string::npos);
}
