#include "Tulm/Shape/ShapeOps.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Shape/detail/GeosContext.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace Tulm::ShapeOps {

using Impl::Feature;
namespace FeatureType = Impl::FeatureType;

namespace {

struct GeomDeleter {
    GEOSContextHandle_t handle = nullptr;
    void operator()(GEOSGeometry* g) const {
        if (g)
            GEOSGeom_destroy_r(handle, g);
    }
};
using GeomPtr = std::unique_ptr<GEOSGeometry, GeomDeleter>;

bool isPolygonal(GEOSContextHandle_t h, const GEOSGeometry* g) {
    const int type = GEOSGeomTypeId_r(h, g);
    return type == GEOS_POLYGON || type == GEOS_MULTIPOLYGON;
}

// GEOS squares coordinate differences (lengths, distances, offset curves): far beyond any map or plan, at about
// 1e154, they overflow to infinity, and its buffer builder then fails half-way and leaks its graph.
constexpr double kLargestCoordinate = 1e100;

bool usable(double value) {
    return std::isfinite(value) && std::abs(value) <= kLargestCoordinate;
}

// GEOS crashes on NaN and infinite coordinates and fails on overflowing ones, so a record holding one never
// reaches it.
bool hasUnusableVertex(const Feature& feature) {
    return std::any_of(feature.vertices.begin(), feature.vertices.end(),
                       [](const Feature::Vertex& v) { return !usable(v.x) || !usable(v.y) || !usable(v.z); });
}

// The multi kind that holds the simple parts of one dimension (a Polygon and a MultiPolygon alike give
// MultiPolygon); GEOS_GEOMETRYCOLLECTION for anything else.
int multiKindOf(int type) {
    switch (type) {
    case GEOS_POINT:
    case GEOS_MULTIPOINT:
        return GEOS_MULTIPOINT;
    case GEOS_LINESTRING:
    case GEOS_MULTILINESTRING:
        return GEOS_MULTILINESTRING;
    case GEOS_POLYGON:
    case GEOS_MULTIPOLYGON:
        return GEOS_MULTIPOLYGON;
    default:
        return GEOS_GEOMETRYCOLLECTION;
    }
}

// One operation call: its GEOS context, the output list and where the call began in it, so that a failure takes
// back whatever the call had already appended. Every geometry it hands out is owned by a GeomPtr.
class Call {
public:
    Call(const char* name, uint8_t plane, std::vector<Feature>& outputs, bool& failed)
        : mName(name), mContext(plane), mOutputs(outputs), mStart(outputs.size()), mFailed(failed) {
        mFailed = false;
    }

    GEOSContextHandle_t h() const { return mContext.handle(); }

    GeomPtr own(GEOSGeometry* g) const { return GeomPtr(g, GeomDeleter{h()}); }

    GEOSGeometry* toGeometry(const Feature& feature) const { return mContext.toGeometry(feature); }

    // Null (logged) for a record that converts to nothing: such an input is skipped.
    GeomPtr convert(const Feature* feature, size_t index) {
        GeomPtr g = feature ? own(mContext.toGeometry(*feature)) : own(nullptr);
        if (!g) {
            Logger::warn("ShapeOps::{}() -> input skipped, no geometry : {}", mName, index);
            mContext.clearError();
        }
        return g;
    }

    // GEOS gives no defined result for invalid polygons: refuse them.
    bool checkValid(const GEOSGeometry* g, size_t index) {
        if (!isPolygonal(h(), g) || GEOSisValid_r(h(), g) == 1)
            return true;
        char* reason = GEOSisValidReason_r(h(), g);
        Logger::warn("ShapeOps::{}() -> invalid input {} : {}", mName, index, reason ? reason : mContext.lastError());
        if (reason)
            GEOSFree_r(h(), reason);
        return fail(nullptr);
    }

