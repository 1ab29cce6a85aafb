#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace GltfComponent {

// A non-owning pointer to one glTF object's JSON (a component's, or an entry of the document), through which
// callers name objects and fill in the buffer-view members the builders leave to them. Whatever owns the JSON
// must outlive the reference.
class JsonRef {
public:
    explicit JsonRef(nlohmann::json* json) : m_json(json) {}

    nlohmann::json& operator*() const { return *m_json; }
    nlohmann::json* operator->() const { return m_json; }
    nlohmann::json* get() const { return m_json; }

    JsonRef& setMember(const std::string& key, const std::string& text);
    JsonRef& setMember(const std::string& key, const char* text);
    JsonRef& setMember(const std::string& key, const nlohmann::json& value);

    // Buffer-view members. The two required ones must be present; reading an absent one is a JSON type error.
    std::int32_t getBuffer() const;
    std::int32_t getByteLength() const;
    bool getByteOffset(std::int32_t& out) const;
    bool getByteStride(std::int32_t& out) const;
    bool getTarget(std::int32_t& out) const;

    JsonRef& setBuffer(std::int32_t v);
    JsonRef& setByteLength(std::int32_t v);
    JsonRef& setByteOffset(std::int32_t v);
    JsonRef& setByteStride(std::int32_t v);
    JsonRef& setTarget(std::int32_t v);

private:
    nlohmann::json* m_json;
};

} // namespace GltfComponent
