#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class DocumentableValue;
struct DocumentableKey;

#define VELMORA_DOCUMENTABLE_KINDS(X)                                                                                  \
    X(Bool) X(Int) X(Float) X(Float2) X(Float3) X(Float4) X(Double) X(Double2) X(Double3) X(Mat4d) X(Color) X(Enum)    \
        X(String) X(File) X(Array) X(Object)

#define VELMORA_DOCUMENTABLE_DECLARE(K) class DocumentableFormat##K;
VELMORA_DOCUMENTABLE_KINDS(VELMORA_DOCUMENTABLE_DECLARE)
#undef VELMORA_DOCUMENTABLE_DECLARE

// One field of a schema-driven document's format tree, built from a schema key and its default (`build`). A field
// makes, reads, writes and draws the values of its kind; object and array fields hold their child fields. A tree
// never changes after it is built. Main thread only: building shares one key record.
class DocumentableFormatBase {
public:
    // Deeper schemas build nothing below this level, so outside schema texts cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    virtual ~DocumentableFormatBase();

#define VELMORA_DOCUMENTABLE_KIND(K)                                                                                   \
    virtual const DocumentableFormat##K* as##K() const { return nullptr; }                                             \
    virtual DocumentableFormat##K* as##K() { return nullptr; }                                                         \
    virtual bool is##K() const { return false; }
    VELMORA_DOCUMENTABLE_KINDS(VELMORA_DOCUMENTABLE_KIND)
#undef VELMORA_DOCUMENTABLE_KIND

    virtual DocumentableFormatBase* clone() const { return nullptr; }
    // Draws the field's editor for `value` into the current UI window; true when something changed.
    virtual bool renderEditable(DocumentableValue* value) const { return false; }
    // Writes `value` (null: the defaults) into `target`.
    virtual bool toJson(nlohmann::json& target, const DocumentableValue* value) const { return false; }
    virtual bool toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const { return false; }
    // Fills `value` from `source` (null: the defaults). A member of the wrong kind takes the default with a warning.
    virtual bool fromJson(DocumentableValue* value, const nlohmann::json* source) const { return false; }

    // A new field for a schema member, or null when the key builds none (comments, unsupported type and value).
    static DocumentableFormatBase* build(const std::string& key, const nlohmann::ordered_json& value);
    // Whether an untyped array of numbers under `name` is a colour.
    static bool detectColor(const std::string& name, const nlohmann::ordered_json& value);

    std::unique_ptr<DocumentableValue> makeValue(const nlohmann::json* source = nullptr) const;

    std::string name;
    std::string label;
    uint32_t attributes = 0;

protected:
    DocumentableFormatBase() = default;
    DocumentableFormatBase(const DocumentableFormatBase&) = default;
    explicit DocumentableFormatBase(const DocumentableKey& key);

    // For the field classes' builders: `build` one level further down.
    static DocumentableFormatBase* buildChild(const std::string& key, const nlohmann::ordered_json& value, int depth);
    // The shared key record of the builder.
    static DocumentableKey& key();
    // Logs that `source` cannot be read by this field and that its default is used.
    void warnWrongValue(const char* className, const nlohmann::json& source, const char* what) const;
};

// For the concrete classes: the three kind operations of their own kind.
#define VELMORA_DOCUMENTABLE_OWN_KIND(K)                                                                               \
    const DocumentableFormat##K* as##K() const override { return this; }                                               \
    DocumentableFormat##K* as##K() override { return this; }                                                           \
    bool is##K() const override { return true; }

} // namespace Tulm::Studio::IntegrationUI