    // False (logged) when an input, or the extra record (Divide's cutter), has a NaN, infinite or overflowing
    // vertex: the operation then appends nothing.
    bool checkFinite(const std::vector<const Feature*>& inputs, const Feature* extra = nullptr) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i] && hasUnusableVertex(*inputs[i])) {
                Logger::warn("ShapeOps::{}() -> input with a non-finite or overflowing vertex refused : {}", mName, i);
                return fail(nullptr);
            }
        }
        if (extra && hasUnusableVertex(*extra)) {
            Logger::warn("ShapeOps::{}() -> cutter with a non-finite or overflowing vertex refused : {}", mName,
                         extra->vertices.size());
            return fail(nullptr);
        }
        return true;
    }

    // Logs, takes back this call's outputs and returns false.
    bool fail(const char* what) {
        if (what)
            Logger::warn("ShapeOps::{}() -> {} : {}", mName, what, mContext.lastError());
        mOutputs.resize(mStart);
        mFailed = true;
        return false;
    }

    void write(const GEOSGeometry* g) {
        mOutputs.emplace_back();
        mContext.fromGeometry(g, mOutputs.back());
    }

    // Writes the parts combined into one record.
    void writeBuilt(std::vector<GeomPtr>& parts) {
        GeomPtr all = build(parts);
        if (!all) {
            fail("GEOS error");
            return;
        }
        write(all.get());
    }

    void reserve(size_t more) { mOutputs.reserve(mOutputs.size() + more); }

    // A collection is always split into its parts; a multi-part result only when `separate` is set.
    void emit(const GEOSGeometry* r, bool separate) {
        const int type = GEOSGeomTypeId_r(h(), r);
        const bool split =
            type == GEOS_GEOMETRYCOLLECTION ||
            (separate && (type == GEOS_MULTIPOINT || type == GEOS_MULTILINESTRING || type == GEOS_MULTIPOLYGON));
        if (!split) {
            write(r);
            return;
        }
        const int n = GEOSGetNumGeometries_r(h(), r);
        reserve(size_t(std::max(n, 0)));
        for (int i = 0; i < n; ++i)
            write(GEOSGetGeometryN_r(h(), r, i));
    }

    // One geometry from several: the single one; when all are of one dimension, the multi-geometry of their
    // simple parts (a Polygon and a MultiPolygon give one MultiPolygon of all their polygons); else a collection.
    // Null when a part is missing or GEOS fails.
    GeomPtr build(std::vector<GeomPtr>& parts) {
        if (std::any_of(parts.begin(), parts.end(), [](const GeomPtr& g) { return !g; }))
            return own(nullptr);
        if (parts.size() == 1)
            return std::move(parts[0]);
        if (parts.empty())
            return own(GEOSGeom_createEmptyCollection_r(h(), GEOS_GEOMETRYCOLLECTION));
        const int type = multiKindOf(GEOSGeomTypeId_r(h(), parts[0].get()));
        const bool oneKind =
            type != GEOS_GEOMETRYCOLLECTION && std::all_of(parts.begin(), parts.end(), [&](const GeomPtr& g) {
                return multiKindOf(GEOSGeomTypeId_r(h(), g.get())) == type;
            });
        std::vector<GeomPtr> simple;
        if (oneKind) {
            for (const GeomPtr& g : parts) {
                if (GEOSGeomTypeId_r(h(), g.get()) != type) {
                    simple.push_back(own(GEOSGeom_clone_r(h(), g.get())));
                    continue;
                }
                const int n = GEOSGetNumGeometries_r(h(), g.get());
                for (int i = 0; i < n; ++i)
                    simple.push_back(own(GEOSGeom_clone_r(h(), GEOSGetGeometryN_r(h(), g.get(), i))));
            }
            if (std::any_of(simple.begin(), simple.end(), [](const GeomPtr& g) { return !g; }))
                return own(nullptr);
        } else {
            simple = std::move(parts);
        }
        parts.clear();
        std::vector<GEOSGeometry*> raw;
        raw.reserve(simple.size());
        for (GeomPtr& g : simple)
            raw.push_back(g.release());
        return own(GEOSGeom_createCollection_r(h(), oneKind ? type : GEOS_GEOMETRYCOLLECTION, raw.data(),
                                               unsigned(raw.size())));
    }

    // Clones of the parts of a result (the result itself when it is not a collection).
    std::vector<GeomPtr> parts(const GEOSGeometry* g) const {
        std::vector<GeomPtr> out;
        const int type = GEOSGeomTypeId_r(h(), g);
        if (type == GEOS_MULTIPOINT || type == GEOS_MULTILINESTRING || type == GEOS_MULTIPOLYGON ||
            type == GEOS_GEOMETRYCOLLECTION) {
            const int n = GEOSGetNumGeometries_r(h(), g);
            for (int i = 0; i < n; ++i)
                out.push_back(own(GEOSGeom_clone_r(h(), GEOSGetGeometryN_r(h(), g, i))));
        } else {
            out.push_back(own(GEOSGeom_clone_r(h(), g)));
        }
        return out;
    }

    // Lines as they are, polygons as their outlines, anything else skipped. False when GEOS failed.
    bool collectLines(const std::vector<const Feature*>& inputs, std::vector<GeomPtr>& lines) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            const Feature* f = inputs[i];
            if (!f || !(f->featureType & (FeatureType::Lines | FeatureType::Polygons)))
                continue;
            GeomPtr g = convert(f, i);
            if (!g)
                continue;
            if (!(f->featureType & FeatureType::Lines)) {
                g = own(GEOSBoundary_r(h(), g.get()));
                if (!g)
                    return fail("boundary failed");
            }
            lines.push_back(std::move(g));
        }
        return true;
    }

