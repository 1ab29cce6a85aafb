#pragma once

#include <cstdint>
#include <string>

// What the point-cloud readers of HDF5 files share: identifiers closed when they go out of scope, the library
// opened once with its version checked, quiet calls, and the checks every read makes before it trusts a file's
// types and extents. The library is built without thread safety: main thread only.
namespace Tulm::Impl {

// An HDF5 identifier (hid_t) without the library's header.
using H5Id = int64_t;

// Closes an identifier with the close function of its kind when it goes; negative identifiers are never closed.
class H5Handle {
public:
    enum Kind : uint8_t { FILE, GROUP, DATASET, DATASPACE, DATATYPE, ATTRIBUTE };

    H5Handle() = default;
    H5Handle(H5Id id, Kind kind) : id(id), kind(kind) {}
    ~H5Handle() { reset(); }
    H5Handle(H5Handle&& other) noexcept : id(other.id), kind(other.kind) { other.id = -1; }
    H5Handle& operator=(H5Handle&& other) noexcept;
    H5Handle(const H5Handle&) = delete;
    H5Handle& operator=(const H5Handle&) = delete;

    H5Id get() const { return id; }
    bool valid() const { return id >= 0; }
    void reset();
    // Hands the identifier over without closing it.
    H5Id release() {
        const H5Id out = id;
        id = -1;
        return out;
    }

private:
    H5Id id = -1;
    Kind kind = FILE;
};

// While it lives the library prints no error stack (a file that is not HDF5, or a missing name, is an answer here,
// not an error); the previous setting comes back afterwards. It also opens the library, checking that the one
// loaded is the one the program was built against.
class H5Quiet {
public:
    H5Quiet();
    ~H5Quiet();
    H5Quiet(const H5Quiet&) = delete;
    H5Quiet& operator=(const H5Quiet&) = delete;

    // H5E_auto2_t.
    using ErrorFunction = int (*)(H5Id, void*);

private:
    ErrorFunction function = nullptr;
    void* data = nullptr;
};

// The file opened read-only, or an invalid handle; a path that is no HDF5 file is not opened at all.
H5Handle h5OpenFile(const std::string& path);
// Whether `location` has a link of that name (an absent or unreadable one gives false).
bool h5HasLink(H5Id location, const char* name);
// Whether a datatype holds plain bytes of a fixed size: no variable-length part and no reference anywhere in it,
// so that a read with it as the memory type writes exactly its size per element and allocates nothing.
bool h5FixedType(H5Id type);
// The element count of a one-dimensional dataset, or -1 for any other shape.
int64_t h5Length(H5Id dataset);

} // namespace Tulm::Impl
