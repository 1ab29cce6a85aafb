// Vertex labelling on small meshes made here, on a non-manifold one, and on the engine sample of
// assimp-testmodels through the loader's option 34.
#include "GltfSamples.h"
#include "SharedContext.h"

#include "Tulm/Resource/HalfEdgeMesh.h"
#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Tulm::HalfEdgeMesh;
using Tulm::labelVertices;

TEST(HalfEdgeMesh, TwinsLinkNeighbouringFacesAndBoundariesStayOpen) {
    const uint32_t quad[] = {0, 1, 2, 2, 1, 3};
    HalfEdgeMesh mesh;
    ASSERT_TRUE(mesh.build(quad, 6, 3, 0));
    EXPECT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.faces.size(), 2u);
    EXPECT_EQ(mesh.edges.size(), 5u);
    // Corner 1 runs 1 -> 2, corner 3 runs 2 -> 1.
    EXPECT_EQ(mesh.halfEdges[1].twin, 3u);
    EXPECT_EQ(mesh.halfEdges[3].twin, 1u);
    EXPECT_EQ(mesh.halfEdges[0].twin, HalfEdgeMesh::NONE);
    std::vector<uint32_t> around;
    mesh.neighbours(1, around);
    std::sort(around.begin(), around.end());
    EXPECT_EQ(around, (std::vector<uint32_t>{0, 2, 3}));
}

TEST(HalfEdgeMesh, BuildRefusesBadFaces) {
    HalfEdgeMesh mesh;
    const uint32_t repeated[] = {0, 0, 1};
    EXPECT_FALSE(mesh.build(repeated, 3, 3, 0));
    EXPECT_NE(mesh.error.find("twin halfedges indicate the same index (0)"), std::string::npos);
    const uint32_t four[] = {0, 1, 2, 3};
    EXPECT_FALSE(mesh.build(four, 4, 3, 0)) << "not a multiple of the corners";
    EXPECT_FALSE(mesh.build(four, 4, 2, 0)) << "fewer than three corners";
}

TEST(HalfEdgeMesh, LabelCases) {
    struct Case {
        const char* what;
        std::vector<uint32_t> indices;
        size_t vertices;
        std::vector<uint32_t> labels;
    };
    std::vector<uint32_t> own(18);
    for (uint32_t i = 0; i < 18; ++i) {
        own[i] = i;
    }
    std::vector<uint32_t> ownLabels(18);
    for (uint32_t i = 0; i < 18; ++i) {
        ownLabels[i] = i % 16;
    }
    const Case cases[] = {
        {"two triangles sharing an edge", {0, 1, 2, 2, 1, 3}, 4, {0, 1, 2, 0}},
        {"every corner its own vertex", own, 18, ownLabels},
        {"a repeated vertex falls back to corner numbers", {0, 1, 1, 1, 2, 3}, 4, {0, 3, 4, 5}},
        {"two separate pieces", {0, 1, 2, 3, 4, 5, 2, 1, 6}, 7, {0, 1, 2, 0, 1, 2, 0}},
        {"an index beyond the vertices is not labelled", {0, 1, 5}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(labelVertices(c.indices.data(), c.indices.size(), c.vertices), c.labels);
    }
}

// Whether the corners of every triangle carry different labels.
size_t clashes(const std::vector<uint32_t>& indices, const std::vector<uint32_t>& labels) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = labels[indices[i]], b = labels[indices[i + 1]], c = labels[indices[i + 2]];
        n += a == b || b == c || a == c;
    }
    return n;
}

TEST(HalfEdgeMesh, NonManifoldAndBadlyWoundMeshesEndTheirWalks) {
    // A fan of four triangles around vertex 0, an edge (0, 1) shared by three faces, one face wound the other way,
    // a duplicate face and a degenerate 16-bit all-ones corner.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 0, 1, 5, 1, 0, 6, 2, 0, 3,
                                0, 1, 2, 7, 8, 65535};
    const std::vector<uint32_t> labels = labelVertices(indices, std::size(indices), 9);
    ASSERT_EQ(labels.size(), 9u);
    for (uint32_t l : labels) {
        EXPECT_LT(l, 8u);
    }
}

TEST(HalfEdgeMesh, LabelsTheEngineSampleAndAGridWithoutRunningOut) {
    const std::string path = gltfSample("glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb");
    if (path.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    Tulm::LoaderGLTF loader(sharedContext());
    Tulm::ResourceLoader::Options label{34};
    std::unique_ptr<Tulm::Resource> r(loader.load(path, &label));
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->renderableCount(), 10u);
    // Every triangle primitive now uses the one label material.
    EXPECT_EQ(r->materialInstanceCount(), 1u);

    // The same labelling straight on a large grid, where eight labels always suffice.
    const uint32_t side = 200;
    std::vector<uint32_t> grid;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t v = y * (side + 1) + x;
            grid.insert(grid.end(), {v, v + 1, v + side + 1, v + 1, v + side + 2, v + side + 1});
        }
    }
    const std::vector<uint32_t> labels = labelVertices(grid.data(), grid.size(), (side + 1) * (side + 1));
    ASSERT_EQ(labels.size(), size_t((side + 1) * (side + 1)));
    EXPECT_EQ(clashes(grid, labels), 0u);
}

} // namespace