private:
    const char* mName;
    GeosContext mContext;
    std::vector<Feature>& mOutputs;
    size_t mStart;
    bool& mFailed;
};

using BinaryOp = GEOSGeometry* (*)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*);

// Intersection, Difference and SymDifference: R = g0 op g1, then R op g2 ... in input order. With
// `subtractUnion` (the difference) the later inputs are united first: g0 - (g1 u g2 ...) is the same set as the
// chain, without re-noding a result that grows with every input.
void fold(const char* name, ShapeOperation& op, BinaryOp binary, bool stopWhenEmpty, bool subtractUnion = false) {
    if (op.inputs.size() < 2)
        return;
    Call call(name, op.plane, op.outputs, op.failed);
    if (!call.checkFinite(op.inputs))
        return;
    std::vector<GeomPtr> geometries;
    for (size_t i = 0; i < op.inputs.size(); ++i) {
        GeomPtr g = call.convert(op.inputs[i], i);
        if (!g)
            continue;
        if (!call.checkValid(g.get(), i))
            return;
        geometries.push_back(std::move(g));
    }
    if (geometries.size() < 2)
        return;
    if (subtractUnion && geometries.size() > 2) {
        std::vector<GEOSGeometry*> rest;
        for (size_t i = 1; i < geometries.size(); ++i)
            rest.push_back(geometries[i].release());
        geometries.resize(1);
        GeomPtr all = call.own(
            GEOSGeom_createCollection_r(call.h(), GEOS_GEOMETRYCOLLECTION, rest.data(), unsigned(rest.size())));
        GeomPtr united = all ? call.own(GEOSUnaryUnion_r(call.h(), all.get())) : call.own(nullptr);
        if (!united) {
            call.fail("GEOS error");
            return;
        }
        geometries.push_back(std::move(united));
    }
    GeomPtr r = call.own(binary(call.h(), geometries[0].get(), geometries[1].get()));
    for (size_t i = 2;; ++i) {
        if (!r) {
            call.fail("GEOS error");
            return;
        }
        const bool empty = GEOSisEmpty_r(call.h(), r.get()) == 1;
        if (i == geometries.size() || (empty && stopWhenEmpty)) {
            if (!empty)
                call.emit(r.get(), op.separate != 0);
            return;
        }
        r = call.own(binary(call.h(), r.get(), geometries[i].get()));
    }
}

} // namespace

int quadrantSegments(int32_t quality) {
    switch (quality) {
    case 1:
        return 8;
    case 2:
        return 16;
    case 3:
        return 32;
    default:
        return 0;
    }
}

void Union(ShapeOperation& op) {
    Call call("Union", op.plane, op.outputs, op.failed);
    if (!call.checkFinite(op.inputs))
        return;
    std::vector<GeomPtr> geometries;
    for (size_t i = 0; i < op.inputs.size(); ++i) {
        GeomPtr g = call.convert(op.inputs[i], i);
        if (!g)
            continue;
        if (!call.checkValid(g.get(), i))
            return;
        geometries.push_back(std::move(g));
    }
    if (geometries.empty())
        return;
    GeomPtr all = call.build(geometries);
    if (!all) {
        call.fail("GEOS error");
        return;
    }
    GeomPtr r = call.own(GEOSUnaryUnion_r(call.h(), all.get()));
    if (!r) {
        call.fail("GEOS error");
        return;
    }
    call.emit(r.get(), op.separate != 0);
}

