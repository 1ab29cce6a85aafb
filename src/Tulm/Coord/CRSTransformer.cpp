#include "Tulm/Coord/CRSTransformer.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/detail/ProjDatabase.h"
#include "Tulm/Core/Logger.h"

#include <fmt/format.h>
#include <proj.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace Tulm::Coord {

namespace {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

void release(PJ*& pj) {
    if (pj)
        proj_destroy(pj);
    pj = nullptr;
}

bool startsWithNoCase(const char* text, std::string_view prefix) {
    if (!text)
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if (!c)
            return false;
        const char a = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        const char b = (prefix[i] >= 'A' && prefix[i] <= 'Z') ? char(prefix[i] - 'A' + 'a') : prefix[i];
        if (a != b)
            return false;
    }
    return true;
}

bool equalsNoCase(const char* text, std::string_view word) {
    return text && std::string_view(text).size() == word.size() && startsWithNoCase(text, word);
}

// The coordinate system of a CRS after unwrapping compound (first sub-CRS) and bound (source CRS) ones, or null
// with the reason in `why`.
PJ* coordinateSystem(PJ_CONTEXT* ctx, const PJ* crs, std::string& why) {
    PJ_TYPE type = proj_get_type(crs);
    if (type != PJ_TYPE_COMPOUND_CRS && type != PJ_TYPE_BOUND_CRS) {
        PJ* cs = proj_crs_get_coordinate_system(ctx, crs);
        if (!cs) {
            why += fmt::format("proj_cs_get_simplecs: {} ", proj_context_errno_string(ctx, proj_context_errno(ctx)));
            why += fmt::format("proj_cs_get_simplecs: un-handled CRS sub-type: {} ", int(type));
        }
        return cs;
    }
    PJ* current = nullptr;
    const PJ* at = crs;
    while (type == PJ_TYPE_COMPOUND_CRS || type == PJ_TYPE_BOUND_CRS) {
        PJ* next = type == PJ_TYPE_COMPOUND_CRS ? proj_crs_get_sub_crs(ctx, at, 0) : proj_get_source_crs(ctx, at);
        if (!next) {
            why += type == PJ_TYPE_COMPOUND_CRS ? "proj_cs_get_simplecs: proj_crs_get_sub_crs(0) returned nullptr "
                                                : "proj_cs_get_simplecs: proj_get_source_crs returned nullptr ";
            why += fmt::format("proj_cs_get_simplecs: {} ", proj_context_errno_string(ctx, proj_context_errno(ctx)));
            why += "proj_cs_get_simplecs: un-handled CRS sub-type: 0 ";
            release(current);
            return nullptr;
        }
        release(current);
        current = next;
        at = next;
        type = proj_get_type(at);
    }
    PJ* cs = nullptr;
    if (type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_PROJECTED_CRS) {
        cs = proj_crs_get_coordinate_system(ctx, at);
    } else {
        why += fmt::format("proj_cs_get_simplecs: un-handled CRS sub-type: {} ", int(type));
    }
    release(current);
    return cs;
}

// JSON's escapes of ASCII characters (a backslash before "/" or "\\", or "u" and four hex digits) decoded;
// everything else as it stands.
std::string jsonUnescaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '/' || text[i + 1] == '\\') {
            out += text[++i];
            continue;
        }
        unsigned code = 0;
        const char* digits = text.data() + i + 2;
        if (text[i + 1] == 'u' && i + 5 < text.size() &&
            std::from_chars(digits, digits + 4, code, 16).ptr == digits + 4 && code < 0x80) {
            out += char(code);
            i += 5;
            continue;
        }
        out += text[i];
    }
    return out;
}

