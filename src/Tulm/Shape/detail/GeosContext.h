#pragma once

#include "Tulm/Shape/Feature.h"

#include <cstdint>
#include <string>

// GEOS's C API types, so that this header does not pull in geos_c.h.
typedef struct GEOSContextHandle_HS* GEOSContextHandle_t;
typedef struct GEOSGeom_t GEOSGeometry;

namespace Tulm::ShapeOps {

// The one place where feature records become GEOS geometries and back. A context lives for one shape operation:
// it owns a re-entrant GEOS handle, whose errors it records instead of letting them escape, and the plane that
// chooses which two world axes become GEOS x and y (0: (x, -z), the ground; 1: (x, y); other: (y, -z)). The axis
// that the plane leaves out comes back as 0. Every geometry made with the context must be destroyed before it.
// Not shared between threads; each call makes its own.
class GeosContext {
public:
    explicit GeosContext(uint8_t plane);
    ~GeosContext();
    GeosContext(const GeosContext&) = delete;
    GeosContext& operator=(const GeosContext&) = delete;

    // A new geometry owned by the caller, or null when the record has no convertible kind or is malformed
    // (segments outside the vertices, a polyline of one vertex, a ring of fewer than three).
    GEOSGeometry* toGeometry(const Impl::Feature& feature) const;

    // Rewrites `out` from the geometry (which stays the caller's). A type the record cannot hold (a bare ring, a
    // collection) leaves `out` untouched.
    void fromGeometry(const GEOSGeometry* geometry, Impl::Feature& out) const;

    void destroy(GEOSGeometry* geometry) const;

    uint8_t plane() const { return mPlane; }
    GEOSContextHandle_t handle() const { return mHandle; }

    // The last message GEOS reported on this context, empty when none since the last `clearError`.
    const std::string& lastError() const { return mError; }
    void clearError() { mError.clear(); }

private:
    static void onError(const char* message, void* self);

    uint8_t mPlane;
    GEOSContextHandle_t mHandle;
    std::string mError;
};

} // namespace Tulm::ShapeOps
