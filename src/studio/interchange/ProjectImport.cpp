/*
 * Merges the stages of another project file into the open project, either appended or matched onto
 * stages already there. ImportProject gets a path from the file browser and a mode from a confirm
 * box, then ImportProjectFile loads the document and walks its stage list by index. Each record is
 * pruned in place, handed to the loader and put back. The built stage is then corrected: a new one
 * is added again through a command, a matched one regains the layers and items the import left
 * out. Those corrections rest on copies taken before the loader runs.
 */
#include "studio/interchange/ProjectImport.h"

#include "studio/core/ActionSupport.h"
#include "studio/interchange/ConfirmBoxDelegatorImportOptions.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/interchange/FileAction.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/interchange/LoaderProject.h"
#include "studio/core/Notification.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/commands/CommandFacing.h"
#include "studio/commands/CommandStageGroupable.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/files/FileSystem.h"

#include "Tulm/UI/Icons.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Used both to prune the file's records and to restore the project's own items, so the two stay
// opposite: a type added here takes its items from the file and is no longer restored in upsert
// mode.
bool keepsItems(int32_t layerType) {
    return layerType == LayerType::Shape || layerType == LayerType::Symbol || layerType == LayerType::Route;
}

void dropAppendices(nlohmann::json& object, bool strip, int32_t mode) {
    if (!strip || !object.is_object()) {
        return;
    }
    auto it = object.find("appendices");
    if (it == object.end()) {
        return;
    }
    // Outside upsert mode the emptied container keeps its kind: {"a":1} becomes {} and [1,2]
    // becomes [], while any other value becomes [].
    if (mode == Provider::Upsert) {
        object.erase(it); // an existing object keeps what it has; a new one gets none
    } else {
        *it = it->is_object() ? nlohmann::json::object() : nlohmann::json::array();
    }
}

template <typename F> void forEachElement(nlohmann::json& list, F&& f) {
    // Iterating a JSON number or string would visit the value itself as one element, so only real
    // containers are walked. The callback gets a reference and may change the element in place.
    if (list.is_array() || list.is_object()) {
        for (auto& element : list) {
            f(element);
        }
    }
}

} // namespace

void PruneStageForImport(nlohmann::json& stage, bool strip, int32_t mode) {
    if (!stage.is_object()) {
        return;
    }
    dropAppendices(stage, strip, mode);
    auto layers = stage.find("layers");
    if (layers == stage.end()) {
        return;
    }
    forEachElement(*layers, [&](nlohmann::json& layer) {
        if (!layer.is_object()) {
            return;
        }
        auto type = layer.find("layerType");
        const int32_t layerType = type != layer.end() && type->is_number_integer() ? type->get<int32_t>() : 0;
        auto items = layer.find("items");
        if (items != layer.end()) {
            if (!keepsItems(layerType)) {
                *items = items->is_object() ? nlohmann::json::object() : nlohmann::json::array();
            } else {
                forEachElement(*items, [&](nlohmann::json& item) { dropAppendices(item, strip, mode); });
            }
        }
        dropAppendices(layer, strip, mode);
    });
}

