#pragma once

#include "studio/schema/DocumentableFormatBase.h"

namespace Tulm::Studio::IntegrationUI {

// A list of objects of one element field. The schema's first element declares the element's fields and their
// defaults; the schema's elements, except one marked "//template", are the default list. Elements are drawn in
// framed panels that can be reordered by dragging, removed and appended to, unless the key fixes them ("!a").
class DocumentableFormatArray : public DocumentableFormatBase {
public:
    static constexpr const char* kPayload = "document.element.move";

    // `elements` begins with an object.
    DocumentableFormatArray(const DocumentableKey& key, const nlohmann::ordered_json& elements, int depth);
    ~DocumentableFormatArray() override;
    VELMORA_DOCUMENTABLE_OWN_KIND(Array)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatArray(*this); }
    bool renderEditable(DocumentableValue* value) const override;
    bool toJson(nlohmann::json& target, const DocumentableValue* value) const override;
    bool toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const override;
    bool fromJson(DocumentableValue* value, const nlohmann::json* source) const override;

    // Owned; an object field.
    DocumentableFormatBase* element = nullptr;
    // Owned; a list value.
    DocumentableValue* defaults = nullptr;

protected:
    DocumentableFormatArray(const DocumentableFormatArray& other);

private:
    template <typename Json> bool write(Json& target, const DocumentableValue* value) const;
};

} // namespace Tulm::Studio::IntegrationUI
