/*
 * Turns glTF accessors into flat arrays of floats or 32-bit unsigned integers, checking ranges
 * before bytes are read. A read goes from accessor to view to buffer: type and count are checked,
 * the output is zero filled, dense elements are converted into it, and sparse entries are then
 * written over them. Values pass through double on the way, except in tightly packed layouts that
 * have a shorter path. Failures come back as false or null, and the accessor and view readers also
 * give a reason in `error`. The model is only read, never changed.
 */
#include "Tulm/Resource/detail/GltfAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <type_traits>

namespace Tulm::gltf {

namespace {

// Raw bytes of a view range, checked: null when [offset, offset + size) leaves the view or the view its buffer.
const unsigned char* viewBytes(const tinygltf::Model& model, int viewIndex, size_t offset, size_t size,
                               size_t& stride, std::string& error) {
    // The checks run from view index to buffer index to byte range, since each one makes the next
    // lookup valid.
    if (viewIndex < 0 || size_t(viewIndex) >= model.bufferViews.size()) {
        error = "buffer view out of range";
        return nullptr;
    }
    const tinygltf::BufferView& view = model.bufferViews[size_t(viewIndex)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
        error = "buffer out of range";
        return nullptr;
    }
    const tinygltf::Buffer& buffer = model.buffers[size_t(view.buffer)];
    // Comparing with the space left avoids a sum that could wrap: in a 100-byte buffer, a view at
    // offset 90 with length 20 fails because 20 exceeds the remaining 10.
    if (view.byteOffset > buffer.data.size() || view.byteLength > buffer.data.size() - view.byteOffset) {
        error = "buffer view exceeds its buffer";
        return nullptr;
    }
    if (offset > view.byteLength || size > view.byteLength - offset) {
        error = "accessor exceeds its buffer view";
        return nullptr;
    }
    stride = view.byteStride;
    return buffer.data.data() + view.byteOffset + offset;
}

// Double holds every 8-, 16- and 32-bit integer and every float exactly, so one return type serves
// all. The bytes may be unaligned for their type, hence memcpy. Normalising affects the 8- and
// 16-bit types only.
double component(const unsigned char* p, int type, bool normalize) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        int8_t v;
        std::memcpy(&v, p, 1);
        // The signed range is lopsided: -128 / 127 is about -1.008 and is clamped to -1, while 127
        // gives exactly 1.
        return normalize ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalize ? *p / 255.0 : *p;
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return normalize ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return normalize ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_INT: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0.0;
    }
}

// The first of `count` elements of `element` bytes in a view, checked: null when the elements, laid out by the
// view's stride, leave the view or the view its buffer.
const unsigned char* elementsAt(const tinygltf::Model& model, int viewIndex, size_t offset, size_t count,
                                size_t element, size_t& stride, std::string& error) {
    // componentSize answers 0 for an unknown type; let through, it could become the stride that is
    // divided by below.
    if (element == 0) {
        error = "accessor component type is invalid";
        return nullptr;
    }
    // The range the elements occupy; the stride is only known once the view is found.
    if (!viewBytes(model, viewIndex, offset, 0, stride, error)) {
        return nullptr;
    }
    // A zero stride means tightly packed, so each element starts where the previous one ends.
    if (stride == 0) {
        stride = element;
    }
    // Refuses overlapping elements, and any count for which the size computed below would wrap
    // around size_t.
    if (stride < element || (count > 0 && count - 1 > (std::numeric_limits<size_t>::max() - element) / stride)) {
        error = "accessor stride is invalid";
        return nullptr;
    }
    // The last element needs no trailing gap: 10 elements of 12 bytes at stride 16 take 9 * 16 +
    // 12 = 156 bytes, not 160. This call gets a throwaway stride because viewBytes would put the
    // view's raw value, possibly 0, back over the resolved one.
    size_t ignored = 0;
    return viewBytes(model, viewIndex, offset, count == 0 ? 0 : (count - 1) * stride + element, ignored, error);
}

