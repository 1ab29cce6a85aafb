#pragma once

#include "studio/schema/DocumentableFormatBase.h"

#include <array>

namespace Tulm::Studio::IntegrationUI {

// An RGB or RGBA colour held as four floats 0 to 1. Stored in documents either as floats 0 to 1 (normalized) or
// as integers 0 to 255, whichever the schema's default used.
class DocumentableFormatColor : public DocumentableFormatBase {
public:
    explicit DocumentableFormatColor(const DocumentableKey& key);
    VELMORA_DOCUMENTABLE_OWN_KIND(Color)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatColor(*this); }
    bool renderEditable(DocumentableValue* value) const override;
    bool toJson(nlohmann::json& target, const DocumentableValue* value) const override;
    bool toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const override;
    bool fromJson(DocumentableValue* value, const nlohmann::json* source) const override;

    // Takes count, form and default from the schema's array; false (with a log line) for one of fewer than three
    // elements, which no editor can show.
    bool assign(const nlohmann::ordered_json& value);

    std::array<float, 4> defaultColor{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t count = 4;
    bool normalized = true;

protected:
    DocumentableFormatColor(const DocumentableFormatColor&) = default;
};

} // namespace Tulm::Studio::IntegrationUI
