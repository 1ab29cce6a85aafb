/*
 * Runs the AR registrations as one sequence inside the initialiser of a static local, so they
 * happen on the first call and later calls get the stored pointer back.
 */
#include "studio/ar/ARRegistration.h"

#include "studio/ar/ARPanels.h"
#include "studio/ar/ARRecords.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/ExpansionAR.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/document/TypeFactoryRegistry.h"

#include "Tulm/Core/Logger.h"

namespace Tulm::Studio::IntegrationUI {

ExpansionAR* registerExpansionAR() {
    static ExpansionAR* const expansion = [] {
        ExpansionAR* made = ExpansionRegistry::instance().registerExpansion<ExpansionAR>("AR");
        registerARSerializers();
        registerARPanels();
        // A false result is only logged; the sequence still completes and returns the expansion.
        if (!TypeFactoryRegistry::buildWithFirst(registerARTypeFactories)) {
            Tulm::Logger::debug("registerExpansionAR() -> the document classes were registered first : {}",
                                "the AR classes take the later type bits");
        }
        return made;
    }();
    return expansion;
}

} // namespace Tulm::Studio::IntegrationUI
