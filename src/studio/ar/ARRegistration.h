#pragma once

namespace Tulm::Studio::IntegrationUI {

// What the AR expansion registers while the program loads, before the entry point and before the document
// classes' own registrations: its document templates and type factories (first, so they hold the first type
// bits) and the "Stage (Tour)" stage template. Runs its sequence once; later calls return at once.
void registerExpansionAR();

} // namespace Tulm::Studio::IntegrationUI
