// The four AR configurations: the two schema-driven ones and the path finder and POI style.
#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentTemplateRegistry.h"

namespace Tulm::Studio::IntegrationUI {

IndicatorConfigAR::IndicatorConfigAR() = default;
IndicatorConfigAR::~IndicatorConfigAR() = default;

TypeFactoryBase* IndicatorConfigAR::typeFactory() const {
    return &IndicatorConfigARTypeFactory::instance();
}

void IndicatorConfigAR::initialize() {
    if (!document) {
        document = DocumentHolder::fromTemplate(DocumentTemplateRegistry::find(typeid(IndicatorConfigAR)));
    }
}

POIConfigAR::POIConfigAR() = default;
POIConfigAR::~POIConfigAR() = default;

TypeFactoryBase* POIConfigAR::typeFactory() const {
    return &POIConfigARTypeFactory::instance();
}

void POIConfigAR::initialize() {
    if (!document) {
        document = DocumentHolder::fromTemplate(DocumentTemplateRegistry::find(typeid(POIConfigAR)));
    }
}

TypeFactoryBase* PathFinderConfigAR::typeFactory() const {
    return &PathFinderConfigARTypeFactory::instance();
}

TypeFactoryBase* POIStyleAR::typeFactory() const {
    return &POIStyleARTypeFactory::instance();
}

} // namespace Tulm::Studio::IntegrationUI
