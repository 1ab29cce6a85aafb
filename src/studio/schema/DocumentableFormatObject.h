#pragma once

#include "studio/schema/DocumentableFormatBase.h"

#include <vector>

namespace Tulm::Studio::IntegrationUI {

// A group of fields in schema order; its value is a list with one child per field. Drawn as a collapsing
// section, or without one when its label is empty (a document's root, an array's element).
class DocumentableFormatObject : public DocumentableFormatBase {
public:
    DocumentableFormatObject(const DocumentableKey& key, const nlohmann::ordered_json& members, int depth);
    ~DocumentableFormatObject() override;
    VELMORA_DOCUMENTABLE_OWN_KIND(Object)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatObject(*this); }
    bool renderEditable(DocumentableValue* value) const override;
    bool toJson(nlohmann::json& target, const DocumentableValue* value) const override;
    bool toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const override;
    bool fromJson(DocumentableValue* value, const nlohmann::json* source) const override;

    // Owned.
    std::vector<DocumentableFormatBase*> children;

protected:
    DocumentableFormatObject(const DocumentableFormatObject& other);

private:
    template <typename Json> bool write(Json& target, const DocumentableValue* value) const;
};

} // namespace Tulm::Studio::IntegrationUI
