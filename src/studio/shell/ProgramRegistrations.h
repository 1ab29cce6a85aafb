#pragma once

namespace Tulm::Studio {

class GlobalContext;

namespace IntegrationUI {
class ExpansionAR;
}

// What the editor registers while the program loads, before the entry point: the GlobalContext, the AR expansion
// under "AR", and the core document types' serializers and type factories. Runs its sequence once; later calls
// return at once.
void RegisterAtProgramLoad();

// Kept by the sequence for the editor code.
GlobalContext* LoadedGlobalContext();
IntegrationUI::ExpansionAR* LoadedExpansionAR();

} // namespace Tulm::Studio
