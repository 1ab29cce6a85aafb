/*
 * Converts glyph outlines into triangle meshes stored in two arrays shared by the whole font.
 * FreeType's decomposition drives the callbacks, which push flattened points into a Builder; each
 * finished contour is classed as ring or hole, holes are matched to rings, and each ring is
 * triangulated with its holes. Mesh pointers are handed to the glyphs only at the end, when the
 * arrays have stopped moving. buildMeshes() then closes the face, so it can do its work only once.
 */
#include "Tulm/Text/FontFaceFreetypeMesh.h"

#include "Tulm/Shape/Triangulation.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <limits>

namespace Tulm {

namespace {

// Each curve adds eight points: seven between its ends, then the end point itself.
constexpr int CURVE_STEPS = 8;
// Starting from the opposite extremes makes the first pushed point set both sides of the box.
constexpr float EMPTY_MIN = std::numeric_limits<float>::max();
constexpr float EMPTY_MAX = -std::numeric_limits<float>::max();

// A run of points within one glyph, without the repeated closing point.
struct Contour {
    uint32_t index = 0;
    uint64_t first = 0; // relative to the glyph's first point
    uint64_t count = 0;
    bool outer = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Area of the bounding box, used to compare enclosing rings; it is not the signed area that
    // decides outer.
    float area = 0;
    // Points into the same contour vector, so it may be set only once no more contours are being
    // added.
    const Contour* parent = nullptr;
};

// The working data of one build, reused for every glyph.
struct Builder {
    // Counts here are in points, two floats each. glyphPoints covers the closed contours of the
    // current glyph, contourPoints the one still being drawn.
    std::vector<float>* vertices = nullptr;
    uint64_t firstVertex = 0;
    uint64_t glyphPoints = 0;
    uint64_t contourPoints = 0;
    float minX = EMPTY_MIN, minY = EMPTY_MIN, maxX = EMPTY_MAX, maxY = EMPTY_MAX;
    // TrueType outlines run their outer contours clockwise: the signed-area rule is flipped for them.
    bool trueTypeOrientation = false;
    std::vector<Contour> contours;
    // The last pushed point, from which the next curve starts.
    float lastX = 0, lastY = 0;

    // Rounds 1/64 units up to a whole unit, so 65 becomes 2. The face is opened at four times the
    // size, which makes this grid a quarter of a unit at the font's own size.
    static float unit(FT_Pos v) { return float((v + 63) >> 6); }

    void push(float x, float y) {
        vertices->push_back(x);
        vertices->push_back(y);
        ++contourPoints;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
        lastX = x;
        lastY = y;
    }

    void resetBox() {
        minX = minY = EMPTY_MIN;
        maxX = maxY = EMPTY_MAX;
    }

