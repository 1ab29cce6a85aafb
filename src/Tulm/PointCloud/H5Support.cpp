/*
 * Wraps HDF5's C interface so that identifiers are closed by their owner and failures come back as
 * plain values. A handle pairs an identifier with the kind that selects its close function, and a
 * quiet scope switches the library's automatic error output off until it ends. The helpers below
 * turn failed calls into an empty handle, false or -1.
 */
#include "Tulm/PointCloud/detail/H5Support.h"

#include <hdf5.h>

#include <type_traits>

namespace Tulm::Impl {

static_assert(std::is_same_v<hid_t, H5Id>, "identifiers are 64-bit");
static_assert(std::is_same_v<H5E_auto2_t, H5Quiet::ErrorFunction>, "the error hook keeps its type");

H5Handle& H5Handle::operator=(H5Handle&& other) noexcept {
    if (this != &other) {
        // Closes the identifier held so far before taking the other; the source is then set to -1
        // so that only one handle closes it.
        reset();
        id = other.id;
        kind = other.kind;
        other.id = -1;
    }
    return *this;
}

void H5Handle::reset() {
    // HDF5 reports failure as a negative identifier, so the result of a failed call can be wrapped
    // and dropped without a close.
    if (id < 0) {
        return;
    }
    switch (kind) {
    case FILE:
        H5Fclose(id);
        break;
    case GROUP:
        H5Gclose(id);
        break;
    case DATASET:
        H5Dclose(id);
        break;
    case DATASPACE:
        H5Sclose(id);
        break;
    case DATATYPE:
        H5Tclose(id);
        break;
    case ATTRIBUTE:
        H5Aclose(id);
        break;
    }
    id = -1;
}

H5Quiet::H5Quiet() {
    // Aborts when the library loaded differs from the headers the program was built with.
    H5check();
    H5open();
    // The previous handler is saved before it is replaced, so nested scopes work if they end in
    // reverse order: the inner one restores silence, the outer one the original handler.
    H5Eget_auto2(H5E_DEFAULT, &function, &data);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

H5Quiet::~H5Quiet() {
    H5Eset_auto2(H5E_DEFAULT, function, data);
}

H5Handle h5OpenFile(const std::string& path) {
    // The signature test first: H5Fopen on any other file leaves the library's error state to clear.
    if (path.empty() || H5Fis_hdf5(path.c_str()) <= 0) {
        return {};
    }
    return {H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Handle::FILE};
}

bool h5HasLink(H5Id location, const char* name) {
    // H5Lexists returns a negative value on failure, for instance when group "a" of "a/b" is
    // missing, so only a positive result counts.
    return location >= 0 && name && *name && H5Lexists(location, name, H5P_DEFAULT) > 0;
}

// Recurses through arrays and compounds, so one variable-length string deep inside a record makes
// the whole type fail.
bool h5FixedType(H5Id type) {
    if (type < 0 || H5Tget_size(type) == 0) {
        return false;
    }
    switch (H5Tget_class(type)) {
    case H5T_INTEGER:
    case H5T_FLOAT:
    case H5T_BITFIELD:
    case H5T_OPAQUE:
    case H5T_ENUM:
        return true;
    case H5T_STRING:
        return H5Tis_variable_str(type) == 0;
    case H5T_ARRAY: {
        // H5Tget_super and H5Tget_member_type return new identifiers that the caller must close,
        // which the handles do on every return path.
        H5Handle super(H5Tget_super(type), H5Handle::DATATYPE);
        return super.valid() && h5FixedType(super.get());
    }
    case H5T_COMPOUND: {
        const int members = H5Tget_nmembers(type);
        if (members < 0) {
            return false;
        }
        for (int i = 0; i < members; ++i) {
            H5Handle member(H5Tget_member_type(type, unsigned(i)), H5Handle::DATATYPE);
            if (!member.valid() || !h5FixedType(member.get())) {
                return false;
            }
        }
        return true;
    }
    default:
        // Variable-length sequences, references and times.
        return false;
    }
}

int64_t h5Length(H5Id dataset) {
    H5Handle space(H5Dget_space(dataset), H5Handle::DATASPACE);
    // The rank must be checked first: the next call writes one length per dimension, and `length`
    // has room for one. Scalars, with rank 0, also give -1.
    if (!space.valid() || H5Sget_simple_extent_ndims(space.get()) != 1) {
        return -1;
    }
    hsize_t length = 0;
    if (H5Sget_simple_extent_dims(space.get(), &length, nullptr) != 1 || length > hsize_t(INT64_MAX)) {
        return -1;
    }
    return int64_t(length);
}

} // namespace Tulm::Impl
