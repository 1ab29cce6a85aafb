/*
 * Checks the flat frame meshes that InfoPanel::buildFrameMesh appends for a panel type and size,
 * working on plain vertex and index lists without an engine or context. The frame() helper runs
 * the builder on fresh lists and rowX() reads back the column positions of one row. The tests go
 * from counts to the plain quad, the three-slice strip and the nine-slice and tailed grids.
 * Vertices run row by row from the bottom left, centred on the origin, so fixed subscripts such as
 * vertices[4] depend on how many columns a type has.
 */
#include "Tulm/Carto/InfoPanel.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using Tulm::Carto::InfoPanel;
using Tulm::Carto::PanelIndices;
using Tulm::Carto::PanelVertices;

namespace {

struct Mesh {
    PanelVertices vertices;
    PanelIndices indices;
    uint32_t vertexCount = 0, indexCount = 0;
};

// Both lists start with `already` blank entries, as if other meshes had been built before. The
// builder must append after them and offset its indices by `already`, while the two counts report
// only what it added.
Mesh frame(int type, float w, float h, uint32_t already = 0) {
    Mesh m;
    m.vertices.resize(already);
    m.indices.resize(already);
    InfoPanel::buildFrameMesh(type, m.vertices, m.indices, already, m.vertexCount, m.indexCount, w, h);
    return m;
}

// The distinct x of the vertices of row `row` (rows from the bottom, `columns` to a row).
std::vector<float> rowX(const Mesh& m, int row, int columns, int first = 0) {
    std::vector<float> xs;
    for (int c = 0; c < columns; ++c) {
        // `first` skips rows of another length: type 204 has two rows of six columns, 12 vertices,
        // before its rows of four.
        xs.push_back(m.vertices[size_t(first + row * columns + c)].x);
    }
    return xs;
}

} // namespace

TEST(InfoPanelFrameMesh, CountsPerType) {
    struct Case {
        int type;
        uint32_t vertices, indices;
    };
    // A cell takes 6 indices, so 18 are 3 cells, 54 are 3 x 3, and the 66 of type 204 are 5 + 3 +
    // 3. Types 199 and 208 lie just outside 200 to 207 and get the plain quad.
    const Case cases[] = {{200, 4, 6},   {199, 4, 6},   {208, 4, 6},   {202, 8, 18}, {201, 16, 54},
                          {205, 16, 54}, {206, 16, 54}, {207, 16, 54}, {203, 16, 54}, {204, 20, 66}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Mesh m = frame(c.type, 0.74f, 0.526f, 7);
        EXPECT_EQ(m.vertexCount, c.vertices);
        EXPECT_EQ(m.indexCount, c.indices);
        EXPECT_EQ(m.vertices.size(), 7 + c.vertices);
        // Every index names a vertex of this mesh, and every vertex of it is used.
        std::set<uint32_t> used;
        // Starts past the seven blank indices, whose zeros would fail the range check.
        for (size_t i = 7; i < m.indices.size(); ++i) {
            EXPECT_GE(m.indices[i], 7u);
            EXPECT_LT(m.indices[i], 7 + c.vertices);
            used.insert(m.indices[i]);
        }
        EXPECT_EQ(used.size(), c.vertices);
        for (size_t i = 7; i < m.vertices.size(); ++i) {
            EXPECT_EQ(m.vertices[i].z, 0.0f);
            EXPECT_GE(m.vertices[i].u, 0.0f);
            EXPECT_LE(m.vertices[i].u, 1.0f);
        }
    }
}

