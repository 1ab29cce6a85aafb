#pragma once

#include "studio/schema/DocumentableFormatScalar.h"

namespace Tulm::Studio::IntegrationUI {

// A text field holding a file path, edited as text or chosen through the file dialog. The path is stored relative
// to the current project's folder when the project has a file.
class DocumentableFormatFile : public DocumentableFormatScalar<std::string> {
public:
    DocumentableFormatFile(const DocumentableKey& key, std::string defaultValue);
    VELMORA_DOCUMENTABLE_OWN_KIND(File)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatFile(*this); }
    bool renderEditable(DocumentableValue* value) const override;

    // The dialog's filter list: extensions separated by ",", groups by ";" (the schema writes "|" for ",").
    std::string filters;

protected:
    DocumentableFormatFile(const DocumentableFormatFile&) = default;
    const char* className() const override { return "DocumentableFormatFile"; }
};

} // namespace Tulm::Studio::IntegrationUI