// Reads `count` elements of `have` components each from a view into out (`want` per element).
template <typename T>
bool readElements(const tinygltf::Model& model, int viewIndex, size_t offset, size_t count, int componentType,
                  int have, int want, bool normalize, T* out, std::string& error) {
    const size_t csize = size_t(componentSize(componentType));
    const size_t element = csize * size_t(have);
    // An empty read succeeds without looking at the view at all.
    if (count == 0) {
        return true;
    }
    size_t stride = 0;
    const unsigned char* base = elementsAt(model, viewIndex, offset, count, element, stride, error);
    if (!base) {
        return false;
    }
    // When the widths differ only the shared components are written: 3 into 4 leaves the fourth as
    // the caller filled it, 4 into 3 drops the last.
    const int n = std::min(have, want);
    if constexpr (std::is_same_v<T, float>) {
        // Tightly packed floats, the common case, copy as they are.
        if (componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && have == want && stride == element) {
            std::memcpy(out, base, count * element);
            return true;
        }
    }
    if constexpr (std::is_same_v<T, uint32_t>) {
        // Index buffers.
        if (have == 1 && want == 1 && componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT && stride == 2) {
            for (size_t i = 0; i < count; ++i) {
                uint16_t v;
                std::memcpy(&v, base + i * 2, 2);
                out[i] = v;
            }
            return true;
        }
        if (have == 1 && want == 1 && componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT && stride == 4) {
            std::memcpy(out, base, count * 4);
            return true;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = base + i * stride;
        T* o = out + i * size_t(want);
        for (int c = 0; c < n; ++c) {
            const double v = component(p + size_t(c) * csize, componentType, normalize);
            if constexpr (std::is_same_v<T, uint32_t>) {
                // Converting a negative or fractional value to unsigned is undefined; such an index names nothing.
                if (!(v >= 0.0 && v <= double(std::numeric_limits<uint32_t>::max()) && v == std::floor(v))) {
                    error = "negative or non-integer index value";
                    return false;
                }
            }
            o[c] = T(v);
        }
    }
    return true;
}

// Validates first, then sizes `out`, reads the dense elements and lays the sparse ones over them.
// A failure after the sizing leaves `out` partly filled, so callers must not use it when the
// answer is false.
template <typename T>
bool readAccessor(const tinygltf::Model& model, int index, std::vector<T>& out, int want, bool normalize,
                  std::string& error) {
    const tinygltf::Accessor* a = accessorAt(model, index);
    if (!a) {
        error = "accessor out of range";
        return false;
    }
    const int have = componentCount(a->type);
    if (have == 0 || componentSize(a->componentType) == 0) {
        error = "accessor type is invalid";
        return false;
    }
    // A width of zero or less asks for the accessor's own number of components.
    if (want <= 0) {
        want = have;
    }
    // A count no buffer could hold is refused before anything is allocated.
    if (a->count > (size_t(1) << 31) / size_t(want)) {
        error = "accessor count is too large";
        return false;
    }
    // A count its view cannot hold is refused before anything is allocated.
    size_t stride = 0;
    if (a->bufferView >= 0 && a->count > 0 &&
        !elementsAt(model, a->bufferView, a->byteOffset, a->count,
                    size_t(componentSize(a->componentType)) * size_t(have), stride, error)) {
        return false;
    }
    // The zeros are real values, not just initialisation: they stand for an accessor without a
    // view, form the base under its sparse entries, and fill components the source lacks.
    out.assign(a->count * size_t(want), T(0));
    const bool norm = normalize || a->normalized;
    if (a->bufferView >= 0 &&
        !readElements(model, a->bufferView, a->byteOffset, a->count, a->componentType, have, want, norm, out.data(),
                      error)) {
        return false;
    }
    if (a->sparse.isSparse && a->sparse.count > 0) {
        const size_t n = size_t(a->sparse.count);
        if (n > a->count) {
            error = "sparse count exceeds the accessor";
            return false;
        }
        std::vector<uint32_t> at(n);
        // Sparse indices are single integers and go through the same checked reader; a negative
        // byte offset is taken as 0.
        if (!readElements(model, a->sparse.indices.bufferView, size_t(std::max(a->sparse.indices.byteOffset, 0)), n,
                          a->sparse.indices.componentType, 1, 1, false, at.data(), error)) {
            return false;
        }
        // Replacement values use the accessor's own component type, width and normalising, so they
        // match the dense elements.
        std::vector<T> values(n * size_t(want), T(0));
        if (!readElements(model, a->sparse.values.bufferView, size_t(std::max(a->sparse.values.byteOffset, 0)), n,
                          a->componentType, have, want, norm, values.data(), error)) {
            return false;
        }
        // Each entry replaces a whole element: with `want` 3, index 5 overwrites out[15] to
        // out[17]. Entries apply in order, so a repeated index keeps its last value.
        for (size_t i = 0; i < n; ++i) {
            if (at[i] >= a->count) {
                error = "sparse index exceeds the accessor";
                return false;
            }
            std::copy_n(values.begin() + std::ptrdiff_t(i * size_t(want)), want,
                        out.begin() + std::ptrdiff_t(size_t(at[i]) * size_t(want)));
        }
    }
    return true;
}

} // namespace

