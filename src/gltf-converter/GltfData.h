#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace g2g {

// The glTF being built: the byte buffer that becomes buffer 0 (the GLB's BIN chunk) and the JSON document.
// Everything that adds to it goes through GltfModifier, which keeps the buffer's length a multiple of 4 and equal
// to buffers[0].byteLength.
class GltfData {
public:
    // An empty buffer and an empty JSON object.
    GltfData();
    GltfData(const GltfData& other);
    GltfData(GltfData&& other);
    GltfData& operator=(const GltfData& other);
    GltfData& operator=(GltfData&& other);
    ~GltfData();

    std::vector<std::uint8_t>& buffer() { return m_buffer; }
    const std::vector<std::uint8_t>& buffer() const { return m_buffer; }
    nlohmann::json& document() { return *m_document; }
    const nlohmann::json& document() const { return *m_document; }

private:
    std::vector<std::uint8_t> m_buffer;
    // Held aside so that this header needs only the JSON library's forward declarations; never empty.
    std::unique_ptr<nlohmann::json> m_document;
};

} // namespace g2g