    // Turns the points pushed since the last call into a Contour. With none pushed, as at a
    // glyph's first moveTo, it only resets the box.
    void closeContour() {
        if (contourPoints == 0) {
            resetBox();
            return;
        }
        // The outline's closing point repeats its first.
        vertices->resize(vertices->size() - 2);
        const uint64_t n = contourPoints - 1;
        contourPoints = 0;
        // Only a start point and its repeat, or a lone point, were drawn: there is no ring to
        // record.
        if (n == 0) {
            resetBox();
            return;
        }
        const float* p = vertices->data() + 2 * (firstVertex + glyphPoints);
        // The shoelace sum, twice the signed area: the square (0,0), (4,0), (4,4), (0,4) gives
        // +32, counter-clockwise. A sum of exactly zero counts as a hole in either orientation.
        double area = 0.0;
        uint64_t prev = n - 1;
        for (uint64_t i = 0; i < n; ++i) {
            area += double(p[2 * prev]) * p[2 * i + 1] - double(p[2 * prev + 1]) * p[2 * i];
            prev = i;
        }
        Contour c;
        c.index = uint32_t(contours.size());
        c.first = glyphPoints;
        c.count = n;
        c.outer = trueTypeOrientation ? area < 0.0 : area > 0.0;
        c.minX = minX;
        c.minY = minY;
        c.maxX = maxX;
        c.maxY = maxY;
        c.area = (maxX - minX) * (maxY - minY);
        contours.push_back(c);
        glyphPoints += n;
        resetBox();
    }
};

// FreeType announces the start of a contour but not its end, so each start closes the one before.
// Returning 0 lets the decomposition go on.
int moveTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->closeContour();
    b->push(Builder::unit(to->x), Builder::unit(to->y));
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->push(Builder::unit(to->x), Builder::unit(to->y));
    return 0;
}

// Pushes the points at t = 1/steps .. (steps - 1)/steps of a curve from the last point (t grows by repeated
// addition, 1 - t by repeated subtraction), then its end point.
template <typename Point> void flatten(Builder* b, float x1, float y1, Point&& point) {
    // The start is copied first because every push overwrites lastX and lastY.
    const float x0 = b->lastX, y0 = b->lastY;
    const float step = 1.0f / CURVE_STEPS;
    float t = 0.0f;
    float s = 1.0f;
    for (int i = 1; i < CURVE_STEPS; ++i) {
        t += step;
        s -= step;
        float x, y;
        point(t, s, x0, y0, x, y);
        b->push(x, y);
    }
    // The end point is pushed as given rather than computed, so the next segment starts exactly
    // there.
    b->push(x1, y1);
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    const float cx = Builder::unit(control->x), cy = Builder::unit(control->y);
    const float x1 = Builder::unit(to->x), y1 = Builder::unit(to->y);
    // The quadratic Bézier formula. At t = 0.5, heights 0, 8 and 0 for start, control and end give
    // 2 × 0.5 × 0.5 × 8 = 4. Points inside the curve are not rounded to the grid.
    flatten(b, x1, y1, [&](float t, float s, float x0, float y0, float& x, float& y) {
        x = s * s * x0 + 2 * t * s * cx + t * t * x1;
        y = s * s * y0 + 2 * t * s * cy + t * t * y1;
    });
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    const float ax = Builder::unit(c1->x), ay = Builder::unit(c1->y);
    const float bx = Builder::unit(c2->x), by = Builder::unit(c2->y);
    const float x1 = Builder::unit(to->x), y1 = Builder::unit(to->y);
    // The cubic form, with weights s³, 3ts², 3t²s and t³, which add up to 1.
    flatten(b, x1, y1, [&](float t, float s, float x0, float y0, float& x, float& y) {
        x = s * s * s * x0 + 3 * t * s * s * ax + 3 * t * t * s * bx + t * t * t * x1;
        y = s * s * s * y0 + 3 * t * s * s * ay + 3 * t * t * s * by + t * t * t * y1;
    });
    return 0;
}

// Offsets instead of pointers, because the shared arrays may reallocate while later glyphs are
// added.
struct Result {
    uint32_t key;
    uint64_t firstVertex, vertexCount, firstIndex, indexCount;
};

} // namespace

// The factor is written back into the options: a size of 16 becomes 64, and the metrics and
// advances are in that larger scale too.
bool FontFaceFreetypeMesh::init(Font::Metrics& metricsOut, Font::Options& opts, uint32_t extraFlags) {
    return open(metricsOut, opts, extraFlags, 4.0f);
}