// A word PROJ would open as a path rather than look up in its folder: absolute ("/x", and "C:/x", which PROJ takes
// as absolute on any system and Linux opens from the working directory), home ("~/x"), relative ("./x", "../x"), or
// a name that climbs out of the folder ("x/../y"). A lone "/" is text, as in "WGS 84 / UTM zone 51N".
bool isPathWord(std::string_view word) {
    if (word == "." || word == ".." || word.starts_with("./") || word.starts_with("../") || word.starts_with("~/"))
        return true;
    if (word.size() > 1 && word[0] == '/')
        return true;
    if (word.size() > 2 && std::isalpha(static_cast<unsigned char>(word[0])) && word[1] == ':' &&
        (word[2] == '/' || word[2] == '\\'))
        return true;
    return word.find("/../") != std::string_view::npos || word.ends_with("/..");
}

} // namespace

bool proj_crs_is_swapped(PJ_CONTEXT* ctx, const PJ* crs) {
    if (!crs)
        return false;
    std::string why;
    PJ* cs = coordinateSystem(ctx, crs, why);
    if (!cs) {
        Logger::warn("{}proj_crs_is_swapped: proj_cs_get_simplecs returned nullptr", why);
        return false;
    }
    bool swapped = false;
    if (proj_cs_get_axis_count(ctx, cs) >= 2) {
        const char* name[2] = {};
        const char* abbreviation[2] = {};
        const char* direction[2] = {};
        for (int i = 0; i < 2; ++i) {
            proj_cs_get_axis_info(ctx, cs, i, &name[i], &abbreviation[i], &direction[i], nullptr, nullptr, nullptr,
                                  nullptr);
        }
        if (direction[0] && direction[1]) {
            const bool northEast = equalsNoCase(direction[0], "north") && equalsNoCase(direction[1], "east");
            const bool bothNorth = equalsNoCase(direction[0], "north") && equalsNoCase(direction[1], "north");
            const bool bothSouth = equalsNoCase(direction[0], "south") && equalsNoCase(direction[1], "south");
            // Polar CRSs: both axes point along meridians, the names say which comes first.
            const bool polar = (bothNorth || bothSouth) && startsWithNoCase(name[0], "northing") &&
                               startsWithNoCase(name[1], "easting");
            swapped = northEast || polar;
        }
        if (!swapped)
            swapped = startsWithNoCase(abbreviation[0], "Lat");
    }
    proj_destroy(cs);
    return swapped;
}

std::string formatDefinition(const std::string& definition, const double* values, int count) {
    std::string out;
    out.reserve(definition.size() + 64);
    int next = 0;
    size_t pos = 0;
    while (pos < definition.size()) {
        const size_t found = next < count ? definition.find("%f", pos) : std::string::npos;
        if (found == std::string::npos) {
            out.append(definition, pos, std::string::npos);
            break;
        }
        out.append(definition, pos, found - pos);
        out += fmt::format("{:.6f}", values[next++]);
        pos = found + 2;
    }
    return out;
}

bool definitionNamesFile(const std::string& definition) {
    // PROJJSON may write "/" escaped: read escapes as the characters they stand for.
    const std::string text = jsonUnescaped(definition);
    // Words of PROJ strings (values after "="; "@" marks an optional grid, "," separates grids), of WKT and of
    // PROJJSON (quoted strings). ":" stays inside a word: "+init=file:code", "http://...", "epsg:4326".
    constexpr std::string_view separators = " \t\r\n\v\f=,@\"'[](){}";
    size_t i = 0;
    while (i < text.size()) {
        i = text.find_first_not_of(separators, i);
        if (i == std::string::npos)
            break;
        const size_t end = std::min(text.find_first_of(separators, i), text.size());
        if (isPathWord(std::string_view(text).substr(i, end - i)))
            return true;
        i = end;
    }
    return false;
}

