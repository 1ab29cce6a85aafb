#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class LoaderProject;
class Project;
class Stage;

// Keeps only what a project import takes of one stage record: the items of shape, symbol and route layers. With
// `strip` the appendices of the stage, its layers and the kept items are emptied; in upsert mode they are left out
// instead, so that the existing objects keep their own.
void PruneStageForImport(nlohmann::json& stage, bool strip, int32_t mode);

// "stages"[index] of the loader's document, pruned, built into the project in the mode (1 append, 2 upsert). A
// stage made new is an undoable addition. In upsert mode a matched stage keeps the items of its layers that the
// import does not take (models, point clouds, street views). The document is as loaded afterwards. Null when the
// stage does not read.
Stage* InflateStageForImport(LoaderProject& loader, size_t index, Project* project, int32_t mode, bool strip);

// Merges the stages of the project file into the project; upsert mode empties the undo history afterwards. The
// number of stages imported, or -1 when the file does not read.
int32_t ImportProjectFile(const std::string& path, Project* project, int32_t mode);

} // namespace Tulm::Studio::IntegrationUI