// Zero marks an unknown type, which callers treat as an error. A matrix counts all its cells, so a
// 3x3 one gives 9.
int componentCount(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
    case TINYGLTF_TYPE_MAT2:
        return 4;
    case TINYGLTF_TYPE_MAT3:
        return 9;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        return 0;
    }
}

// Bytes per component, or 0 for an unknown type; multiplied by componentCount it gives the packed
// element size.
int componentSize(int componentType) {
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// Sizes the vector from the end position, then fills it. An empty file succeeds with no bytes; a
// short read answers false but leaves the vector at full size.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg answers -1 on failure, and files of 4 GiB or more are refused before memory is
    // requested.
    if (size < 0 || uint64_t(size) >= (uint64_t(1) << 32)) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.resize(size_t(size));
    size_t done = 0;
    // Counting what each read delivered lets the final comparison detect truncation. A 10000-byte
    // file arrives as 4096, 4096 and 1808 bytes.
    while (done < bytes.size() && in) {
        const size_t piece = std::min<size_t>(4096, bytes.size() - done);
        in.read(reinterpret_cast<char*>(bytes.data() + done), std::streamsize(piece));
        done += size_t(in.gcount());
    }
    return done == bytes.size();
}

// Answers a pointer into the model's own buffer, not a copy, so it holds only while that buffer's
// bytes stay in place.
const unsigned char* viewData(const tinygltf::Model& model, int view, size_t& size, std::string& error) {
    size_t stride = 0;
    if (view < 0 || size_t(view) >= model.bufferViews.size()) {
        error = "buffer view out of range";
        return nullptr;
    }
    const size_t length = model.bufferViews[size_t(view)].byteLength;
    const unsigned char* bytes = viewBytes(model, view, 0, length, stride, error);
    size = bytes ? length : 0;
    return bytes;
}

// The pointer refers into the model's accessor array and is invalidated if that array grows.
const tinygltf::Accessor* accessorAt(const tinygltf::Model& model, int accessor) {
    return accessor >= 0 && size_t(accessor) < model.accessors.size() ? &model.accessors[size_t(accessor)] : nullptr;
}

bool readFloats(const tinygltf::Model& model, int accessor, std::vector<float>& out, int components,
                bool normalize, std::string& error) {
    return readAccessor(model, accessor, out, components, normalize, error);
}

// Float accessors are refused up front; other types pass through the index checks in readElements.
bool readUints(const tinygltf::Model& model, int accessor, std::vector<uint32_t>& out, int components,
               std::string& error) {
    const tinygltf::Accessor* a = accessorAt(model, accessor);
    if (a && a->componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        error = "integer accessor expected";
        return false;
    }
    return readAccessor(model, accessor, out, components, false, error);
}

} // namespace Tulm::gltf
