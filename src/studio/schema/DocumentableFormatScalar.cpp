/*
 * Turns a field of one plain kind into JSON and back. Writing resolves the stored T or the default
 * with valueOf and passes it to write; reading converts into a local with detail::readJson, then
 * store puts the result or the default into the value. The templates are defined here, so other
 * sources can link only the kinds instantiated at the end.
 */
#include "studio/schema/DocumentableFormatScalar.h"

#include "studio/schema/DocumentableValue.h"
#include "studio/schema/detail/JsonRead.h"

#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Worded after what readJson accepts for T: int and float also take booleans, double does not.
// Change the two together or the warning misleads.
template <typename T> const char* kindName() {
    if constexpr (std::is_same_v<T, bool>) {
        return "a boolean";
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, float>) {
        return "a number or a boolean";
    } else if constexpr (std::is_same_v<T, double>) {
        return "a number";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "a string";
    } else {
        return "an array of numbers";
    }
}

template <typename T> void store(DocumentableValue* value, const T& v) {
    // set<T> compiles only for small trivially copyable kinds, so a text has to go through
    // setString.
    if constexpr (std::is_same_v<T, std::string>) {
        value->setString(&v);
    } else {
        value->set<T>(v);
    }
}

template <typename Json, typename T> void write(Json& target, const T& v) {
    if constexpr (std::is_same_v<T, float>) {
        // Widening is exact: 0.1f is written as 0.10000000149011612 and reads back as the same
        // float.
        target = double(v);
    } else if constexpr (std::is_same_v<T, DocumentableFloat2> || std::is_same_v<T, DocumentableFloat3> ||
                         std::is_same_v<T, DocumentableFloat4>) {
        target = Json::array();
        for (float c : v) {
            target.push_back(double(c));
        }
    } else {
        target = v;
    }
}

} // namespace

template <typename T> const T& DocumentableFormatScalar<T>::valueOf(const DocumentableValue* value) const {
    // The reference points into the value's storage or at this field's default, so it must not
    // outlive its owner. The kind is checked first because get reinterprets raw bytes.
    return value && value->is<T>() ? *value->get<T>() : defaultValue;
}

template <typename T>
bool DocumentableFormatScalar<T>::toJson(nlohmann::json& target, const DocumentableValue* value) const {
    write(target, valueOf(value));
    return true;
}

template <typename T>
bool DocumentableFormatScalar<T>::toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const {
    write(target, valueOf(value));
    return true;
}

template <typename T>
bool DocumentableFormatScalar<T>::fromJson(DocumentableValue* value, const nlohmann::json* source) const {
    if (!source) {
        store(value, defaultValue);
        return true;
    }
    T read{};
    if (!detail::readJson(*source, read)) {
        // A member of the wrong kind is logged and replaced by the default, and the result is
        // still true, as for an absent member.
        warnWrongValue(className(), *source, kindName<T>());
        store(value, defaultValue);
        return true;
    }
    store(value, read);
    return true;
}

template class DocumentableFormatScalar<bool>;
template class DocumentableFormatScalar<int>;
template class DocumentableFormatScalar<float>;
template class DocumentableFormatScalar<DocumentableFloat2>;
template class DocumentableFormatScalar<DocumentableFloat3>;
template class DocumentableFormatScalar<DocumentableFloat4>;
template class DocumentableFormatScalar<double>;
template class DocumentableFormatScalar<DocumentableDouble2>;
template class DocumentableFormatScalar<DocumentableDouble3>;
template class DocumentableFormatScalar<std::string>;

} // namespace Tulm::Studio::IntegrationUI
