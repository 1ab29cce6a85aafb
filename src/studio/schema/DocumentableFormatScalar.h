/*
 * Defines the fields that hold a single bool, number, small vector or text. The template carries
 * the default and the JSON conversions for a kind T, while a macro stamps out one concrete class
 * per kind with its constructor, clone and log name. Those classes only declare renderEditable, so
 * each needs its own definition in a source file. The JSON members are compiled once, in the
 * source that instantiates the template, and the extern declarations keep other sources from
 * repeating that work.
 */
#pragma once

#include "studio/schema/DocumentableFormatBase.h"

#include <array>
#include <string>

namespace Tulm::Studio::IntegrationUI {

using DocumentableFloat2 = std::array<float, 2>;
using DocumentableFloat3 = std::array<float, 3>;
using DocumentableFloat4 = std::array<float, 4>;
using DocumentableDouble2 = std::array<double, 2>;
using DocumentableDouble3 = std::array<double, 3>;

// A field of one plain kind T with its default; reads and writes T, the subclasses draw it.
template <typename T> class DocumentableFormatScalar : public DocumentableFormatBase {
public:
    // Two overloads, since a virtual function cannot be a template; both write the same content. A
    // null value or one of another kind is written as the default.
    bool toJson(nlohmann::json& target, const DocumentableValue* value) const override;
    bool toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const override;
    // A null source stands for an absent member and stores the default. The value itself must not
    // be null.
    bool fromJson(DocumentableValue* value, const nlohmann::json* source) const override;

    // The stored T of `value`, or the default when it holds another kind.
    const T& valueOf(const DocumentableValue* value) const;

    // Used in three places: for an absent member, for one that cannot be read as T, and when
    // writing a value that holds another kind.
    T defaultValue{};

protected:
    DocumentableFormatScalar() = default;
    // Protected, so that a field is copied through clone and cannot be sliced down to this base.
    DocumentableFormatScalar(const DocumentableFormatScalar&) = default;
    // Inside the initializer's parentheses defaultValue is the parameter, outside them the member;
    // the move spares a string default a second copy.
    DocumentableFormatScalar(const DocumentableKey& key, T defaultValue)
        : DocumentableFormatBase(key), defaultValue(std::move(defaultValue)) {}

    // The class name in log lines.
    virtual const char* className() const = 0;
};

extern template class DocumentableFormatScalar<bool>;
extern template class DocumentableFormatScalar<int>;
extern template class DocumentableFormatScalar<float>;
// The spelled-out arrays are the same types as the aliases above, so these match the
// instantiations written with DocumentableFloat2 and the others.
extern template class DocumentableFormatScalar<std::array<float, 2>>;
extern template class DocumentableFormatScalar<std::array<float, 3>>;
extern template class DocumentableFormatScalar<std::array<float, 4>>;
extern template class DocumentableFormatScalar<double>;
extern template class DocumentableFormatScalar<std::array<double, 2>>;
extern template class DocumentableFormatScalar<std::array<double, 3>>;
extern template class DocumentableFormatScalar<std::string>;

// K is pasted into the class name and also turned into the log name, so Float2 gives
// DocumentableFormatFloat2 in both. clone returns a new object that the caller owns.
#define VELMORA_DOCUMENTABLE_SCALAR(K, T)                                                                              \
    class DocumentableFormat##K : public DocumentableFormatScalar<T> {                                                 \
    public:                                                                                                            \
        DocumentableFormat##K(const DocumentableKey& key, T defaultValue)                                              \
            : DocumentableFormatScalar<T>(key, std::move(defaultValue)) {}                                             \
        VELMORA_DOCUMENTABLE_OWN_KIND(K)                                                                               \
        DocumentableFormatBase* clone() const override { return new DocumentableFormat##K(*this); }                   \
        bool renderEditable(DocumentableValue* value) const override;                                                  \
                                                                                                                       \
    protected:                                                                                                         \
        DocumentableFormat##K(const DocumentableFormat##K&) = default;                                                 \
        const char* className() const override { return "DocumentableFormat" #K; }                                     \
    };

// To add a kind, add a line here, an extern declaration above, the matching instantiation, a
// renderEditable definition, and support for T in readJson and in the value's storage.
VELMORA_DOCUMENTABLE_SCALAR(Bool, bool)
VELMORA_DOCUMENTABLE_SCALAR(Int, int)
VELMORA_DOCUMENTABLE_SCALAR(Float, float)
VELMORA_DOCUMENTABLE_SCALAR(Float2, DocumentableFloat2)
VELMORA_DOCUMENTABLE_SCALAR(Float3, DocumentableFloat3)
VELMORA_DOCUMENTABLE_SCALAR(Float4, DocumentableFloat4)
VELMORA_DOCUMENTABLE_SCALAR(Double, double)
VELMORA_DOCUMENTABLE_SCALAR(Double2, DocumentableDouble2)
VELMORA_DOCUMENTABLE_SCALAR(Double3, DocumentableDouble3)
VELMORA_DOCUMENTABLE_SCALAR(String, std::string)

} // namespace Tulm::Studio::IntegrationUI