struct CRSTransformer::Impl {
    PJ_CONTEXT* context = nullptr;
    PJ* sourcePJ = nullptr;
    PJ* targetPJ = nullptr;
    // The ENU pipelines (geographic 3D to the frame) of a topocentric side.
    PJ* sourceFrame = nullptr;
    PJ* targetFrame = nullptr;
    bool sourceSwapped = false;
    bool targetSwapped = false;
    bool applySourceOrigin = false;
    bool applyTargetOrigin = false;
    PJ* geodeticToGeocentric = nullptr;
    PJ* operation = nullptr;
    PJ* visualOperation = nullptr;
    bool sharedContext = true;
    bool valid = false;
    const CRS* source = nullptr;
    const CRS* target = nullptr;
    Vec3 sourceOrigin;
    Vec3 targetOrigin;

    ~Impl() {
        release(sourcePJ);
        release(targetPJ);
        release(sourceFrame);
        release(targetFrame);
        release(operation);
        release(visualOperation);
        release(geodeticToGeocentric);
        if (context && !sharedContext)
            proj_context_destroy(context);
    }

    // The CRS object of one side, and for a topocentric side also its frame pipeline; null on failure.
    PJ* makeSide(const CRS& crs, const Vec3& origin, PJ*& frame) {
        Vec3 o = origin;
        if (crs.kind == 1) {
            if (!geodeticToGeocentric) {
                geodeticToGeocentric = proj_create_crs_to_crs(context, "EPSG:4979", "EPSG:4978", nullptr);
            }
            if (geodeticToGeocentric) {
                // Not normalized: latitude, longitude, height in.
                PJ_COORD c = proj_trans(geodeticToGeocentric, PJ_FWD, proj_coord(o.y, o.x, o.z, 0.0));
                o = {c.v[0], c.v[1], c.v[2]};
            }
        }
        const double values[6] = {o.x, o.y, o.z, o.x, o.y, o.z};
        const std::string text = formatDefinition(crs.definition, values, 6);
        if (definitionNamesFile(text)) {
            Logger::warn("CRSTransformer::initialize() -> definition names a file : {}", text);
            return nullptr;
        }
        if (crs.kind != 1) {
            PJ* pj = proj_create(context, text.c_str());
            if (!pj)
                Logger::warn("CRSTransformer::initialize() -> proj_create() failed : {}", text);
            return pj;
        }
        frame = proj_create(context, text.c_str());
        if (!frame || proj_is_crs(frame)) {
            Logger::warn("CRSTransformer::initialize() -> not a topocentric pipeline : {}", text);
            release(frame);
            return nullptr;
        }
        return proj_create(context, "EPSG:4979");
    }
};

CRSTransformer::CRSTransformer(Key) : mImpl(std::make_unique<Impl>()), mWays(std::make_unique<Ways>()) {}

CRSTransformer::~CRSTransformer() = default;

std::unique_ptr<CRSTransformer> CRSTransformer::make2D(const CRS* source, const CRS* target, bool sharedContext,
                                                       double sourceX, double sourceY, double targetX, double targetY) {
    return make3D(source, target, sharedContext, sourceX, sourceY, 0.0, targetX, targetY, 0.0);
}

std::unique_ptr<CRSTransformer> CRSTransformer::make3D(const CRS* source, const CRS* target, bool sharedContext,
                                                       double sourceX, double sourceY, double sourceZ, double targetX,
                                                       double targetY, double targetZ) {
    auto t = std::make_unique<CRSTransformer>(Key());
    Impl& d = *t->mImpl;
    d.source = source;
    d.target = target;
    d.sharedContext = sharedContext;
    d.sourceOrigin = {sourceX, sourceY, sourceZ};
    d.targetOrigin = {targetX, targetY, targetZ};
    t->initialize();
    return t;
}

