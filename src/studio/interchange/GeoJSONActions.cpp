#include "studio/interchange/GeoJSONActions.h"

#include "studio/core/ActionSupport.h"
#include "studio/interchange/ConfirmBoxDelegatorExportGeoJSONOptions.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/interchange/FileAction.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/ExporterGeoJSON.h"
#include "studio/document/ImporterGeoJSON.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/Stage.h"
#include "studio/document/UndoGroup.h"
#include "studio/files/FileSystem.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSTransformer.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/UI/Icons.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The map editor's undo group around an import.
class MapUndoGroup : public UndoGroup {
public:
    void begin(const char* label) override { MapCommands().beginGroup(TranslatedText(label), Icons::Import); }
    void end() override { MapCommands().endGroup(); }
};

// Still a live object of that project: the dialog answers frames after the targets were chosen.
bool isLiveTarget(const Identifiable* target, const Project* project) {
    if (!target || target->isRemoved()) {
        return false;
    }
    const Stage* stage = target->asStage();
    if (const Layer* layer = target->asLayer()) {
        stage = layer->stage;
    }
    return stage && std::find(project->stages.begin(), project->stages.end(), stage) != project->stages.end();
}

} // namespace

bool ImportGeoJSONFile(const std::string& path, const std::vector<Identifiable*>& targets, Project* project) {
    if (!project || targets.empty()) {
        return false;
    }
    ImporterGeoJSON importer;
    for (Identifiable* target : targets) {
        if (isLiveTarget(target, project)) {
            importer.targets.push_back(target);
        }
    }
    if (importer.targets.empty() || !importer.prepare(path)) {
        return false;
    }
    MapUndoGroup group;
    return importer.importAs(*project, Provider::Append, &group);
}

bool ExportGeoJSONList(const GeoJSONExportOptions& options, const std::vector<Identifiable*>& list,
                       const std::string& path, const Project* project) {
    std::unique_ptr<Tulm::Coord::CRSTransformer> transformer;
    if (!options.asIs && options.targetCRS && project && project->crs) {
        const double3& o = project->crsOffset;
        transformer = Tulm::Coord::CRSTransformer::make3D(project->crs, options.targetCRS, true, o.x, o.y, o.z, 0.0,
                                                          0.0, 0.0);
        if (!transformer || !transformer->valid()) {
            Tulm::Logger::fatal("ExporterGeoJSON<json>::exportAs() -> no transformation into the CRS : {}, {}",
                                options.targetCRS->key, path);
            return false;
        }
    }
    ExporterGeoJSON exporter;
    exporter.targets.assign(list.begin(), list.end());
    exporter.options.annotationPolygonType = options.annotationPolygonType;
    exporter.options.identifierType = options.identifierType;
    exporter.options.transformer = transformer.get();
    return exporter.exportAs(path);
}

std::string ExportFileName(const std::string& prefix, const std::string& stageName, std::vector<std::string>& taken) {
    std::string name = prefix + stageName;
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        name = "_" + name;
    }
    std::string unique = name;
    for (int n = 2; std::find(taken.begin(), taken.end(), unique) != taken.end(); ++n) {
        unique = name + " (" + std::to_string(n) + ")";
    }
    taken.push_back(unique);
    return unique;
}

int32_t ExportGeoJSONToFolder(const GeoJSONExportOptions& options, const std::string& folder,
                              const Project* project) {
    int32_t written = 0;
    std::vector<std::string> taken;
    for (const auto& list : options.itemLists) {
        const Layer* first = list.empty() || !list.front() ? nullptr : list.front()->asLayer();
        if (!first || !first->stage) {
            continue;
        }
        const std::filesystem::path file =
            std::filesystem::path(folder) / (ExportFileName(options.prefix, first->stage->name, taken) + ".geojson");
        if (ExportGeoJSONList(options, list, file.string(), project)) {
            ++written;
        }
    }
    return written;
}

void FileAction::ImportGeoJSON(const std::vector<Identifiable*>& targets) {
    if (targets.empty()) {
        return;
    }
    NFD::FileBrowser::Options dialog;
    dialog.message = TranslatedText("Import GeoJSON");
    dialog.filterList = "geojson";
    dialog.flags = 1;
    // The menu's list is scratch: the callback keeps its own copy.
    NFD::FileBrowser::instance().request(
        NFD::FileBrowser::OPEN, dialog,
        [targets, project = GlobalContext::Instance()->project](NFD::FileBrowser::Result result,
                                                                const std::vector<const char*>& paths) {
            if (result != NFD::FileBrowser::ACCEPTED || paths.empty() || !paths[0] ||
                GlobalContext::Instance()->project != project) {
                return;
            }
            if (!ImportGeoJSONFile(paths[0], targets, project)) {
                Notification::post(Notification::ERROR, TranslatedText("Not Imported"),
                                   FileSystem::normalizeUTF8(paths[0]) + "\n" +
                                       TranslatedText("is not a GeoJSON file that can be imported"));
            }
        });
}

void FileAction::ExportGeoJSON() {
    ConfirmBoxManager::instance().open<ConfirmBoxDelegatorExportGeoJSONOptions>(
        [](ConfirmBoxDelegatorExportGeoJSONOptions* box, int result) {
            if (result != 2) {
                return;
            }
            NFD::FileBrowser::Options dialog;
            dialog.flags = 1;
            const Project* project = GlobalContext::Instance()->project;
            if (box->options.all) {
                dialog.message = TranslatedText("Export all stages to folder as GeoJSON");
                NFD::FileBrowser::instance().request(
                    NFD::FileBrowser::PICK_FOLDER, dialog,
                    [options = box->options, project](NFD::FileBrowser::Result answer,
                                                      const std::vector<const char*>& paths) {
                        if (answer == NFD::FileBrowser::ACCEPTED && !paths.empty() && paths[0] &&
                            GlobalContext::Instance()->project == project) {
                            const int32_t written = ExportGeoJSONToFolder(options, paths[0], project);
                            if (written < int32_t(options.itemLists.size())) {
                                Notification::post(Notification::ERROR, TranslatedText("Not Exported"),
                                                   FileSystem::normalizeUTF8(paths[0]) + "\n" +
                                                       TranslatedText("not every stage could be written"));
                            }
                        }
                    });
                return;
            }
            dialog.message = TranslatedText("Export a stage as GeoJSON");
            dialog.filterList = "geojson";
            NFD::FileBrowser::instance().request(
                NFD::FileBrowser::SAVE, dialog,
                [options = box->options, project](NFD::FileBrowser::Result answer,
                                                  const std::vector<const char*>& paths) {
                    if (answer == NFD::FileBrowser::ACCEPTED && !paths.empty() && paths[0] &&
                        GlobalContext::Instance()->project == project && !options.itemLists.empty()) {
                        if (!ExportGeoJSONList(options, options.itemLists.front(), paths[0], project)) {
                            Notification::post(Notification::ERROR, TranslatedText("Not Exported"),
                                               FileSystem::normalizeUTF8(paths[0]) + "\n" +
                                                   TranslatedText("the file could not be written"));
                        }
                    }
                });
        });
}

} // namespace Tulm::Studio::IntegrationUI
