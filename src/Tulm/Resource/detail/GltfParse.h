#pragma once

// The glTF importer's first step, apart from Filament: bytes to a checked tinygltf model.

#include <cstddef>
#include <memory>
#include <string>

namespace tinygltf {
class Model;
} // namespace tinygltf

namespace Tulm::gltf {

// Parses glTF 2.0 bytes (binary when `binary`, else detected from the first bytes) with files read only from inside
// `folder` (empty: none). Other glTF versions and unsupported required extensions are refused; images stored in
// buffer views are copied out only when their view lies inside its buffer; Draco meshes are decoded. Null with a
// log line when the bytes are refused.
std::unique_ptr<tinygltf::Model> parseModel(const void* data, size_t size, bool binary, const std::string& folder);

} // namespace Tulm::gltf
