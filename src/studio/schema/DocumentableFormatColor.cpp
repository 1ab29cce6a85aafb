/*
 * Reads, writes and edits colours that are held as floats from 0 to 1, whichever form the document
 * uses. assign() runs once while the schema is built and fixes the component count, the stored
 * form and the default. Afterwards fromJson and the shared writeColor convert according to that
 * recorded form, not according to the numbers they meet. Reading falls back to the default as a
 * whole, so a colour is never a mix of a broken entry and the default.
 */
#include "studio/schema/DocumentableFormatColor.h"

#include "Tulm/Core/Logger.h"
#include "studio/schema/DocumentableValue.h"
#include "studio/schema/detail/FormText.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Whether a number, truncated toward zero, is above 1.
template <typename Json> bool aboveOne(const Json& item) {
    // Truncation keeps values slightly over 1 in the float form: 1.5 becomes 1 and does not count,
    // 2 does.
    return std::trunc(item.template get<double>()) > 1.0;
}

// c * 255 + 0.5, whole part, low eight bits; 0 where that is no number.
uint32_t byteOf(float c) {
    // Adding 0.5 before the cut rounds positive values to the nearest: 0.5 gives 127.5 + 0.5 =
    // 128, and 1.0 gives 255.5, cut to 255.
    const double scaled = std::trunc(double(c) * 255.0 + 0.5);
    // Written as a negated "less than" so that NaN, which fails every comparison, lands here as
    // well. The limit lies below the largest int64_t, which keeps the cast below defined.
    if (!(std::fabs(scaled) < 9.0e18)) {
        return 0;
    }
    return uint32_t(uint64_t(int64_t(scaled)) & 0xFFu);
}

template <typename Json>
bool writeColor(const DocumentableFormatColor& field, Json& target, const DocumentableValue* value) {
    // With another count nothing is written and the target keeps what it had.
    if (field.count != 3 && field.count != 4) {
        return false;
    }
    // A null value, or one that holds another type, is written as the default.
    const std::array<float, 4>& c =
        value && value->is<std::array<float, 4>>() ? *value->get<std::array<float, 4>>() : field.defaultColor;
    target = Json::array();
    for (int32_t i = 0; i < field.count; ++i) {
        if (field.normalized) {
            target.push_back(double(c[size_t(i)]));
        } else {
            target.push_back(byteOf(c[size_t(i)]));
        }
    }
    return true;
}

} // namespace

DocumentableFormatColor::DocumentableFormatColor(const DocumentableKey& key) : DocumentableFormatBase(key) {}

bool DocumentableFormatColor::assign(const nlohmann::ordered_json& value) {
    // A default that is no array keeps the member initializers: four components in the float form,
    // all zero.
    if (!value.is_array()) {
        return true;
    }
    count = int32_t(value.size());
    for (const auto& item : value) {
        if (!item.is_number()) {
            return true;
        }
        // One element above 1 switches the whole colour to the 0 to 255 form. [1, 1, 1] therefore
        // stays in the float form and means white.
        if (aboveOne(item)) {
            normalized = false;
        }
    }
    if (count < 3) {
        Logger::warn("DocumentableFormatColor::assign() -> a colour needs three components : {}", name);
        return false;
    }
    defaultColor = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < (count == 4 ? 4u : 3u); ++i) {
        defaultColor[i] = value[i].get<float>();
    }
    // Byte defaults are scaled to the held range here, so 51 becomes 0.2.
    if (!normalized) {
        for (float& c : defaultColor) {
            c /= 255.0f;
        }
    }
    return true;
}

bool DocumentableFormatColor::fromJson(DocumentableValue* value, const nlohmann::json* source) const {
    std::array<float, 4> c = defaultColor;
    // A JSON null counts as a missing member and takes the default without a warning.
    if (source && !source->is_null()) {
        if (!source->is_array()) {
            warnWrongValue("DocumentableFormatColor", *source, "an array of numbers");
        } else {
            // Filled apart from the result, so that a wrong element halfway leaves no partly read
            // colour. A shorter array keeps the default for its remaining components, and elements
            // past the fourth are ignored.
            std::array<float, 4> read = defaultColor;
            bool numbers = true;
            for (size_t i = 0; i < source->size() && i < 4; ++i) {
                const nlohmann::json& item = (*source)[i];
                if (!item.is_number()) {
                    numbers = false;
                    break;
                }
                // The schema's form decides the divisor: 255 is read as 1.0 in a byte field but
                // stays 255.0 in a normalized one.
                read[i] = item.get<float>() / (normalized ? 1.0f : 255.0f);
            }
            if (numbers) {
                c = read;
            } else {
                warnWrongValue("DocumentableFormatColor", *source, "an array of numbers");
            }
        }
    }
    value->set<std::array<float, 4>>(c);
    return true;
}

bool DocumentableFormatColor::toJson(nlohmann::json& target, const DocumentableValue* value) const {
    return writeColor(*this, target, value);
}

bool DocumentableFormatColor::toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const {
    return writeColor(*this, target, value);
}

bool DocumentableFormatColor::renderEditable(DocumentableValue* value) const {
    if (!value || !value->is<std::array<float, 4>>()) {
        return false;
    }
    // The editor writes straight into the value's own floats. With three components the fourth
    // float is left as it was.
    float* c = value->get<std::array<float, 4>>()->data();
    if (count == 4) {
        return ImGui::ColorEdit4(detail::formText(label), c);
    }
    if (count == 3) {
        return ImGui::ColorEdit3(detail::formText(label), c);
    }
    return false;
}

} // namespace Tulm::Studio::IntegrationUI
