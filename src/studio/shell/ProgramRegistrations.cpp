#include "studio/shell/ProgramRegistrations.h"

#include "studio/ar/ARRegistration.h"
#include "studio/ar/ExpansionAR.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/TypeFactoryRegistry.h"
#include "studio/fsm/ExpansionVisualFSM.h"

namespace Tulm::Studio {

namespace {

struct Loaded {
    GlobalContext* global = nullptr;
    IntegrationUI::ExpansionAR* ar = nullptr;
};

Loaded& loaded() {
    static Loaded record;
    return record;
}

} // namespace

void RegisterAtProgramLoad() {
    static const bool done = [] {
        Loaded& record = loaded();
        record.global = GlobalContext::Instance();
        // Before anything asks for a factory: the AR classes take the first type bits.
        record.ar = IntegrationUI::registerExpansionAR();
        ExpansionRegistry::connectDocument();
        // The state-machine editor's window, until the AR expansion carries it.
        ExpansionRegistry::instance().registerExpansion<VisualFSM::ExpansionVisualFSM>("VisualFSM");
        // The core types' serializers and factories fill in on first use: touching them here means a lookup
        // succeeds before any project is loaded, and that they are destroyed after everything made later.
        IntegrationUI::DeserializerRegistry::instance();
        IntegrationUI::SerializerRegistry::instance();
        IntegrationUI::TypeFactoryRegistry::instance();
        return true;
    }();
    (void)done;
}

GlobalContext* LoadedGlobalContext() {
    return loaded().global;
}

IntegrationUI::ExpansionAR* LoadedExpansionAR() {
    return loaded().ar;
}

} // namespace Tulm::Studio
