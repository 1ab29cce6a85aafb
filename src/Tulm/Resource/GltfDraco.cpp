/*
 * Makes Draco-compressed glTF primitives readable as ordinary accessors, in two separate steps.
 * The first works on the raw file bytes, before parsing, and gives index accessors that lack a
 * view the compressed one. The second works on the parsed model: it decodes each compressed
 * primitive, appends the results as new buffers and views, and redirects the existing accessors to
 * them. After that, the general accessor readers need no knowledge of the compression.
 */
#include "Tulm/Resource/detail/GltfDraco.h"

#include "Tulm/Resource/detail/GltfAccess.h"

#include <draco/compression/decode.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string_view>

namespace Tulm::gltf {

namespace {

// Appends `bytes` to the model as a buffer with one view; answers the view.
int addView(tinygltf::Model& model, std::vector<unsigned char>&& bytes) {
    // The length is taken after the bytes move in and before the buffer itself moves into the
    // model. Both arrays may reallocate here, so references to existing buffers or views must not
    // be used after this call.
    tinygltf::Buffer buffer;
    buffer.data = std::move(bytes);
    const size_t length = buffer.data.size();
    model.buffers.push_back(std::move(buffer));
    tinygltf::BufferView view;
    view.buffer = int(model.buffers.size() - 1);
    view.byteOffset = 0;
    view.byteLength = length;
    model.bufferViews.push_back(view);
    return int(model.bufferViews.size() - 1);
}

// Copies the values in host byte order. The empty case skips memcpy, whose pointers could then be
// null.
template <typename T> std::vector<unsigned char> bytesOf(const std::vector<T>& values) {
    std::vector<unsigned char> out(values.size() * sizeof(T));
    if (!out.empty()) {
        std::memcpy(out.data(), values.data(), out.size());
    }
    return out;
}

// Decodes one primitive's mesh, then rewrites its index and attribute accessors in place. Accessor
// numbers stay the same, so the primitive's own references remain valid. A failure partway can
// leave some accessors already rewritten.
bool decodePrimitive(tinygltf::Model& model, tinygltf::Primitive& p, const tinygltf::Value& ext,
                     std::string& error) {
    const int viewIndex = ext.Get("bufferView").GetNumberAsInt();
    if (viewIndex < 0 || size_t(viewIndex) >= model.bufferViews.size()) {
        error = "compressed buffer view out of range";
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[size_t(viewIndex)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
        error = "compressed buffer out of range";
        return false;
    }
    // This refers into the model's buffers, so decoding has to finish before the first addView
    // below.
    const std::vector<unsigned char>& data = model.buffers[size_t(view.buffer)].data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
        error = "compressed view exceeds its buffer";
        return false;
    }
    draco::DecoderBuffer buffer;
    buffer.Init(reinterpret_cast<const char*>(data.data() + view.byteOffset), view.byteLength);
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
    if (!decoded.ok()) {
        error = decoded.status().error_msg_string();
        return false;
    }
    std::unique_ptr<draco::Mesh> mesh = std::move(decoded).value();
    const size_t points = mesh->num_points();

    // Indices are optional; without an index accessor the decoded faces are not stored.
    if (p.indices >= 0) {
        tinygltf::Accessor* a = p.indices < int(model.accessors.size()) ? &model.accessors[size_t(p.indices)] : nullptr;
        if (!a) {
            error = "index accessor out of range";
            return false;
        }
        std::vector<uint32_t> indices;
        indices.reserve(size_t(mesh->num_faces()) * 3);
        // Each face adds three point numbers in order, so 2 faces give 6 indices.
        for (draco::FaceIndex f(0); f < mesh->num_faces(); ++f) {
            for (int k = 0; k < 3; ++k) {
                indices.push_back(mesh->face(f)[size_t(k)].value());
            }
        }
        a->bufferView = addView(model, bytesOf(indices));
        a->byteOffset = 0;
        a->componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        a->type = TINYGLTF_TYPE_SCALAR;
        a->count = indices.size();
        // The decoded array is complete, so sparse entries must not be laid over it again.
        a->sparse.isSparse = false;
    }
    const tinygltf::Value& attributes = ext.Get("attributes");
    for (const std::string& name : attributes.Keys()) {
        // Attributes the primitive does not list, or whose accessor is out of range, are skipped
        // rather than failing the decode.
        auto it = p.attributes.find(name);
        if (it == p.attributes.end() || it->second < 0 || size_t(it->second) >= model.accessors.size()) {
            continue;
        }
        // The extension's number is the attribute's unique id inside the Draco mesh, not its
        // position there.
        const draco::PointAttribute* att =
            mesh->GetAttributeByUniqueId(uint32_t(attributes.Get(name).GetNumberAsInt()));
        tinygltf::Accessor& a = model.accessors[size_t(it->second)];
        const int components = componentCount(a.type);
        if (!att || components == 0 || components > 16) {
            error = "compressed attribute missing : " + name;
            return false;
        }
        // Joints stay integers; everything else is decoded to floats.
        const bool joints = name.rfind("JOINTS_", 0) == 0;
        std::vector<float> floats;
        std::vector<uint16_t> shorts;
        float value[16];
        // Several points may share one stored value, so mapped_index finds the value for each
        // point. Writing one per point keeps the attributes aligned with the face indices.
        for (draco::PointIndex i(0); i < points; ++i) {
            std::memset(value, 0, sizeof(value));
            att->ConvertValue<float>(att->mapped_index(i), int8_t(components), value);
            for (int c = 0; c < components; ++c) {
                if (joints) {
                    shorts.push_back(uint16_t(value[c]));
                } else {
                    floats.push_back(value[c]);
                }
            }
        }
        a.bufferView = joints ? addView(model, bytesOf(shorts)) : addView(model, bytesOf(floats));
        a.byteOffset = 0;
        a.componentType = joints ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT : TINYGLTF_COMPONENT_TYPE_FLOAT;
        // Left set, this flag would make the accessor reader divide the 16-bit joint numbers by
        // 65535.
        a.normalized = false;
        a.count = points;
        a.sparse.isSparse = false;
    }
    return true;
}

// Assembles little-endian bytes whatever the host order: 10 02 00 00 in hex gives 0x210, or 528.
uint32_t readU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of readU32, lowest byte first.
void writeU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

// Points the index accessors of compressed primitives at their compressed views; false when none needed it.
bool patchJson(std::string_view text, std::string& patched) {
    // The plain text search spares files without the extension a full JSON parse.
    static const char* const name = "KHR_draco_mesh_compression";
    if (text.find(name) == std::string_view::npos) {
        return false;
    }
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // check turns into false.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("meshes") || !doc["meshes"].is_array() ||
        !doc.contains("accessors") || !doc["accessors"].is_array()) {
        return false;
    }
    nlohmann::json& accessors = doc["accessors"];
    bool changed = false;
    for (nlohmann::json& mesh : doc["meshes"]) {
        if (!mesh.is_object() || !mesh.contains("primitives") || !mesh["primitives"].is_array()) {
            continue;
        }
        for (nlohmann::json& p : mesh["primitives"]) {
            if (!p.is_object() || !p.contains("extensions") || !p["extensions"].is_object() ||
                !p["extensions"].contains(name) || !p.contains("indices") || !p["indices"].is_number_integer()) {
                continue;
            }
            const nlohmann::json& ext = p["extensions"][name];
            const int64_t index = p["indices"].get<int64_t>();
            // An accessor that already has a view is left alone. This also means that when
            // primitives share an accessor, the first one's view stays.
            if (!ext.is_object() || !ext.contains("bufferView") || index < 0 ||
                size_t(index) >= accessors.size() || !accessors[size_t(index)].is_object() ||
                accessors[size_t(index)].contains("bufferView")) {
                continue;
            }
            accessors[size_t(index)]["bufferView"] = ext["bufferView"];
            changed = true;
        }
    }
    if (changed) {
        patched = doc.dump();
    }
    return changed;
}

} // namespace

