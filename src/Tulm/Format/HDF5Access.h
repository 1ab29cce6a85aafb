#pragma once

#include <cstdint>

namespace Tulm::Format {

// Small helpers for the readers of HDF5 files (shape sets, street-view captures), kept free of HDF5's headers:
// HDF5 identifiers are 64-bit integers and its close functions take one and answer a status.

// Closes an identifier with its own close function when the scope ends.
class HDF5Handle {
public:
    using Close = int (*)(int64_t);
    HDF5Handle(int64_t id, Close close) : id(id), close(close) {}
    ~HDF5Handle() {
        if (id >= 0) {
            close(id);
        }
    }
    HDF5Handle(const HDF5Handle&) = delete;
    HDF5Handle& operator=(const HDF5Handle&) = delete;
    operator int64_t() const { return id; }
    bool valid() const { return id >= 0; }

private:
    int64_t id;
    Close close;
};

// Keeps HDF5 from printing its error stack while it lives: the readers check every result and say what failed
// in their own words. The previous printing comes back at the end of the scope.
class HDF5Quiet {
public:
    HDF5Quiet();
    ~HDF5Quiet();
    HDF5Quiet(const HDF5Quiet&) = delete;
    HDF5Quiet& operator=(const HDF5Quiet&) = delete;

private:
    int (*previous)(int64_t, void*) = nullptr;
    void* previousData = nullptr;
};

// Reads the first `count` elements of a dataset, in storage order (a run along its last axis), converted to
// `memoryType`; false when it has fewer or the read fails.
bool HDF5ReadLeading(int64_t dataset, int64_t memoryType, int64_t transfer, uint64_t count, void* buffer);

} // namespace Tulm::Format
