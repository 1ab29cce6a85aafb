// The AR registrations come first, as in the program (ProgramRegistrations): this initializer runs before those
// of the libraries, whose own ones ask for factories. The document's hooks reach the expansion as in the program.
#include "studio/ar/ARRegistration.h"
#include "studio/core/ExpansionRegistry.h"

namespace {

[[maybe_unused]] const bool registeredFirst = [] {
    Tulm::Studio::IntegrationUI::registerExpansionAR();
    Tulm::Studio::ExpansionRegistry::connectDocument();
    return true;
}();

} // namespace
