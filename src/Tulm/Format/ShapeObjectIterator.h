#pragma once

#include <shapefil.h>

#include <memory>
#include <string>

namespace Tulm::Format {

// One reading interface over the three kinds of shape file a vector map may be: it hands out objects in shapelib's
// SHPObject record form whatever the file type, part (layer) by part. An object stays valid until it is released
// or the next object is read. A source that failed to open reports no parts or no objects; it never throws.
// Main thread only (the HDF5 library must not be entered from two threads).
class ShapeObjectIterator {
public:
    virtual ~ShapeObjectIterator() = default;

    // Makes the part's objects, type and bounds the current ones (HDF5 layers; the others have one part).
    virtual void selectPart(int part) {}
    virtual int partCount() const = 0;
    // Shapelib's code: 1 point, 3 arc, 5 polygon, 11/13/15 their Z forms; other codes are not drawn.
    virtual int shapeType() const = 0;
    virtual int objectCount() const = 0;
    // Minimum and maximum (x, y, z) of the current part.
    virtual const double* boundsMin() const = 0;
    virtual const double* boundsMax() const = 0;
    // The object, or null when it cannot be read (a malformed record is skipped, never over-read).
    virtual SHPObject* readObject(int index) = 0;
    virtual void releaseObject(SHPObject* object) {}
    virtual void finishPart() {}
};

// Which source reads a path: by its last extension, compared without case.
enum class ShapeSourceKind { None, SHP, HDF, SQLITE };

// "shp" -> SHP; "h5" and "h5shp" -> HDF; "sqlite" -> SQLITE; anything else None.
ShapeSourceKind shapeSourceFor(const std::string& path);
// The source for the path, or null when no source reads its extension.
std::unique_ptr<ShapeObjectIterator> openShapeSource(const std::string& path);

// Whether an object's arrays can be walked safely: a vertex count of 0 or more with its X, Y and Z arrays
// present, and part starts (when there are parts) non-decreasing within the vertices.
bool isWellFormed(const SHPObject& object);

} // namespace Tulm::Format