TEST(InfoPanelFrameMesh, QuadCornersAndOrder) {
    const Mesh m = frame(200, 1.5f, 0.67f);
    const float expected[4][4] = {{-0.75f, -0.335f, 0, 0}, {0.75f, -0.335f, 1, 0}, {-0.75f, 0.335f, 0, 1},
                                  {0.75f, 0.335f, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(m.vertices[size_t(i)].x, expected[i][0]);
        EXPECT_FLOAT_EQ(m.vertices[size_t(i)].y, expected[i][1]);
        EXPECT_EQ(m.vertices[size_t(i)].u, expected[i][2]);
        EXPECT_EQ(m.vertices[size_t(i)].v, expected[i][3]);
    }
    // Both triangles run counter-clockwise seen from +z and share the diagonal from 1 to 2.
    EXPECT_EQ(m.indices, (PanelIndices{0, 1, 2, 2, 1, 3}));
}

TEST(InfoPanelFrameMesh, ThreeSliceKeepsItsCapsOnNarrowPanels) {
    // 1.5 x 0.485 is wider than the image's 3.047619: k = 1.
    const Mesh wide = frame(202, 1.5f, 0.485f);
    // The caps are 0.05625 on the left and 0.15 on the right, times k. Here 3.047619 / 3.0928
    // would be about 0.985, but k does not go below 1: -0.75 + 0.05625 = -0.69375 and 0.75 - 0.15
    // = 0.6.
    EXPECT_FLOAT_EQ(rowX(wide, 0, 4)[1], -0.69375f);
    EXPECT_FLOAT_EQ(rowX(wide, 0, 4)[2], 0.6f);
    // 0.7 x 0.485: k = 2.1115646.
    const Mesh narrow = frame(202, 0.7f, 0.485f);
    const float k = 3.047619f / (0.7f / 0.485f);
    EXPECT_NEAR(k, 2.1115646f, 1e-6f);
    const std::vector<float> x = rowX(narrow, 1, 4);
    // The caps grow with k: -0.35 + 0.05625 * 2.1115646 = -0.2312245, and 0.35 - 0.15 * 2.1115646
    // = 0.0332653.
    EXPECT_NEAR(x[1], -0.2312245f, 1e-6f);
    EXPECT_NEAR(x[2], 0.0332653f, 1e-6f);
    EXPECT_EQ(narrow.vertices[1].u, 0.087890625f);
    EXPECT_EQ(narrow.vertices[2].u, 0.765625f);
    EXPECT_EQ(narrow.vertices[0].v, 0.0f);
    EXPECT_EQ(narrow.vertices[4].v, 1.0f);
}

TEST(InfoPanelFrameMesh, NineSliceBordersDoNotStretch) {
    // At 0.26 the two borders of 0.125 leave a middle of only 0.01; at 1.7 they leave 1.45.
    for (float w : {0.26f, 1.7f}) {
        const Mesh m = frame(201, w, 0.5f);
        const std::vector<float> x = rowX(m, 0, 4);
        EXPECT_FLOAT_EQ(x[1] - x[0], 0.125f);
        EXPECT_FLOAT_EQ(x[3] - x[2], 0.125f);
        EXPECT_FLOAT_EQ(m.vertices[4].y - m.vertices[0].y, 0.125f);
        EXPECT_EQ(m.vertices[4].v, 0.5f);
        EXPECT_EQ(m.vertices[1].u, 0.5f);
    }
    const Mesh tail = frame(203, 0.74f, 0.526f);
    // With four columns to a row, vertices 4 and 8 start the second and third rows. The bottom
    // band is 0.141875 high, and the side columns differ: 0.04125 on the left, 0.15 on the right.
    EXPECT_FLOAT_EQ(tail.vertices[4].y, -0.263f + 0.141875f);
    EXPECT_FLOAT_EQ(tail.vertices[4].v, 0.30307075f);
    EXPECT_FLOAT_EQ(tail.vertices[8].v, 0.91188252f);
    EXPECT_FLOAT_EQ(tail.vertices[2].x, 0.37f - 0.15f);
    EXPECT_FLOAT_EQ(tail.vertices[1].x, -0.37f + 0.041249998f);
}

TEST(InfoPanelFrameMesh, CentredTailColumnsStayPut) {
    for (float w : {0.74f, 1.5f}) {
        SCOPED_TRACE(w);
        const Mesh m = frame(204, w, 0.526f);
        ASSERT_EQ(m.vertexCount, 20u);
        ASSERT_EQ(m.indexCount, 66u);
        for (int row = 0; row < 2; ++row) {
            const std::vector<float> x = rowX(m, row, 6);
            // The two tail columns keep their distance from x = 0 at either width, so a wider
            // panel stretches only the parts beside the tail.
            EXPECT_FLOAT_EQ(x[2], -0.0321875f);
            EXPECT_FLOAT_EQ(x[3], 0.0321875f);
            EXPECT_FLOAT_EQ(x[5], w / 2);
        }
        // The upper rows start at vertex 12 and have no tail columns, so column 2 is the inner
        // edge of the right border: 0.37 - 0.0321875 = 0.3378125 at the narrow width.
        const std::vector<float> upper = rowX(m, 0, 4, 12);
        EXPECT_FLOAT_EQ(upper[2], w / 2 - 0.0321875f);
        // The bottom band fills indices 0 to 29 and the left cell of the middle band 30 to 35, so
        // the cell between the borders starts at 36.
        EXPECT_EQ(m.vertices[14].u, 0.94970703125f);
        // The middle band joins row-1 columns (1, 4) to row-2 columns (1, 2).
        const PanelIndices middle(m.indices.begin() + 36, m.indices.begin() + 42);
        EXPECT_EQ(middle, (PanelIndices{7, 10, 13, 13, 10, 14}));
    }
}
