#pragma once

namespace Tulm::Studio {

class GlobalContext;

namespace IntegrationUI {
class ExpansionAR;
}

// What the editor registers while the program loads, before the entry point: the GlobalContext, the AR expansion
// under "AR", the core document types' serializers and type factories, and the POI panels and data tables. Runs its sequence once; later calls
// return at once.
void RegisterAtProgramLoad();

// Kept by the sequence for the editor code.
GlobalContext* LoadedGlobalContext();
IntegrationUI::ExpansionAR* LoadedExpansionAR();

} // namespace Tulm::Studio