void FontFaceFreetypeMesh::buildMeshes(Font::GlyphTable& glyphs, Font::KerningTable&) {
    vertices.clear();
    indices.clear();
    // An estimate of 192 points and 128 indices per glyph; larger glyphs make the arrays grow.
    vertices.reserve(glyphs.size() * 192 * 2);
    indices.reserve(glyphs.size() * 128);

    Builder builder;
    builder.vertices = &vertices;
    Impl::Triangulation triangulation;
    std::vector<Result> results;
    std::vector<uint32_t> removed;
    const FT_Outline_Funcs funcs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};

    for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
        Font::Glyph& glyph = it.value();
        const FT_Outline* outline = nullptr;
        if (face && glyph.codePoint != 0 &&
            FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph.codePoint), loadFlags) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            outline = &face->glyph->outline;
        }
        // Keys are only collected here, since erasing from the table would disturb the running
        // iteration.
        if (!outline || outline->n_contours <= 0 || outline->n_points <= 0 || !outline->points ||
            !outline->contours) {
            removed.push_back(it.key());
            continue;
        }
        glyph.advance = float((face->glyph->advance.x + 63) >> 6);
        builder.trueTypeOrientation = FT_Outline_Get_Orientation(const_cast<FT_Outline*>(outline)) ==
                                      FT_ORIENTATION_TRUETYPE;
        builder.firstVertex = vertices.size() / 2;
        const uint64_t firstIndex = indices.size();
        builder.contours.clear();
        builder.glyphPoints = 0;
        builder.contourPoints = 0;
        builder.resetBox();

        FT_Outline_Decompose(const_cast<FT_Outline*>(outline), &funcs, &builder);
        // Nothing was emitted: the glyph stays in the table with its advance but receives no mesh.
        if (vertices.size() / 2 == builder.firstVertex) {
            continue;
        }
        // No further moveTo follows the last contour, so it is closed here.
        builder.closeContour();

        std::vector<Contour>& contours = builder.contours;
        // The contour list is complete, so pointers into it are stable. Each hole goes to the
        // smallest enclosing ring: between boxes of area 100 and 36 it picks 36. A hole that no
        // ring encloses keeps a null parent and is left out.
        for (Contour& hole : contours) {
            if (hole.outer) {
                continue;
            }
            for (const Contour& o : contours) {
                if (!o.outer || &o == &hole) {
                    continue;
                }
                if (o.minX <= hole.minX && o.maxX >= hole.maxX && o.minY <= hole.minY && o.maxY >= hole.maxY &&
                    (!hole.parent || o.area < hole.parent->area)) {
                    hole.parent = &o;
                }
            }
        }
        const float* glyphPoints = vertices.data() + 2 * builder.firstVertex;
        for (const Contour& o : contours) {
            if (!o.outer) {
                continue;
            }
            // The ring comes first, followed by its holes, with ranges counted from the glyph's
            // first point, where glyphPoints begins.
            triangulation.indices.clear();
            triangulation.contours.clear();
            triangulation.contours.push_back({o.first, o.count});
            for (const Contour& hole : contours) {
                if (!hole.outer && hole.parent == &o) {
                    triangulation.contours.push_back({hole.first, hole.count});
                }
            }
            // A ring that cannot be triangulated adds no indices, while the glyph's other rings
            // are kept.
            if (Impl::triangulateContours(triangulation, glyphPoints, builder.glyphPoints, 2)) {
                indices.insert(indices.end(), triangulation.indices.begin(), triangulation.indices.end());
            }
        }
        results.push_back({it.key(), builder.firstVertex, builder.glyphPoints, firstIndex, indices.size() - firstIndex});
    }

    // Erasing may move entries: the glyphs are found again by key.
    for (uint32_t key : removed) {
        glyphs.erase(key);
    }
    // Shrinking may reallocate, so it must come before the pointers are handed out below; after
    // that the arrays must not change.
    vertices.shrink_to_fit();
    indices.shrink_to_fit();
    for (const Result& r : results) {
        auto it = glyphs.find(r.key);
        if (it == glyphs.end()) {
            continue;
        }
        it.value().setMesh(vertices.data() + 2 * r.firstVertex, r.vertexCount, indices.data() + r.firstIndex,
                           r.indexCount, false);
    }
    // The meshes no longer need FreeType, so the face, the library and any owned font data are
    // freed now rather than in the destructor.
    close();
}

} // namespace Tulm
