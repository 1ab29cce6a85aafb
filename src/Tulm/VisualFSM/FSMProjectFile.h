#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace Tulm::VisualFSM {

class FSMProject;

// Writes the project into `out` (emptied first) in the given version; on success "version" leads and the
// project's `noDocument` mark goes. A failure logs a FATAL line and leaves the partial document in `out`.
bool SaveFSMProject(FSMProject& project, nlohmann::ordered_json& out, int version);

// Reads a state-machine document into the slot. Null, {} and [] give a fresh project marked `noDocument`. A
// document that does not read logs a FATAL line and leaves the slot's project as it was. Whoever keeps commands
// or views on the slot's project lets go of them before a load replaces it.
bool LoadFSMProject(std::unique_ptr<FSMProject>& slot, const nlohmann::json& document);

} // namespace Tulm::VisualFSM
