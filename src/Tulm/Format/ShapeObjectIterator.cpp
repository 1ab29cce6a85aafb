/*
 * Picks the reader for a shape file from its path alone and checks that a record's arrays can be
 * walked. A non-null source means only that the extension is known, not that the file opened.
 */
#include "Tulm/Format/ShapeObjectIterator.h"

#include "Tulm/Format/ShapeObjectIteratorHDF.h"
#include "Tulm/Format/ShapeObjectIteratorSHP.h"
#include "Tulm/Format/ShapeObjectIteratorSQLITE.h"

#include <algorithm>
#include <cctype>

namespace Tulm::Format {

namespace {

// A dot counts only after the last slash: "maps.v2/roads" has no extension, while "maps/roads.SHP"
// gives "shp".
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    // std::tolower is undefined for negative values other than EOF, so bytes above 127 must arrive
    // as unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

} // namespace

ShapeSourceKind shapeSourceFor(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension == "shp") {
        return ShapeSourceKind::SHP;
    }
    if (extension == "h5" || extension == "h5shp") {
        return ShapeSourceKind::HDF;
    }
    if (extension == "sqlite") {
        return ShapeSourceKind::SQLITE;
    }
    return ShapeSourceKind::None;
}

std::unique_ptr<ShapeObjectIterator> openShapeSource(const std::string& path) {
    switch (shapeSourceFor(path)) {
    case ShapeSourceKind::SHP:
        return std::make_unique<ShapeObjectIteratorSHP>(path);
    case ShapeSourceKind::HDF:
        return std::make_unique<ShapeObjectIteratorHDF>(path);
    case ShapeSourceKind::SQLITE:
        return std::make_unique<ShapeObjectIteratorSQLITE>(path);
    case ShapeSourceKind::None:
        break;
    }
    return nullptr;
}

bool isWellFormed(const SHPObject& object) {
    if (object.nVertices < 0) {
        return false;
    }
    if (object.nVertices > 0 && (!object.padfX || !object.padfY || !object.padfZ)) {
        return false;
    }
    if (object.nParts < 0 || (object.nParts > 0 && !object.panPartStart)) {
        return false;
    }
    // Starting from 0 also rejects a negative first start. With 10 vertices, {0, 4, 10} passes,
    // its last part being empty, while {0, 6, 4} and {0, 11} fail.
    int previous = 0;
    for (int i = 0; i < object.nParts; ++i) {
        const int start = object.panPartStart[i];
        if (start < previous || start > object.nVertices) {
            return false;
        }
        previous = start;
    }
    return true;
}

} // namespace Tulm::Format