bool CRSTransformer::initialize() {
    Impl& d = *mImpl;
    if (d.valid)
        return true;
    if (!d.source || !d.target) {
        Logger::warn("CRSTransformer::initialize() -> missing CRS : {}", d.source ? "target" : "source");
        return false;
    }
    // A second attempt starts over.
    release(d.sourcePJ);
    release(d.targetPJ);
    release(d.sourceFrame);
    release(d.targetFrame);
    release(d.operation);
    release(d.visualOperation);
    if (!d.context)
        d.context = d.sharedContext ? ProjDatabase::sharedContext() : ProjDatabase::createContext();
    if (!d.context) {
        Logger::warn("CRSTransformer::initialize() -> no PROJ context : {}", d.source->key);
        return false;
    }
    d.sourcePJ = d.makeSide(*d.source, d.sourceOrigin, d.sourceFrame);
    d.targetPJ = d.makeSide(*d.target, d.targetOrigin, d.targetFrame);
    if (!d.sourcePJ || !d.targetPJ)
        return false;

    d.operation = proj_create_crs_to_crs_from_pj(d.context, d.sourcePJ, d.targetPJ, nullptr, nullptr);
    if (d.operation)
        d.visualOperation = proj_normalize_for_visualization(d.context, d.operation);

    // The ENU frame is east-north-up whatever its geographic carrier says.
    d.sourceSwapped = d.source->kind != 1 && proj_crs_is_swapped(d.context, d.sourcePJ);
    d.targetSwapped = d.target->kind != 1 && proj_crs_is_swapped(d.context, d.targetPJ);
    d.applySourceOrigin = d.source->kind == 0;
    d.applyTargetOrigin = d.target->kind == 0;
    d.valid = d.visualOperation != nullptr;
    if (d.valid)
        layOutWays();
    if (!d.valid) {
        Logger::warn("CRSTransformer::initialize() -> no operation : {} -> {}", d.source->key, d.target->key);
    }
    return d.valid;
}

bool CRSTransformer::valid() const {
    return mImpl->valid;
}

const CRS* CRSTransformer::source() const {
    return mImpl->source;
}

const CRS* CRSTransformer::target() const {
    return mImpl->target;
}

PJ* CRSTransformer::operation() const {
    return mImpl->valid ? mImpl->visualOperation : nullptr;
}

namespace {

// Everything one direction of a transformer reads per point, laid out once at initialization so that the call
// picks nothing by direction and follows no pointer into the CRS records.
struct Way {
    PJ* operation = nullptr;
    PJ_DIRECTION direction = PJ_FWD;
    PJ* readFrame = nullptr;
    PJ* writeFrame = nullptr;
    Vec3 readOrigin;
    Vec3 writeOrigin;
    int readEastNorthFlag = 0;
    int writeEastNorthFlag = 0;
    bool applyRead = false;
    bool applyWrite = false;
    bool readSwapped = false;
    bool writeSwapped = false;
    // The side read is geographic: positions outside its domain do not convert.
    bool readGeographic = false;
};

// The point with no epoch, written in two 16-byte halves as PROJ reads the argument: a coordinate written a double
// at a time and then copied whole into the call's argument stalls each call on the store-to-load forwarding
// (proj_coord, a call of its own, returns it that way too).
[[gnu::always_inline]] inline PJ_COORD coordinate(double x, double y, double z) {
    using Pair = double __attribute__((vector_size(16)));
    const Pair xy = {x, y};
    const Pair zt = {z, HUGE_VAL};
    PJ_COORD c;
    std::memcpy(&c.v[0], &xy, sizeof xy);
    std::memcpy(&c.v[2], &zt, sizeof zt);
    return c;
}

// The frames' steps around the operation. The last call's result is the caller's own: read a double at a time
// where PROJ wrote it, not first copied whole, which stalls as above.
[[gnu::always_inline]] inline PJ_COORD exchange(const Way& w, PJ_COORD c) {
    if (w.readFrame)
        c = proj_trans(w.readFrame, PJ_INV, c);
    if (!w.writeFrame)
        return proj_trans(w.operation, w.direction, c);
    return proj_trans(w.writeFrame, PJ_FWD, proj_trans(w.operation, w.direction, c));
}

[[gnu::always_inline]] inline bool transformPoint(const Way& w, bool threeD, double* out, int flags, double x,
                                                  double y, double z) {
    // The origin goes on first, in the caller's axis order; then the exchange.
    if (!threeD)
        z = w.applyRead ? w.readOrigin.z : 0.0;
    if (w.applyRead) {
        x += w.readOrigin.x;
        y += w.readOrigin.y;
        if (threeD)
            z += w.readOrigin.z;
    }
    if (!(flags & w.readEastNorthFlag) && w.readSwapped)
        std::swap(x, y);
    // PROJ wraps a longitude far out of range (1e308 comes out as -180) on some paths instead of refusing it.
    if (w.readGeographic && !(std::abs(x) <= 180.0 && std::abs(y) <= 90.0))
        return false;

    const PJ_COORD c = exchange(w, coordinate(x, y, z));
    if (!std::isfinite(c.v[0]) || !std::isfinite(c.v[1]))
        return false;

    // On the side written the origin comes off in east-north order, before the exchange.
    double rx = c.v[0], ry = c.v[1], rz = c.v[2];
    if (w.applyWrite) {
        rx -= w.writeOrigin.x;
        ry -= w.writeOrigin.y;
        if (threeD)
            rz -= w.writeOrigin.z;
    }
    if (!(flags & w.writeEastNorthFlag) && w.writeSwapped)
        std::swap(rx, ry);
    out[0] = rx;
    out[1] = ry;
    out[2] = rz;
    return true;
}

} // namespace

