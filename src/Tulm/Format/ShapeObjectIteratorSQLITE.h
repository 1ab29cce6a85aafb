#pragma once

#include "Tulm/Format/ShapeObjectIterator.h"

#include <vector>

struct sqlite3;
struct sqlite3_stmt;
typedef struct GEOSContextHandle_HS* GEOSContextHandle_t;
typedef struct GEOSGeom_t GEOSGeometry;
typedef struct GEOSWKBReader_t GEOSWKBReader;

namespace Tulm::Format {

// An SQLite table of WKB geometries: the table named after the file's stem, its column GEOMETRY. The file is opened
// read-only and the table name is quoted as an identifier, so a vector-map asset can neither change files nor
// inject SQL. The shape type follows the first row's geometry; rows are read in table order, each decoded with
// GEOS, and every ring or sub-geometry of a row becomes one part of its object.
class ShapeObjectIteratorSQLITE : public ShapeObjectIterator {
public:
    explicit ShapeObjectIteratorSQLITE(const std::string& path);
    ~ShapeObjectIteratorSQLITE() override;

    // One part, or none when the table could not be read or its first row has no drawable geometry.
    int partCount() const override;
    int shapeType() const override { return type; }
    int objectCount() const override { return error ? 0 : rows; }
    const double* boundsMin() const override { return min; }
    const double* boundsMax() const override { return max; }
    // Null for a row whose GEOMETRY is NULL, empty or not WKB.
    SHPObject* readObject(int index) override;
    void releaseObject(SHPObject* object) override;

    bool hasError() const { return error; }

private:
    // Moves the statement to the row and decodes its geometry; false when the table has no such row.
    bool stepTo(int row);
    void foldBounds(const GEOSGeometry* geometry);

    sqlite3* database = nullptr;
    sqlite3_stmt* statement = nullptr;
    GEOSContextHandle_t geos = nullptr;
    GEOSWKBReader* reader = nullptr;
    GEOSGeometry* geometry = nullptr; // the current row's, owned
    bool error = false;
    int rows = 0;
    int currentRow = -1;
    int type = 0;
    double min[3];
    double max[3];

    SHPObject object{};
    int cachedRow = -1;
    bool cachedInUse = false;
    std::vector<double> x, y, z, m;
    std::vector<int> partStarts, partTypes;
};

} // namespace Tulm::Format
