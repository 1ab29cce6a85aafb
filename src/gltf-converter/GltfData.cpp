/*
 * Gives GltfData value semantics over a heap-held JSON document: copies are deep, and a moved-from
 * object holds an empty buffer and an empty object.
 */
#include "gltf-converter/GltfData.h"

#include <nlohmann/json.hpp>

namespace g2g {

GltfData::GltfData() : m_document(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

GltfData::GltfData(const GltfData& other)
    : m_buffer(other.m_buffer), m_document(std::make_unique<nlohmann::json>(*other.m_document)) {}

// A moved-from GltfData is left as a new one, so that its document stays usable.
GltfData::GltfData(GltfData&& other)
    : m_buffer(std::move(other.m_buffer)), m_document(std::make_unique<nlohmann::json>(nlohmann::json::object())) {
    // The swap hands the fresh empty object to the source, so neither side's pointer is ever null.
    m_document.swap(other.m_document);
}

GltfData& GltfData::operator=(const GltfData& other) {
    if (this != &other) {
        m_buffer = other.m_buffer;
        *m_document = *other.m_document;
    }
    return *this;
}

GltfData& GltfData::operator=(GltfData&& other) {
    if (this != &other) {
        m_buffer = std::move(other.m_buffer);
        // Vector move assignment alone does not promise an empty source.
        other.m_buffer.clear();
        *m_document = std::move(*other.m_document);
        *other.m_document = nlohmann::json::object();
    }
    return *this;
}

// Defined here because unique_ptr needs the complete JSON type to delete it.
GltfData::~GltfData() = default;

} // namespace g2g
