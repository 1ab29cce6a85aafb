/*
 * Holds a component's JSON on the heap: writers get it created on first use, readers of an empty
 * component share one constant null.
 */
#include "gltf-converter/Base.h"

#include <nlohmann/json.hpp>

namespace GltfComponent {

Base::Base() = default;

Base::Base(nlohmann::json&& value) : m_json(std::make_unique<nlohmann::json>(std::move(value))) {}

Base::Base(const Base& other) : m_json(other.m_json ? std::make_unique<nlohmann::json>(*other.m_json) : nullptr) {}

Base::Base(Base&& other) noexcept = default;

Base& Base::operator=(const Base& other) {
    if (this != &other) {
        m_json = other.m_json ? std::make_unique<nlohmann::json>(*other.m_json) : nullptr;
    }
    return *this;
}

Base& Base::operator=(Base&& other) noexcept = default;

// Defined here, where nlohmann::json is complete, because unique_ptr cannot delete a type that is
// only forward-declared.
Base::~Base() = default;

JsonRef Base::json() {
    if (!m_json) {
        m_json = std::make_unique<nlohmann::json>();
    }
    return JsonRef(m_json.get());
}

const nlohmann::json& Base::json() const {
    static const nlohmann::json null;
    return m_json ? *m_json : null;
}

} // namespace GltfComponent
