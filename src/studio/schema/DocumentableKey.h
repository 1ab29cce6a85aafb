#pragma once

#include <tsl/robin_map.h>

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// Type flags of a schema key ("##" and a type name).
enum DocumentableType : uint32_t {
    DOCUMENTABLE_INT = 0x2,
    DOCUMENTABLE_FLOAT = 0x10,
    DOCUMENTABLE_FLOAT2 = 0x20,
    DOCUMENTABLE_FLOAT3 = 0x40,
    DOCUMENTABLE_FLOAT4 = 0x80,
    DOCUMENTABLE_DOUBLE = 0x200,
    DOCUMENTABLE_DOUBLE2 = 0x400,
    DOCUMENTABLE_DOUBLE3 = 0x800,
    DOCUMENTABLE_MAT4D = 0x2000,
    DOCUMENTABLE_COLOR = 0x10000,
    DOCUMENTABLE_ENUM = 0x20000,
    DOCUMENTABLE_STRING = 0x1000000,
    DOCUMENTABLE_FILE = 0x2000000,
    DOCUMENTABLE_ARRAY = 0x10000000,
    DOCUMENTABLE_OBJECT = 0x20000000,
};

// Attribute bits of a schema key ("$$" and codes): how a field is drawn and edited, never how it is stored.
enum DocumentableAttribute : uint32_t {
    DOCUMENTABLE_DISABLED = 0x1,  // "!e"
    DOCUMENTABLE_HIDDEN = 0x2,    // "!r"
    DOCUMENTABLE_FIXED = 0x4,     // "!a"
    DOCUMENTABLE_CLOSED = 0x10,   // "!o"
    DOCUMENTABLE_SECTION = 0x100, // "C"
    DOCUMENTABLE_SECTION_CLOSED = 0x200, // "C!"
};

// One schema key taken apart: name@label##type%options$$attributes, or a comment ("//" before the name).
struct DocumentableKey {
    using Options = tsl::robin_map<std::string, std::string>;

    std::string name;
    std::string label;
    uint32_t type = 0;
    uint32_t attributes = 0;
    Options options{16};
    bool comment = false;

    DocumentableKey() { options.max_load_factor(0.5f); }

    void parse(const std::string& key);
};

// "renderingRange" -> "Rendering Range".
std::string labelFromName(const std::string& name);
// The flag of a type name, 0 for an unknown one.
uint32_t documentableTypeFlags(const std::string& typeName);
// "key:value,key:value" into the record's options; a repeated key keeps its first value.
void parseKeyOptions(const std::string& text, DocumentableKey& key);
uint32_t parseKeyAttributes(const std::string& text);

} // namespace Tulm::Studio::IntegrationUI
