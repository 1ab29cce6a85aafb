/*
 * Turns a GltfData into the bytes of a binary glTF file, and separately replaces a file on disk
 * with given bytes. WriteGlb asks needsPruning whether the document holds something to leave out
 * and only then pays for the copy that pruned makes, so the caller's document is not altered. Both
 * chunk lengths are settled before the first byte goes out, because the header states the total.
 */
#include "gltf-converter/GlbWriter.h"

#include "gltf-converter/GltfData.h"

#include "Tulm/Core/ReplaceFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>

namespace g2g {

namespace {

using nlohmann::json;

bool isEmptyList(const json& value) {
    return value.is_array() && value.empty();
}

// Looks in the same places as pruned, without copying. The two must change together, or an empty
// list known only to pruned would reach the output.
bool needsPruning(const json& document, bool emptyBuffer) {
    for (const auto& [key, value] : document.items()) {
        if (isEmptyList(value) || (emptyBuffer && key == "buffers")) {
            return true;
        }
    }
    for (const char* list : {"nodes", "scenes"}) {
        const auto found = document.find(list);
        if (found == document.end() || !found->is_array()) {
            continue;
        }
        for (const json& entry : *found) {
            if (entry.is_object()) {
                for (const auto& [key, value] : entry.items()) {
                    if (isEmptyList(value)) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

json pruned(const json& document, bool emptyBuffer) {
    json result = document;
    for (auto it = result.begin(); it != result.end();) {
        // erase returns the iterator after the removed member, so the loop advances by itself only
        // past members it keeps.
        it = isEmptyList(*it) || (emptyBuffer && it.key() == "buffers") ? result.erase(it) : std::next(it);
    }
    for (const char* list : {"nodes", "scenes"}) {
        const auto found = result.find(list);
        if (found == result.end() || !found->is_array()) {
            continue;
        }
        // An entry that loses its last member stays as {}, because glTF refers to nodes and scenes
        // by index.
        for (json& entry : *found) {
            if (!entry.is_object()) {
                continue;
            }
            for (auto it = entry.begin(); it != entry.end();) {
                it = isEmptyList(*it) ? entry.erase(it) : std::next(it);
            }
        }
    }
    return result;
}

// Shifting fixes the little-endian order GLB requires, whatever the host's own order.
void put32(std::ostream& stream, std::uint32_t v) {
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    stream.write(bytes, 4);
}

} // namespace

std::ostream& WriteGlb(std::ostream& stream, const GltfData& data) {
    const std::vector<std::uint8_t>& buffer = data.buffer();
    const bool emptyBuffer = buffer.empty();
    std::string text = needsPruning(data.document(), emptyBuffer) ? pruned(data.document(), emptyBuffer).dump()
                                                                  : data.document().dump();
    // Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
    text.resize((text.size() + 3) & ~std::size_t(3), ' ');
    const auto j = static_cast<std::uint32_t>(text.size());
    const auto b = static_cast<std::uint32_t>(buffer.size());
    put32(stream, 0x46546C67); // "glTF"
    put32(stream, 2);
    // With 16 bytes of JSON the total is 36; a buffer of 8 bytes makes it 52.
    put32(stream, 12 + 8 + j + (emptyBuffer ? 0 : 8 + b));
    put32(stream, j);
    put32(stream, 0x4E4F534A); // "JSON"
    stream.write(text.data(), std::streamsize(text.size()));
    if (!emptyBuffer) {
        // No padding is added here: the buffer's length must already be a multiple of 4, as
        // GltfModifier::append leaves it.
        put32(stream, b);
        put32(stream, 0x004E4942); // "BIN\0"
        stream.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(b));
    }
    return stream;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::error_code code;
    // The overload taking an error code returns false for a path that does not exist, instead of
    // throwing.
    if (fs::is_directory(target, code)) {
        error = "the path is a folder";
        return false;
    }
    const Tulm::FileReplaced replaced = Tulm::replaceFile(path, bytes, Tulm::FileMode::KEEP);
    if (replaced.failure == Tulm::FileReplaced::CREATE_ASIDE) {
        error = std::string("cannot create a file beside it: ") + std::strerror(replaced.error);
        return false;
    }
    if (!replaced) {
        error = std::string("write failed, previous file kept: ") + std::strerror(replaced.error);
        return false;
    }
    return true;
}

} // namespace g2g
