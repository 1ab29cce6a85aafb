// The frame meshes: a plain quad, a three-slice strip or a nine-slice grid per panel type, whose fixed border
// sizes and texture cuts match the built-in frame images.
#include "Tulm/Carto/InfoPanel.h"

#include <cstddef>

namespace Tulm::Carto {

namespace {

// A grid of rows, each with its own columns (x, u), appended row by row from the bottom.
struct Row {
    float y, v;
    const float* x;
    const float* u;
    int count;
};

void appendRows(PanelVertices& out, const Row* rows, int rowCount) {
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < rows[r].count; ++c) {
            out.push_back({rows[r].x[c], rows[r].y, 0.0f, rows[r].u[c], rows[r].v});
        }
    }
}

// The quad on vertices p, p + 1 (lower edge) and q, q + 1 (upper edge).
void appendQuad(PanelIndices& out, uint32_t p, uint32_t q) {
    const uint32_t quad[6] = {p, p + 1, q, q, p + 1, q + 1};
    out.insert(out.end(), quad, quad + 6);
}

// Every cell between consecutive rows of equal column counts, band by band from the bottom.
void appendBands(PanelIndices& out, uint32_t b, int rows, int columns) {
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            appendQuad(out, b + uint32_t(r * columns + c), b + uint32_t((r + 1) * columns + c));
        }
    }
}

} // namespace

void InfoPanel::buildFrameMesh(int type, PanelVertices& vertices, PanelIndices& indices, uint32_t b,
                               uint32_t& vertexCount, uint32_t& indexCount, float width, float height) {
    const size_t v0 = vertices.size();
    const size_t i0 = indices.size();
    const float X = width / 2.0f;
    const float Y = height / 2.0f;
    switch (type) {
    case 202: {
        // 3.047619 is the aspect of the frame image (1024 / 336): narrower panels keep the caps' proportions.
        const float aspect = 3.047619f;
        const float ratio = width / height;
        const float k = ratio < aspect ? aspect / ratio : 1.0f;
        const float x[4] = {-X, -X + 0.05625f * k, X - 0.15f * k, X};
        const float u[4] = {0.0f, 0.087890625f, 0.765625f, 1.0f};
        const Row rows[2] = {{-Y, 0.0f, x, u, 4}, {Y, 1.0f, x, u, 4}};
        appendRows(vertices, rows, 2);
        appendBands(indices, b, 2, 4);
        break;
    }
    case 201:
    case 205:
    case 206:
    case 207: {
        const float x[4] = {-X, -X + 0.125f, X - 0.125f, X};
        const float u[4] = {0.0f, 0.5f, 0.5f, 1.0f};
        const Row rows[4] = {{-Y, 0.0f, x, u, 4}, {-Y + 0.125f, 0.5f, x, u, 4}, {Y - 0.125f, 0.5f, x, u, 4},
                             {Y, 1.0f, x, u, 4}};
        appendRows(vertices, rows, 4);
        appendBands(indices, b, 4, 4);
        break;
    }
    case 203: {
        const float x[4] = {-X, -X + 0.04125f, X - 0.15f, X};
        const float u[4] = {0.0f, 0.064453125f, 0.765625f, 1.0f};
        const Row rows[4] = {{-Y, 0.0f, x, u, 4}, {-Y + 0.141875f, 0.3030708f, x, u, 4},
                             {Y - 0.04125f, 0.9118825f, x, u, 4}, {Y, 1.0f, x, u, 4}};
        appendRows(vertices, rows, 4);
        appendBands(indices, b, 4, 4);
        break;
    }
    case 204: {
        // The lower band keeps a narrow pair of columns in the middle for the tail, at fixed x.
        const float xLow[6] = {-X, -X + 0.04125f, -0.0321875f, 0.0321875f, X - 0.04125f, X};
        const float uLow[6] = {0.0f, 0.064453125f, 0.44970703125f, 0.55029296875f, 0.935546875f, 1.0f};
        const float xHigh[4] = {-X, -X + 0.04125f, X - 0.0321875f, X};
        const float uHigh[4] = {0.0f, 0.064453125f, 0.94970703125f, 1.0f};
        const Row rows[4] = {{-Y, 0.0f, xLow, uLow, 6}, {-Y + 0.141875f, 0.3030708f, xLow, uLow, 6},
                             {Y - 0.04125f, 0.9118825f, xHigh, uHigh, 4}, {Y, 1.0f, xHigh, uHigh, 4}};
        appendRows(vertices, rows, 4);
        for (uint32_t c = 0; c < 5; ++c) {
            appendQuad(indices, b + c, b + 6 + c);
        }
        // Row-1 columns (0, 1), (1, 4), (4, 5) to row-2 columns (0, 1), (1, 2), (2, 3).
        const uint32_t low[3][2] = {{0, 1}, {1, 4}, {4, 5}};
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t p0 = b + 6 + low[c][0], p1 = b + 6 + low[c][1];
            const uint32_t q0 = b + 12 + c, q1 = q0 + 1;
            const uint32_t quad[6] = {p0, p1, q0, q0, p1, q1};
            indices.insert(indices.end(), quad, quad + 6);
        }
        for (uint32_t c = 0; c < 3; ++c) {
            appendQuad(indices, b + 12 + c, b + 16 + c);
        }
        break;
    }
    default: {
        vertices.push_back({-X, -Y, 0.0f, 0.0f, 0.0f});
        vertices.push_back({X, -Y, 0.0f, 1.0f, 0.0f});
        vertices.push_back({-X, Y, 0.0f, 0.0f, 1.0f});
        vertices.push_back({X, Y, 0.0f, 1.0f, 1.0f});
        appendQuad(indices, b, b + 2);
        break;
    }
    }
    vertexCount = uint32_t(vertices.size() - v0);
    indexCount = uint32_t(indices.size() - i0);
}

} // namespace Tulm::Carto
