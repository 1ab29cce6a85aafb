/*
 * Turns rows of an SQLite table of WKB geometries into shape objects with coordinate arrays and
 * part starts. The constructor counts the rows, takes the shape type from row 0 and, if it is
 * drawable, walks the table once to collect the bounds. stepTo() is the common way to a row: it
 * moves the statement and leaves the decoded geometry in `geometry`, which foldBounds() and
 * readObject() walk with forEachSequence(). A returned object points into the iterator's own
 * vectors, so it holds only until another row is read.
 */
#include "Tulm/Format/ShapeObjectIteratorSQLITE.h"

#include "Tulm/Core/Logger.h"

#include <geos_c.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace Tulm::Format {

namespace {

void onGeosMessage(const char* message, void*) {
    Tulm::Logger::debug("ShapeObjectIteratorSQLITE -> GEOS : {}", message ? message : "");
}

// Calls `f` with each coordinate sequence of the geometry in order: a point's or line's own, a polygon's
// exterior then interior rings, and those of every member of a collection.
void forEachSequence(GEOSContextHandle_t geos, const GEOSGeometry* g,
                     const std::function<void(const GEOSCoordSequence*)>& f, int depth = 0) {
    // Nesting below 32 levels is skipped without a report, which bounds the recursion.
    if (!g || depth > 32) {
        return;
    }
    switch (GEOSGeomTypeId_r(geos, g)) {
    case GEOS_POINT:
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        if (const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(geos, g)) {
            f(s);
        }
        break;
    case GEOS_POLYGON: {
        if (const GEOSGeometry* outer = GEOSGetExteriorRing_r(geos, g)) {
            forEachSequence(geos, outer, f, depth + 1);
        }
        const int holes = GEOSGetNumInteriorRings_r(geos, g);
        for (int i = 0; i < holes; ++i) {
            forEachSequence(geos, GEOSGetInteriorRingN_r(geos, g, i), f, depth + 1);
        }
        break;
    }
    default: {
        const int count = GEOSGetNumGeometries_r(geos, g);
        for (int i = 0; i < count; ++i) {
            const GEOSGeometry* member = GEOSGetGeometryN_r(geos, g, i);
            // GEOS gives a simple geometry back as its own member 0; following it would recurse on
            // the same geometry.
            if (member != g) {
                forEachSequence(geos, member, f, depth + 1);
            }
        }
        break;
    }
    }
}

// Types without a case, multi-geometries among them, give 0, which isDrawable() rejects.
int shapeTypeOf(GEOSContextHandle_t geos, const GEOSGeometry* g) {
    const bool flat = GEOSGeom_getCoordinateDimension_r(geos, g) == 2;
    switch (GEOSGeomTypeId_r(geos, g)) {
    case GEOS_POINT:
        return flat ? SHPT_POINT : SHPT_POINTZ;
    case GEOS_LINESTRING:
        return flat ? SHPT_ARC : SHPT_ARCZ;
    case GEOS_POLYGON:
        return flat ? SHPT_POLYGON : SHPT_POLYGONZ;
    default:
        return 0;
    }
}

bool isDrawable(int type) {
    return type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_ARC || type == SHPT_ARCZ || type == SHPT_POLYGON ||
           type == SHPT_POLYGONZ;
}

// 2D WKB has no z: GEOS reports an undefined value, which would poison the bounds and the vertices.
void coordinateAt(GEOSContextHandle_t geos, const GEOSCoordSequence* s, unsigned int i, bool flat, double& cx,
                  double& cy, double& cz) {
    cx = cy = cz = 0.0;
    GEOSCoordSeq_getXYZ_r(geos, s, i, &cx, &cy, &cz);
    if (flat || std::isnan(cz)) {
        cz = 0.0;
    }
}

} // namespace

