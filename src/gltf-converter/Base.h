#pragma once

#include "gltf-converter/ComponentType.h"
#include "gltf-converter/JsonRef.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace GltfComponent {

// A finished glTF object as a small value: it owns the object's JSON (null until filled) and says which kind it
// is. Copying copies the JSON; moving moves it and leaves the source null, which is how the modifier takes a
// component into the document without copying.
class Base {
public:
    virtual ~Base();

    virtual ComponentType typeCode() const = 0;
    virtual JsonRef json();
    const nlohmann::json& json() const;

protected:
    Base();
    // Takes the value over; the source is left null.
    explicit Base(nlohmann::json&& value);
    Base(const Base& other);
    Base(Base&& other) noexcept;
    Base& operator=(const Base& other);
    Base& operator=(Base&& other) noexcept;

private:
    // Held aside so that the public headers need only the JSON library's forward declarations; empty means null.
    std::unique_ptr<nlohmann::json> m_json;
};

} // namespace GltfComponent
