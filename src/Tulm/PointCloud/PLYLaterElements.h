#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::PointCloudFileFormat::Impl {

class PointCloudFileInput;

// An element a PLY header declares after its vertex element (PCL writes a camera element, meshes a face element),
// with the layout of its binary records, so that a reader can tell where the vertex records end and never takes
// another element's records for points.
struct PLYElement {
    struct Property {
        // Bytes of a scalar; of a list, bytes of its count.
        uint16_t size = 0;
        // Bytes of each item of a list; 0 for a scalar.
        uint16_t itemSize = 0;
        bool list = false;
        // A list whose count is of a signed type (a negative count makes no record).
        bool signedCount = false;
        // A list of vertex indices ("vertex_indices" or "vertex_index" of an integer type), and whether its items
        // are of a signed type.
        bool indices = false;
        bool signedItems = false;
    };

    std::string name;
    uint64_t count = 0;
    std::vector<Property> properties;
    // A property line whose types are not PLY's: the records' size cannot be told, and the declared vertex count
    // is taken as it is.
    bool unknown = false;

    bool hasLists() const;
    // Bytes of one record, for an element without lists.
    uint64_t recordBytes() const;
    // Takes a property line ("property <type> <name>" or "property list <count type> <item type> <name>").
    void addProperty(const std::vector<std::string>& words);
};

// Where the vertex records of a binary PLY file end, told by the elements after them.
struct VertexRecords {
    enum Status {
        // The declared vertices are there (or nothing after them holds records): the count stands.
        DECLARED,
        // Fewer whole vertices than declared lie before the other elements' records: `count` of them (maybe 0).
        FEWER,
        // The declared vertices are not there, and the records after them do not tell where the vertices end.
        UNTOLD,
    };
    Status status = DECLARED;
    uint64_t count = 0;
};

// The vertex records of a binary file (`stride` bytes each, `declared` of them from `dataBegin`) given the
// elements that follow them: the bytes of elements without lists are counted from the end of the file; an element
// with lists (one at most) is read record by record, from where the declared vertices end and, when its records do
// not end with the file there, from every earlier vertex boundary, so that the last whole vertex before them is
// found (there, its records must be as many as declared, none an empty list, and their vertex indices must lie
// below the vertices found). Without `readRecords` no data byte is read, and the count is the most vertices that
// the file's size leaves room for before the other elements' smallest records.
VertexRecords findVertexRecords(PointCloudFileInput& file, uint64_t dataBegin, uint64_t stride, uint64_t declared,
                                bool bigEndian, const std::vector<PLYElement>& later, bool readRecords);

} // namespace Tulm::PointCloudFileFormat::Impl