ShapeObjectIteratorSQLITE::ShapeObjectIteratorSQLITE(const std::string& path) {
    for (int i = 0; i < 3; ++i) {
        // The limits start inverted so that the first coordinate replaces both. The lowest double
        // is -max(); min() would be the smallest positive one.
        min[i] = std::numeric_limits<double>::max();
        max[i] = -std::numeric_limits<double>::max();
    }
    // SQLite can set the handle even when opening fails; it then supplies the message, and the
    // destructor closes it.
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK || !database) {
        Tulm::Logger::warn("ShapeObjectIteratorSQLITE -> Couldn't open database : {}",
                           database ? sqlite3_errmsg(database) : path.c_str());
        error = true;
        return;
    }
    // A file from outside may carry views and triggers: they get no functions with side effects.
    sqlite3_db_config(database, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(database, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

    const std::string table = std::filesystem::path(path).stem().string();
    // %w doubles any quote inside the name, so a"b becomes "a""b" and remains one identifier.
    char* countSql = sqlite3_mprintf("SELECT count(*) FROM \"%w\"", table.c_str());
    sqlite3_stmt* count = nullptr;
    if (!countSql || sqlite3_prepare_v2(database, countSql, -1, &count, nullptr) != SQLITE_OK ||
        sqlite3_step(count) != SQLITE_ROW) {
        Tulm::Logger::warn("ShapeObjectIteratorSQLITE -> {} : {}", sqlite3_errmsg(database), path);
        error = true;
    } else {
        const sqlite3_int64 n = sqlite3_column_int64(count, 0);
        // Row indices are int, so a larger count is cut to the int maximum.
        rows = int(std::clamp<sqlite3_int64>(n, 0, std::numeric_limits<int>::max()));
    }
    // Done before the error return so that both outcomes release them; both calls accept null.
    sqlite3_finalize(count);
    sqlite3_free(countSql);
    if (error) {
        return;
    }

    char* selectSql = sqlite3_mprintf("SELECT GEOMETRY FROM \"%w\"", table.c_str());
    if (!selectSql || sqlite3_prepare_v2(database, selectSql, -1, &statement, nullptr) != SQLITE_OK) {
        Tulm::Logger::warn("ShapeObjectIteratorSQLITE -> Couldn't open database : {}", sqlite3_errmsg(database));
        sqlite3_free(selectSql);
        error = true;
        return;
    }
    sqlite3_free(selectSql);

    geos = GEOS_init_r();
    GEOSContext_setErrorMessageHandler_r(geos, onGeosMessage, nullptr);
    GEOSContext_setNoticeMessageHandler_r(geos, onGeosMessage, nullptr);
    reader = GEOSWKBReader_create_r(geos);

    // Only row 0 decides the type. If it has no geometry, the type stays 0 and there is no part.
    if (rows > 0 && stepTo(0) && geometry) {
        type = shapeTypeOf(geos, geometry);
    }
    if (!isDrawable(type)) {
        return;
    }
    // Rows of other geometry types count towards the bounds too; rows without geometry add
    // nothing.
    for (int r = 0; r < rows; ++r) {
        if (!stepTo(r)) {
            break;
        }
        foldBounds(geometry);
    }
}

ShapeObjectIteratorSQLITE::~ShapeObjectIteratorSQLITE() {
    // The handle is closed whatever happened, so that no file handle leaks.
    sqlite3_finalize(statement);
    sqlite3_close(database);
    if (geos) {
        if (geometry) {
            GEOSGeom_destroy_r(geos, geometry);
        }
        if (reader) {
            GEOSWKBReader_destroy_r(geos, reader);
        }
        GEOS_finish_r(geos);
    }
}

int ShapeObjectIteratorSQLITE::partCount() const {
    return !error && isDrawable(type) ? 1 : 0;
}

// The statement only moves forward, so going back restarts it: from row 5 to row 2 takes a reset
// and three steps. Reading in ascending order avoids this.
bool ShapeObjectIteratorSQLITE::stepTo(int row) {
    if (!statement) {
        return false;
    }
    if (row < currentRow) {
        sqlite3_reset(statement);
        currentRow = -1;
    }
    if (row == currentRow) {
        return true;
    }
    while (currentRow < row) {
        if (sqlite3_step(statement) != SQLITE_ROW) {
            // The position is forgotten but `geometry` still holds the earlier row's, so callers
            // must check the result before using it.
            sqlite3_reset(statement);
            currentRow = -1;
            return false;
        }
        ++currentRow;
    }
    // The old geometry is dropped before the new value is looked at, so `geometry` is null
    // whenever this row yields none.
    if (geometry) {
        GEOSGeom_destroy_r(geos, geometry);
        geometry = nullptr;
    }
    // A NULL or empty value is no geometry: the row reads as nothing instead of repeating the previous one.
    const void* bytes = sqlite3_column_blob(statement, 0);
    const int size = sqlite3_column_bytes(statement, 0);
    if (bytes && size > 0) {
        geometry = GEOSWKBReader_read_r(geos, reader, static_cast<const unsigned char*>(bytes), size_t(size));
    }
    return true;
}

void ShapeObjectIteratorSQLITE::foldBounds(const GEOSGeometry* g) {
    if (!g) {
        return;
    }
    const bool flat = GEOSGeom_getCoordinateDimension_r(geos, g) == 2;
    forEachSequence(geos, g, [&](const GEOSCoordSequence* s) {
        unsigned int size = 0;
        GEOSCoordSeq_getSize_r(geos, s, &size);
        for (unsigned int i = 0; i < size; ++i) {
            double c[3];
            coordinateAt(geos, s, i, flat, c[0], c[1], c[2]);
            for (int k = 0; k < 3; ++k) {
                if (c[k] < min[k]) {
                    min[k] = c[k];
                }
                if (c[k] > max[k]) {
                    max[k] = c[k];
                }
            }
        }
    });
}

SHPObject* ShapeObjectIteratorSQLITE::readObject(int index) {
    if (error || index < 0 || index >= rows) {
        return nullptr;
    }
    // The last decoded row is answered from the vectors, without touching the statement.
    if (index == cachedRow) {
        cachedInUse = true;
        return &object;
    }
    // Cleared before the vectors are overwritten, so a failure below cannot leave a row marked as
    // cached.
    cachedRow = -1;
    if (!stepTo(index) || !geometry) {
        return nullptr;
    }
    x.clear();
    y.clear();
    z.clear();
    partStarts.clear();
    partTypes.clear();
    if (isDrawable(type)) {
        const bool flat = GEOSGeom_getCoordinateDimension_r(geos, geometry) == 2;
        forEachSequence(geos, geometry, [&](const GEOSCoordSequence* s) {
            unsigned int size = 0;
            GEOSCoordSeq_getSize_r(geos, s, &size);
            // The start is noted before the vertices are added: a ring of 5 points and a hole of 4
            // give starts 0 and 5, with 9 vertices in all.
            partStarts.push_back(int(x.size()));
            partTypes.push_back(SHPP_RING);
            for (unsigned int i = 0; i < size; ++i) {
                double cx, cy, cz;
                coordinateAt(geos, s, i, flat, cx, cy, cz);
                x.push_back(cx);
                y.push_back(cy);
                z.push_back(cz);
            }
        });
    }
    m.assign(x.size(), 0.0);
    object = SHPObject{};
    object.nSHPType = type;
    object.nShapeId = index;
    object.nVertices = int(x.size());
    // The pointers are taken only now because the vectors may move while they grow.
    object.padfX = x.data();
    object.padfY = y.data();
    object.padfZ = z.data();
    object.padfM = m.data();
    object.nParts = int(partStarts.size());
    object.panPartStart = partStarts.data();
    object.panPartType = partTypes.data();
    cachedRow = index;
    cachedInUse = true;
    return &object;
}

// Nothing is freed, since the record and its arrays are members; the row stays cached for a
// repeated read.
void ShapeObjectIteratorSQLITE::releaseObject(SHPObject* released) {
    if (!error && released == &object) {
        cachedInUse = false;
    }
}

} // namespace Tulm::Format
