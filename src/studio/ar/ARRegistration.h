#pragma once

namespace Tulm::Studio::IntegrationUI {

class ExpansionAR;

// What the AR expansion registers while the program loads, before the entry point and before the document
// classes' own registrations: the expansion under "AR", the readers and writers of its classes, their property panels,
// its document templates and its type factories (first, so they hold the first type bits). Runs its sequence once;
// later calls return at once. The expansion, or null when "AR" or its class was registered before.
ExpansionAR* registerExpansionAR();

} // namespace Tulm::Studio::IntegrationUI
