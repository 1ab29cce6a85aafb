#pragma once

#include "studio/document/Identifiable.h"

#include <memory>

namespace Tulm::Studio::IntegrationUI {

class DocumentHolder;

// A named configuration of how the AR client shows POIs (ranges, base height, scale, semantic placement). The
// configuration is a schema-driven document made from the class's template when the object is initialized; until
// then it has none. Owned by the project like any document object.
class POIConfigAR : public Identifiable {
public:
    POIConfigAR();
    ~POIConfigAR() override;

    const std::type_info& typeInfo() const override { return typeid(POIConfigAR); }
    const char* typeName() const override { return "POIConfigAR"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "POIConfigAR"; }

    // Makes the document from the template, once.
    void initialize() override;

    std::unique_ptr<DocumentHolder> document;
};

} // namespace Tulm::Studio::IntegrationUI
