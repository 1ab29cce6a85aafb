#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
} // namespace tinygltf

namespace Tulm::gltf {

// Decodes every KHR_draco_mesh_compression primitive in place: the decoded attributes and indices go into a new
// buffer of the model, the primitive's accessors point at them, and the extension is dropped, so that everything
// after sees ordinary accessors. False with `error` set when a compressed primitive cannot be decoded.
bool decodeDraco(tinygltf::Model& model, std::string& error);

// tinygltf without its own Draco support refuses an index accessor that has no buffer view, which a compressed
// primitive's indices never have. When the glTF (text, or the JSON chunk of a binary) uses Draco, such accessors
// get the compressed view as a stand-in, which `decodeDraco` replaces; `out` then holds the rewritten bytes and
// the answer is true. False: nothing to rewrite (or not readable JSON, left to the parser to refuse).
bool standInDracoIndices(const unsigned char* data, size_t size, bool binary, std::vector<unsigned char>& out);

} // namespace Tulm::gltf
