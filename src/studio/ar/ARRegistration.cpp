#include "studio/ar/ARRegistration.h"

#include "studio/ar/ARDocuments.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/core/StageTemplateRegistry.h"
#include "studio/document/TypeFactoryRegistry.h"

#include "Tulm/Core/Logger.h"

namespace Tulm::Studio::IntegrationUI {

void registerExpansionAR() {
    static const bool done = [] {
        if (!TypeFactoryRegistry::buildWithFirst(registerARTypeFactories)) {
            Tulm::Logger::debug("registerExpansionAR() -> the document classes were registered first : {}",
                                "the AR classes take the later type bits");
        }
        StageTemplateRegistry::add(kStageTourTemplate, arDocumentText(ARDocument::StageTour));
        return true;
    }();
    (void)done;
}

} // namespace Tulm::Studio::IntegrationUI
