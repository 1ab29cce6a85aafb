#pragma once

#include "studio/document/Identifiable.h"

#include <memory>

namespace Tulm::Studio::IntegrationUI {

class DocumentHolder;

// A named configuration of the AR client's navigation indicators (ground, turn-spot, indoor and next-step
// indicators with their models). The configuration is a schema-driven document made from the class's template
// when the object is initialized; until then it has none. Owned by the project like any document object.
class IndicatorConfigAR : public Identifiable {
public:
    IndicatorConfigAR();
    ~IndicatorConfigAR() override;

    const std::type_info& typeInfo() const override { return typeid(IndicatorConfigAR); }
    const char* typeName() const override { return "IndicatorConfigAR"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "IndicatorConfigAR"; }

    // Makes the document from the template, once.
    void initialize() override;

    std::unique_ptr<DocumentHolder> document;
};

} // namespace Tulm::Studio::IntegrationUI