void Intersection(ShapeOperation& op) {
    fold("Intersection", op, &GEOSIntersection_r, true);
}

void Difference(ShapeOperation& op) {
    fold("Difference", op, &GEOSDifference_r, true, true);
}

void SymDifference(ShapeOperation& op) {
    // A xor A is empty, yet A xor A xor B is B: the fold goes on through empty intermediates.
    fold("SymDifference", op, &GEOSSymDifference_r, false);
}

void Buffer(BufferOperation& op) {
    // GEOS crashes on a NaN distance, and a number typed into a form may read "nan" or "inf"; an overflowing one
    // makes overflowing offset curves.
    if (!usable(op.distance)) {
        Logger::warn("ShapeOps::Buffer() -> distance is not finite or overflows : {}", op.distance);
        return;
    }
    Call call("Buffer", op.plane, op.outputs, op.failed);
    if (!call.checkFinite(op.inputs))
        return;
    GEOSBufferParams* p = GEOSBufferParams_create_r(call.h());
    if (!p) {
        call.fail("GEOS error");
        return;
    }
    struct ParamsGuard {
        GEOSContextHandle_t h;
        GEOSBufferParams* p;
        ~ParamsGuard() { GEOSBufferParams_destroy_r(h, p); }
    } guard{call.h(), p};
    if (!GEOSBufferParams_setQuadrantSegments_r(call.h(), p, quadrantSegments(op.quality)) ||
        !GEOSBufferParams_setEndCapStyle_r(call.h(), p, op.endCapStyle) ||
        !GEOSBufferParams_setJoinStyle_r(call.h(), p, op.joinStyle) ||
        !GEOSBufferParams_setMitreLimit_r(call.h(), p, 5.0) ||
        !GEOSBufferParams_setSingleSided_r(call.h(), p, op.singleSided ? 1 : 0)) {
        call.fail("buffer parameters refused");
        return;
    }
    std::vector<GeomPtr> kept;
    for (size_t i = 0; i < op.inputs.size(); ++i) {
        GeomPtr g = call.convert(op.inputs[i], i);
        if (!g)
            continue;
        if (!call.checkValid(g.get(), i))
            return;
        GeomPtr r = call.own(GEOSBufferWithParams_r(call.h(), g.get(), p, op.distance));
        if (!r) {
            call.fail("GEOS error");
            return;
        }
        if (GEOSisEmpty_r(call.h(), r.get()) != 1)
            kept.push_back(std::move(r));
    }
    if (op.separate) {
        call.reserve(op.inputs.size());
        for (const GeomPtr& r : kept)
            call.write(r.get());
        return;
    }
    // One record of every kept polygon, whether a result was a Polygon or a MultiPolygon. Buffers of neighbouring
    // inputs overlap, and polygons that overlap make no valid area: several results are united.
    const bool several = kept.size() > 1;
    GeomPtr all = call.build(kept);
    if (all && several)
        all = call.own(GEOSUnaryUnion_r(call.h(), all.get()));
    if (!all) {
        call.fail("GEOS error");
        return;
    }
    call.write(all.get());
}

void LineMerge(ShapeOperation& op) {
    Call call("LineMerge", op.plane, op.outputs, op.failed);
    if (!call.checkFinite(op.inputs))
        return;
    std::vector<GeomPtr> lines;
    if (!call.collectLines(op.inputs, lines))
        return;
    GeomPtr all = call.build(lines);
    GeomPtr merged = all ? call.own(GEOSLineMerge_r(call.h(), all.get())) : nullptr;
    if (!merged) {
        call.fail("GEOS error");
        return;
    }
    std::vector<GeomPtr> parts = call.parts(merged.get());
    call.reserve(parts.size());
    if (op.separate) {
        for (const GeomPtr& g : parts)
            call.write(g.get());
    } else {
        call.writeBuilt(parts);
    }
}

