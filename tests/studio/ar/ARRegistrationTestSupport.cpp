// The AR registrations come first, as in the program (ProgramRegistrations): this initializer runs before those
// of the libraries, whose own ones ask for factories.
#include "studio/ar/ARRegistration.h"

namespace {

[[maybe_unused]] const bool registeredFirst = (Tulm::Studio::IntegrationUI::registerExpansionAR(), true);

} // namespace
