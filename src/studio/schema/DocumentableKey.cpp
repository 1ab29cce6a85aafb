/*
 * Takes schema keys apart into name, label, type flag, options and attribute bits.
 * DocumentableKey::parse first cuts the text at its "##" and "$$" markers, then hands each piece
 * to the helper for it. Nothing here reports an error: unknown type names, malformed options and
 * unknown attribute codes are passed over, so a mistyped key still yields a usable record.
 */
#include "studio/schema/DocumentableKey.h"

#include <unordered_map>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Plain ASCII ranges, so labels do not depend on the C locale.
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

} // namespace

std::string labelFromName(const std::string& name) {
    std::string label;
    label.reserve(name.size() + 4);
    for (size_t i = 0; i < name.size(); ++i) {
        // A space goes in only where a lowercase letter meets an uppercase one. Runs of capitals
        // and digits stay joined: "useHDRColor" becomes "Use HDRColor" and "mat4Scale" becomes
        // "Mat4Scale".
        if (i > 0 && isUpper(name[i]) && isLower(name[i - 1])) {
            label += ' ';
        }
        label += name[i];
    }
    if (!label.empty() && isLower(label[0])) {
        label[0] = char(label[0] - 'a' + 'A');
    }
    return label;
}

uint32_t documentableTypeFlags(const std::string& typeName) {
    static const std::unordered_map<std::string, uint32_t> table = {
        {"int", DOCUMENTABLE_INT},       {"float", DOCUMENTABLE_FLOAT},     {"float2", DOCUMENTABLE_FLOAT2},
        {"float3", DOCUMENTABLE_FLOAT3}, {"float4", DOCUMENTABLE_FLOAT4},   {"double", DOCUMENTABLE_DOUBLE},
        {"double2", DOCUMENTABLE_DOUBLE2}, {"double3", DOCUMENTABLE_DOUBLE3}, {"mat4d", DOCUMENTABLE_MAT4D},
        {"color", DOCUMENTABLE_COLOR},   {"enum", DOCUMENTABLE_ENUM},       {"string", DOCUMENTABLE_STRING},
        {"file", DOCUMENTABLE_FILE},     {"array", DOCUMENTABLE_ARRAY},     {"object", DOCUMENTABLE_OBJECT},
    };
    auto it = table.find(typeName);
    // A key without a type part also keeps 0, so the flag alone does not tell a missing type from
    // an unknown one.
    return it == table.end() ? 0 : it->second;
}

void parseKeyOptions(const std::string& text, DocumentableKey& key) {
    size_t pairStart = 0;
    size_t colon = std::string::npos;
    size_t valueStart = 0;
    // Runs one step past the last character so that the end of the text closes the final pair as a
    // comma would. In "min:0,max:5" the comma at 5 stores min as 0, and the end at 11 stores max
    // as 5.
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] == ':') {
            // A later colon in the same pair replaces an earlier one, so "a:b:c" gives the option
            // "a:b" the value "c".
            colon = i;
            valueStart = i + 1;
        } else if (end || text[i] == ',') {
            // A pair without a colon names no option.
            if (colon != std::string::npos) {
                key.options.emplace(text.substr(pairStart, colon - pairStart), text.substr(valueStart, i - valueStart));
            }
            pairStart = i + 1;
            colon = std::string::npos;
            valueStart = i + 1;
        }
    }
}

uint32_t parseKeyAttributes(const std::string& text) {
    uint32_t bits = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // The zero character stands in for a missing neighbour, so a code at the very end is read
        // without running past the text.
        const char n = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == 'C') {
            // "C" claims a "!" that follows it, so "C!e" is a closed section and a stray "e",
            // while "!eC" is disabled plus a section. "C!" sets its own bit only, not the plain
            // section bit as well.
            if (n == '!') {
                bits |= DOCUMENTABLE_SECTION_CLOSED;
                i += 2;
            } else {
                bits |= DOCUMENTABLE_SECTION;
                i += 1;
            }
        } else if (c == '!' && (n == 'a' || n == 'e' || n == 'o' || n == 'r')) {
            bits |= n == 'a' ? DOCUMENTABLE_FIXED
                  : n == 'e' ? DOCUMENTABLE_DISABLED
                  : n == 'o' ? DOCUMENTABLE_CLOSED
                             : DOCUMENTABLE_HIDDEN;
            i += 2;
        } else {
            // An unknown character is skipped alone, so the codes after it are still found.
            i += 1;
        }
    }
    return bits;
}

// For "size@Box Size##float%min:0$$!e" the name is "size", the label "Box Size", the type float,
// the option min is "0" and the disabled bit is set.
void DocumentableKey::parse(const std::string& key) {
    // Every field is cleared first, so a record can be reused and an empty key leaves it blank.
    name.clear();
    label.clear();
    options.clear();
    type = 0;
    attributes = 0;
    comment = false;
    if (key.empty()) {
        return;
    }
    std::string namePart;
    std::string typePart;
    std::string attributeText;
    const size_t hashes = key.find("##");
    if (hashes != std::string::npos) {
        namePart = key.substr(0, hashes);
        typePart = key.substr(hashes + 2);
        // With "##" present, "$$" is looked for only behind it; a "$$" in front stays part of the
        // name.
        const size_t dollars = typePart.find("$$");
        if (dollars != std::string::npos) {
            attributeText = typePart.substr(dollars + 2);
            typePart.resize(dollars);
        }
    } else {
        namePart = key;
        const size_t dollars = namePart.find("$$");
        if (dollars != std::string::npos) {
            attributeText = namePart.substr(dollars + 2);
            namePart.resize(dollars);
        }
    }
    if (!namePart.empty()) {
        // The slashes go before the name is split, so a comment's name and label never contain
        // them.
        if (namePart.size() >= 2 && namePart[0] == '/' && namePart[1] == '/') {
            namePart.erase(0, 2);
            comment = true;
        }
        const size_t at = namePart.find('@');
        if (at != std::string::npos) {
            name = namePart.substr(0, at);
            // A label given after "@" is taken as it stands and may be empty, which is how a key
            // asks for no label.
            label = namePart.substr(at + 1);
        } else {
            name = namePart;
            label = labelFromName(namePart);
        }
    }
    if (!typePart.empty()) {
        const size_t percent = typePart.find('%');
        if (percent == std::string::npos) {
            type = documentableTypeFlags(typePart);
        } else {
            type = documentableTypeFlags(typePart.substr(0, percent));
            parseKeyOptions(typePart.substr(percent + 1), *this);
        }
    }
    if (!attributeText.empty()) {
        attributes = parseKeyAttributes(attributeText);
    }
}

} // namespace Tulm::Studio::IntegrationUI
