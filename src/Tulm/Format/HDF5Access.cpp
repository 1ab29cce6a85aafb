/*
 * Mutes HDF5's default error printing for a scope and reads a dataset's first elements through a
 * one-row selection. The dataspaces sit in HDF5Handle objects, so each early return closes them.
 */
#include "Tulm/Format/HDF5Access.h"

#include <hdf5.h>

namespace Tulm::Format {

static_assert(sizeof(hid_t) == sizeof(int64_t), "HDF5 identifiers are held as 64-bit integers");

HDF5Quiet::HDF5Quiet() {
    H5E_auto2_t function = nullptr;
    if (H5Eget_auto2(H5E_DEFAULT, &function, &previousData) >= 0) {
        previous = function;
    }
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

HDF5Quiet::~HDF5Quiet() {
    H5Eset_auto2(H5E_DEFAULT, previous, previousData);
}

bool HDF5ReadLeading(int64_t dataset, int64_t memoryType, int64_t transfer, uint64_t count, void* buffer) {
    HDF5Handle space(H5Dget_space(dataset), H5Sclose);
    // HDF5 reports failure as a negative count; casting `count` to signed keeps that below it,
    // where an unsigned comparison would turn -1 into a huge size.
    if (!space.valid() || H5Sget_simple_extent_npoints(space) < hssize_t(count)) {
        return false;
    }
    const int rank = H5Sget_simple_extent_ndims(space);
    if (rank < 0 || rank > 32) {
        return false;
    }
    if (rank == 0) {
        return count == 1 && H5Dread(dataset, memoryType, H5S_ALL, H5S_ALL, transfer, buffer) >= 0;
    }
    hsize_t dims[32];
    H5Sget_simple_extent_dims(space, dims, nullptr);
    // The run may not wrap onto a second row: a 3 x 4 dataset holds 12 elements, yet a `count` of
    // 5 is refused.
    if (dims[rank - 1] < count) {
        return false;
    }
    hsize_t start[32] = {};
    hsize_t extent[32];
    for (int i = 0; i < rank; ++i) {
        extent[i] = 1;
    }
    extent[rank - 1] = count;
    const hsize_t n = count;
    HDF5Handle memory(H5Screate_simple(1, &n, nullptr), H5Sclose);
    if (!memory.valid() || H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0) {
        return false;
    }
    return H5Dread(dataset, memoryType, memory, space, transfer, buffer) >= 0;
}

} // namespace Tulm::Format