Stage* InflateStageForImport(LoaderProject& loader, size_t index, Project* project, int32_t mode, bool strip) {
    nlohmann::json& document = loader.document();
    auto stages = document.is_object() ? document.find("stages") : document.end();
    if (!project || stages == document.end() || !stages->is_array() || index >= stages->size()) {
        return nullptr;
    }
    nlohmann::json& record = (*stages)[index];
    // The loader is given an index, not a record, so the pruning has to happen inside its
    // document. The full record is moved back right after the load, before the null check, so a
    // stage that does not read leaves the document whole too.
    nlohmann::json kept = record;
    PruneStageForImport(record, strip, mode);

    // What the import leaves out of an existing stage must survive its update.
    std::unordered_set<const Stage*> existing(project->stages.begin(), project->stages.end());
    std::unordered_map<Layer*, std::vector<Item*>> untouched;
    std::unordered_map<const Stage*, std::vector<Layer*>> layersBefore;
    if (mode == Provider::Upsert) {
        // Which stage the record matches is known only once the loader returns, so the layer order
        // of every stage is copied, with the items of each layer whose type the import skips.
        for (Stage* stage : project->stages) {
            layersBefore.emplace(stage, stage->layers);
            for (Layer* layer : stage->layers) {
                if (layer && !keepsItems(layer->layerType)) {
                    untouched.emplace(layer, layer->items);
                }
            }
        }
    }

    Stage* stage = loader.InflateStage(index, project, mode);
    record = std::move(kept);
    if (!stage) {
        return nullptr;
    }
    if (existing.count(stage) == 0) {
        // Recorded as an addition: taken out of the group the loader put it in and added back through the command.
        if (StageGroup* group = stage->group()) {
            auto& members = group->members;
            // The stage leaves the member list first, so that the command finds the group as it
            // was before the addition.
            members.erase(std::remove(members.begin(), members.end(), stage), members.end());
            IssueCommand<CommandStageGroupableAddOrRemove<CommandFacing::Add>>(true, stage, group);
        }
    } else {
        // A layer of the stage that the file does not list stays where it was.
        auto before = layersBefore.find(stage);
        if (before != layersBefore.end()) {
            // Going up from index 0 puts each missing layer back behind its earlier neighbours.
            // With A, B, C before and only C after the load, A goes in at 0 and B at 1, which
            // gives A, B, C again. Where the list is now shorter than the old index, min() puts
            // the layer at the end.
            for (size_t i = 0; i < before->second.size(); ++i) {
                Layer* layer = before->second[i];
                auto& layers = stage->layers;
                if (layer && std::find(layers.begin(), layers.end(), layer) == layers.end()) {
                    layers.insert(layers.begin() + std::ptrdiff_t(std::min(i, layers.size())), layer);
                    stage->pendingFlags |= Stage::LayersChanged;
                }
            }
        }
        for (Layer* layer : stage->layers) {
            auto it = layer ? untouched.find(layer) : untouched.end();
            // The type is tested again because the update may have changed it: a layer that is now
            // a shape, symbol or route layer takes its items from the file, not the old ones.
            if (it != untouched.end() && !keepsItems(layer->layerType)) {
                layer->items = it->second;
                layer->pendingFlags |= Layer::ItemsChanged;
            }
        }
    }
    return stage;
}

int32_t ImportProjectFile(const std::string& path, Project* project, int32_t mode) {
    LoaderProject loader;
    if (!project || !loader.load(path)) {
        return -1;
    }
    // The stages of one append are one entry in the history.
    const bool grouped = mode != Provider::Upsert;
    if (grouped) {
        MapCommands().beginGroup(TranslatedText("Project - Import"), Icons::Import);
    }
    int32_t imported = 0;
    // The list is looked up anew on each pass, since InflateStageForImport rewrites the document
    // while it works. A null stage is skipped without ending the import: of three records with a
    // bad second one, the result is 2.
    for (size_t i = 0;; ++i) {
        const nlohmann::json& document = loader.document();
        auto stages = document.is_object() ? document.find("stages") : document.end();
        if (stages == document.end() || !stages->is_array() || i >= stages->size()) {
            break;
        }
        if (InflateStageForImport(loader, i, project, mode, true)) {
            ++imported;
        }
    }
    if (grouped) {
        MapCommands().endGroup();
    }
    if (mode == Provider::Upsert) {
        // Objects were changed in place, outside the history.
        MapCommands().clear();
    }
    return imported;
}

void FileAction::ImportProject() {
    NFD::FileBrowser::Options options;
    options.message = TranslatedText("Import Project");
    options.filterList = "vlproj";
    options.flags = 1;
    NFD::FileBrowser::instance().request(
        NFD::FileBrowser::OPEN, options, [](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
            if (result != NFD::FileBrowser::ACCEPTED || paths.empty() || !paths[0]) {
                return;
            }
            // Copied out of the browser's pointers and captured by value below, because the box
            // may answer after this callback has returned.
            std::string path = paths[0];
            ConfirmBoxManager::instance().open<ConfirmBoxDelegatorImportOptions>(
                [path](ConfirmBoxDelegatorImportOptions* box, int answer) {
                    // Only answer 2 imports. The project and the mode are read at the answer, not
                    // when the browser opened. A file that loads but holds no stages returns 0 and
                    // gets no toast.
                    if (answer == 2) {
                        if (ImportProjectFile(path, GlobalContext::Instance()->project, box->mode) < 0) {
                            Notification::post(Notification::ERROR, TranslatedText("Not Imported"),
                                               FileSystem::normalizeUTF8(path) + "\n" +
                                                   TranslatedText("is not a project that can be imported"));
                        }
                    }
                },
                std::string(TranslatedText("Import A Project")), std::string(Icons::Import));
        });
}

} // namespace Tulm::Studio::IntegrationUI
