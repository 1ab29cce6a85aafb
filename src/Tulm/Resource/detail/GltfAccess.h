#pragma once

// Bounds-checked reading of glTF accessors, shared by the glTF importer, the vertex labelling and the animator.
// Every read checks the accessor, its view and its buffer against their sizes, so a file whose counts or offsets
// lie reads as a failure instead of past a buffer.

#include <tiny_gltf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::gltf {

// Components per element of a glTF accessor type (SCALAR 1 ... MAT4 16); 0 for an unknown type.
int componentCount(int type);
// Bytes per component of a glTF component type; 0 for an unknown one.
int componentSize(int componentType);

// The accessor's elements as floats, `components` per element (the accessor's own count when 0 is asked; more
// components than the accessor has are padded with 0, fewer cut). Integer components are normalised when the
// accessor says so or `normalize` is set. Sparse values are applied. False with `error` set when the accessor or
// what it points into is out of bounds.
bool readFloats(const tinygltf::Model& model, int accessor, std::vector<float>& out, int components,
                bool normalize, std::string& error);
// The accessor's scalar elements as unsigned integers (indices, joints); false for a float accessor or bad bounds.
bool readUints(const tinygltf::Model& model, int accessor, std::vector<uint32_t>& out, int components,
               std::string& error);

// The whole file in one allocation of its exact size; false when it cannot be read or is 4 GiB or more.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes);

// The bytes of a whole buffer view (`size` of them), checked against its buffer: null with `error` set when the
// view, its buffer or its range is out of bounds.
const unsigned char* viewData(const tinygltf::Model& model, int view, size_t& size, std::string& error);

// The accessor, or null when the index is out of range.
const tinygltf::Accessor* accessorAt(const tinygltf::Model& model, int accessor);

} // namespace Tulm::gltf