struct CRSTransformer::Ways {
    Way way[2]; // inverse, forward
};

void CRSTransformer::layOutWays() {
    const Impl& d = *mImpl;
    for (int forward = 0; forward < 2; ++forward) {
        Way& w = mWays->way[forward];
        w.operation = d.visualOperation;
        w.direction = forward ? PJ_FWD : PJ_INV;
        w.readFrame = forward ? d.sourceFrame : d.targetFrame;
        w.writeFrame = forward ? d.targetFrame : d.sourceFrame;
        w.readOrigin = forward ? d.sourceOrigin : d.targetOrigin;
        w.writeOrigin = forward ? d.targetOrigin : d.sourceOrigin;
        w.readEastNorthFlag = forward ? SourceEastNorth : TargetEastNorth;
        w.writeEastNorthFlag = forward ? TargetEastNorth : SourceEastNorth;
        w.applyRead = forward ? d.applySourceOrigin : d.applyTargetOrigin;
        w.applyWrite = forward ? d.applyTargetOrigin : d.applySourceOrigin;
        w.readSwapped = forward ? d.sourceSwapped : d.targetSwapped;
        w.writeSwapped = forward ? d.targetSwapped : d.sourceSwapped;
        const CRS* read = forward ? d.source : d.target;
        w.readGeographic = read->kind == 0 && !read->projected;
    }
}

bool CRSTransformer::forward2D(double& outX, double& outY, int flags, double x, double y) const {
    double r[3];
    if (!mImpl->valid || !transformPoint(mWays->way[1], false, r, flags, x, y, 0.0))
        return false;
    outX = r[0];
    outY = r[1];
    return true;
}

bool CRSTransformer::inverse2D(double& outX, double& outY, int flags, double x, double y) const {
    double r[3];
    if (!mImpl->valid || !transformPoint(mWays->way[0], false, r, flags, x, y, 0.0))
        return false;
    outX = r[0];
    outY = r[1];
    return true;
}

bool CRSTransformer::forward3D(double& outX, double& outY, double& outZ, int flags, double x, double y,
                               double z) const {
    double r[3];
    if (!mImpl->valid || !transformPoint(mWays->way[1], true, r, flags, x, y, z))
        return false;
    outX = r[0];
    outY = r[1];
    outZ = r[2];
    return true;
}

bool CRSTransformer::inverse3D(double& outX, double& outY, double& outZ, int flags, double x, double y,
                               double z) const {
    double r[3];
    if (!mImpl->valid || !transformPoint(mWays->way[0], true, r, flags, x, y, z))
        return false;
    outX = r[0];
    outY = r[1];
    outZ = r[2];
    return true;
}

} // namespace Tulm::Coord