// Answers true only when something was patched; otherwise `out` is left untouched and the caller
// keeps using its own bytes. Plain JSON is replaced whole, while a binary file is rebuilt around
// its new JSON chunk.
bool standInDracoIndices(const unsigned char* data, size_t size, bool binary, std::vector<unsigned char>& out) {
    std::string patched;
    if (!binary) {
        if (!patchJson(std::string_view(reinterpret_cast<const char*>(data), size), patched)) {
            return false;
        }
        out.assign(patched.begin(), patched.end());
        return true;
    }
    // Header (magic, version, length), then the JSON chunk (length, type), then the rest as it is.
    if (size < 20) {
        return false;
    }
    // The length is compared with what follows the 20 leading bytes, so the JSON text is known to
    // lie inside the data.
    const uint32_t jsonLength = readU32(data + 12);
    if (readU32(data + 16) != 0x4E4F534Au || jsonLength > size - 20) {
        return false;
    }
    if (!patchJson(std::string_view(reinterpret_cast<const char*>(data + 20), jsonLength), patched)) {
        return false;
    }
    // Chunks must end on a 4-byte boundary, and trailing spaces are harmless in JSON: 101 bytes
    // become 104.
    while (patched.size() % 4 != 0) {
        patched.push_back(' ');
    }
    const size_t restAt = 20 + size_t(jsonLength);
    const size_t rest = size - restAt;
    out.clear();
    // Magic and version are kept, but both lengths are written anew because the JSON has changed
    // size. With 104 JSON bytes and 1000 after them, the total is 20 + 104 + 1000 = 1124.
    out.insert(out.end(), data, data + 8);
    writeU32(out, uint32_t(20 + patched.size() + rest));
    writeU32(out, uint32_t(patched.size()));
    writeU32(out, 0x4E4F534Au);
    out.insert(out.end(), patched.begin(), patched.end());
    out.insert(out.end(), data + restAt, data + size);
    return true;
}

// Stops at the first failure, leaving earlier primitives decoded. Decoding adds buffers and views
// but no meshes or primitives, so the loops' references stay valid.
bool decodeDraco(tinygltf::Model& model, std::string& error) {
    static const char* const name = "KHR_draco_mesh_compression";
    for (tinygltf::Mesh& mesh : model.meshes) {
        for (tinygltf::Primitive& p : mesh.primitives) {
            auto it = p.extensions.find(name);
            if (it == p.extensions.end()) {
                continue;
            }
            const tinygltf::Value ext = it->second;
            if (!decodePrimitive(model, p, ext, error)) {
                return false;
            }
            // Removing the extension marks the primitive as decoded, so another pass would skip
            // it.
            p.extensions.erase(name);
        }
    }
    return true;
}

} // namespace Tulm::gltf