void Polygonize(ShapeOperation& op) {
    Call call("Polygonize", op.plane, op.outputs, op.failed);
    if (!call.checkFinite(op.inputs))
        return;
    std::vector<GeomPtr> lines;
    if (!call.collectLines(op.inputs, lines))
        return;
    GeomPtr all = call.build(lines);
    // The union nodes the linework, which the polygonizer needs.
    GeomPtr noded = all ? call.own(GEOSUnaryUnion_r(call.h(), all.get())) : nullptr;
    const GEOSGeometry* source = noded.get();
    GeomPtr polygons = noded ? call.own(GEOSPolygonize_valid_r(call.h(), &source, 1)) : nullptr;
    if (!polygons) {
        call.fail("GEOS error");
        return;
    }
    std::vector<GeomPtr> parts = call.parts(polygons.get());
    if (GEOSisEmpty_r(call.h(), polygons.get()) == 1)
        parts.clear();
    call.reserve(parts.size());
    if (op.separate) {
        for (const GeomPtr& g : parts)
            call.write(g.get());
    } else {
        call.writeBuilt(parts);
    }
}

void Divide(DivideOperation& op) {
    if (!op.cutter) {
        if (op.inputs.size() < 2)
            return;
        const Feature* chosen = nullptr;
        for (const Feature* f : op.inputs) {
            if (f && (f->featureType & FeatureType::Lines))
                chosen = f;
        }
        for (size_t i = 0; !chosen && i < op.inputs.size(); ++i) {
            if (op.inputs[i] && (op.inputs[i]->featureType & FeatureType::Polygons))
                chosen = op.inputs[i];
        }
        if (!chosen)
            return;
        op.cutter = chosen;
    }
    Call call("Divide", op.plane, op.outputs, op.failed);
    if (!call.checkFinite(op.inputs, op.cutter))
        return;
    GeomPtr cutter = call.own(call.toGeometry(*op.cutter));
    if (!cutter) {
        Logger::warn("ShapeOps::Divide() -> cutter has no geometry : {}", op.cutter->segments.size());
        return;
    }
    if (!(op.cutter->featureType & FeatureType::Lines)) {
        cutter = call.own(GEOSBoundary_r(call.h(), cutter.get()));
        if (!cutter) {
            call.fail("boundary failed");
            return;
        }
    }

    std::vector<GeomPtr> linework;
    std::vector<GeomPtr> areas;
    for (size_t i = 0; i < op.inputs.size(); ++i) {
        const Feature* f = op.inputs[i];
        if (!f || f == op.cutter)
            continue;
        const bool lines = (f->featureType & FeatureType::Lines) != 0;
        if (!lines && !(f->featureType & FeatureType::Polygons))
            continue;
        GeomPtr g = call.convert(f, i);
        if (!g)
            continue;
        GeomPtr edge;
        if (!lines) {
            if (!call.checkValid(g.get(), i))
                return;
            edge = call.own(GEOSBoundary_r(call.h(), g.get()));
            if (!edge) {
                call.fail("boundary failed");
                return;
            }
        }
        GeomPtr joined = call.own(GEOSUnion_r(call.h(), lines ? g.get() : edge.get(), cutter.get()));
        if (!joined) {
            call.fail("GEOS error");
            return;
        }
        linework.push_back(std::move(joined));
        if (!lines)
            areas.push_back(std::move(g));
    }

    std::vector<const GEOSGeometry*> raw;
    for (const GeomPtr& g : linework)
        raw.push_back(g.get());
    GeomPtr pieces = call.own(GEOSPolygonize_r(call.h(), raw.data(), unsigned(raw.size())));
    if (!pieces) {
        call.fail("GEOS error");
        return;
    }
    // Keep a piece when its interior point lies in one of the areas: pieces closed by line inputs alone go.
    std::vector<GeomPtr> taken;
    const int n = GEOSGetNumGeometries_r(call.h(), pieces.get());
    for (int i = 0; i < n; ++i) {
        const GEOSGeometry* piece = GEOSGetGeometryN_r(call.h(), pieces.get(), i);
        GeomPtr inside = call.own(GEOSPointOnSurface_r(call.h(), piece));
        if (!inside || GEOSisEmpty_r(call.h(), inside.get()) == 1)
            continue;
        for (const GeomPtr& area : areas) {
            if (GEOSContains_r(call.h(), area.get(), inside.get()) == 1) {
                taken.push_back(call.own(GEOSGeom_clone_r(call.h(), piece)));
                break;
            }
        }
    }
    if (op.separate) {
        call.reserve(taken.size());
        for (const GeomPtr& g : taken)
            call.write(g.get());
    } else {
        call.writeBuilt(taken);
    }
}

} // namespace Tulm::ShapeOps
