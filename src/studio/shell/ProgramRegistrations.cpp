#include "studio/shell/ProgramRegistrations.h"

#include "studio/ar/ARRegistration.h"
#include "studio/ar/ExpansionAR.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/TypeFactoryRegistry.h"
#include "studio/shell/EditorWindows.h"
#include "studio/shell/WindowMigrator.h"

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
        // The AR expansion's windows (the state-machine editor's) join the editor windows when it is initialized.
        if (record.ar) {
            record.ar->windowRegistrar = [](const std::string& label, std::function<void()> render,
                                            std::function<bool(bool*)> openState) {
                IntegrationUI::WindowMigrator::instance().registerWindow(
                    [render = std::move(render)](UI::ScreenUI*, int64_t) { render(); }, label, nullptr,
                    std::move(openState));
            };
            record.ar->beginWindow = [](const char* label, bool* open, int flags) {
                return IntegrationUI::BeginEditorWindow(label, open, flags);
            };
            record.ar->endWindow = [] { IntegrationUI::EndEditorWindow(); };
        }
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
