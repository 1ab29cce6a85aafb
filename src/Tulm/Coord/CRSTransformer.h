#pragma once

#include <memory>
#include <string>

// PROJ's types, so that this header does not pull in proj.h.
typedef struct pj_ctx PJ_CONTEXT;
typedef struct PJconsts PJ;

namespace Tulm::Coord {

struct CRS;

// Converts points between two CRS records through PROJ, both ways, in 2D or 3D. Each side has an origin: for an
// ordinary CRS an offset in its units (x east, y north) that is added on the side read and subtracted on the side
// written, so the editor works in local coordinates near the project's site; for the topocentric ENU frame the
// frame's origin as longitude, latitude (degrees) and height (metres, WGS 84).
// Flags: bit 0 (`SourceEastNorth`) says the source-side coordinates come in east-north order, otherwise in the
// CRS's own axis order (latitude first for EPSG:4326); bit 1 (`TargetEastNorth`) the same for the target side.
// A transformer on the shared context is used on the main thread only; one with its own context on one thread at a
// time. The records must outlive it.
class CRSTransformer {
public:
    enum Flags : int { SourceEastNorth = 1, TargetEastNorth = 2 };

    struct Impl;
    struct Ways;

    // Made and initialized; returned also when initialization failed (see `valid`). Both origins get z = 0.
    static std::unique_ptr<CRSTransformer> make2D(const CRS* source, const CRS* target, bool sharedContext,
                                                  double sourceX, double sourceY, double targetX, double targetY);
    static std::unique_ptr<CRSTransformer> make3D(const CRS* source, const CRS* target, bool sharedContext,
                                                  double sourceX, double sourceY, double sourceZ, double targetX,
                                                  double targetY, double targetZ);

    // Only the makers construct; the key keeps everyone else out.
    class Key {
        friend class CRSTransformer;
        Key() = default;
    };
    explicit CRSTransformer(Key);
    ~CRSTransformer();
    CRSTransformer(const CRSTransformer&) = delete;
    CRSTransformer& operator=(const CRSTransformer&) = delete;

    // Builds the PROJ objects; whether there is an operation between the two sides.
    bool initialize();
    // Whether initialization succeeded. A transformer that failed transforms nothing: every call returns false.
    bool valid() const;

    // Source to target and back. True on success; the outputs are written only then. A position outside the domain
    // of the side read (a geographic CRS's longitude beyond 180 degrees, latitude beyond 90) does not convert.
    bool forward2D(double& outX, double& outY, int flags, double x, double y) const;
    bool inverse2D(double& outX, double& outY, int flags, double x, double y) const;
    bool forward3D(double& outX, double& outY, double& outZ, int flags, double x, double y, double z) const;
    bool inverse3D(double& outX, double& outY, double& outZ, int flags, double x, double y, double z) const;

    const CRS* source() const;
    const CRS* target() const;
    // The PROJ operation between the two sides in east-north order (null when not valid), for running PROJ alone
    // on the same points beside the transformer.
    PJ* operation() const;

private:
    void layOutWays();

    std::unique_ptr<Impl> mImpl;
    std::unique_ptr<Ways> mWays;
};

// The axis test: true when the CRS's first axis points north (EPSG:4326, EPSG:5179), after unwrapping compound and
// bound CRSs. A CRS whose axes cannot be read counts as not swapped.
bool proj_crs_is_swapped(PJ_CONTEXT* ctx, const PJ* crs);

// A definition template with each "%f" in turn replaced by the next of `count` values (fixed-point, six
// decimals); nothing else in the text is interpreted.
std::string formatDefinition(const std::string& definition, const double* values, int count);

// Whether a definition (PROJ string, WKT or PROJJSON) names a file by an absolute or relative path, or by a name
// with a parent step (a grid or init file), which a definition from a project file must not make PROJ open. Bare
// names ("BETA2007.gsb", "@null", "epsg:4326") are looked up in PROJ's own folder only; a " / " in a CRS name is
// no path.
bool definitionNamesFile(const std::string& definition);

} // namespace Tulm::Coord
