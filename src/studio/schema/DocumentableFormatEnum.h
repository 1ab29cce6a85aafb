#pragma once

#include "studio/schema/DocumentableFormatBase.h"

#include <memory>

namespace Tulm::Studio::IntegrationUI {

// A choice among entries [label, stored value]; the document value holds the index of the chosen entry.
class DocumentableFormatEnum : public DocumentableFormatBase {
public:
    DocumentableFormatEnum(const DocumentableKey& key, const nlohmann::ordered_json& entries);
    ~DocumentableFormatEnum() override;
    VELMORA_DOCUMENTABLE_OWN_KIND(Enum)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatEnum(*this); }
    bool renderEditable(DocumentableValue* value) const override;
    bool toJson(nlohmann::json& target, const DocumentableValue* value) const override;
    bool toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const override;
    bool fromJson(DocumentableValue* value, const nlohmann::json* source) const override;

    // Whether every entry is an array of a text label and a value, so the field can be built.
    static bool validEntries(const nlohmann::ordered_json& entries);
    size_t entryCount() const;
    // The index stored in `value` when it names an entry, else the default index.
    int32_t indexOf(const DocumentableValue* value) const;

    std::unique_ptr<nlohmann::json> entries;
    int32_t defaultIndex = 0;

protected:
    DocumentableFormatEnum(const DocumentableFormatEnum& other);
};

} // namespace Tulm::Studio::IntegrationUI
