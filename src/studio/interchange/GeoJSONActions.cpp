/*
 * Moves GeoJSON features into and out of the current project. An import first narrows the chosen
 * targets to live ones and parses the file, then may ask for a project CRS, and at last reads the
 * features inside an undo group on the map editor's history. An export turns the chosen layer
 * lists into one file or a folder of files, converting coordinates on the way when a target CRS is
 * set. Dialogs and questions answer in later frames, so their callbacks hold copies of what they
 * need and compare the current project with the one they started from before touching it.
 */
#include "studio/interchange/GeoJSONActions.h"

#include "studio/core/ActionSupport.h"
#include "studio/interchange/CommandProjectConvertCRS.h"
#include "studio/commands/CommandItemAddOrRemove.h"
#include "studio/interchange/ConfirmBoxDelegatorExportGeoJSONOptions.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/interchange/FileAction.h"
#include "studio/interchange/ProjectCRSOffer.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/widgets/PopupApplyCRS.h"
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
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The map editor's undo group around an import.
class MapUndoGroup : public UndoGroup {
public:
    // Forwards to the map editor's history, so that commands pushed between begin and end land in
    // one entry there.
    void begin(const char* label) override { MapCommands().beginGroup(TranslatedText(label), Icons::Import); }
    void end() override { MapCommands().endGroup(); }
};

// Still a live object of that project: the dialog answers frames after the targets were chosen.
bool isLiveTarget(const Identifiable* target, const Project* project) {
    if (!target || target->isRemoved()) {
        return false;
    }
    // A layer is judged by the stage that owns it, a stage by itself. A target that is neither, or
    // a layer without a stage, leaves this null and counts as not live.
    const Stage* stage = target->asStage();
    if (const Layer* layer = target->asLayer()) {
        stage = layer->stage;
    }
    return stage && std::find(project->stages.begin(), project->stages.end(), stage) != project->stages.end();
}

} // namespace

bool PrepareGeoJSONImport(ImporterGeoJSON& importer, const std::string& path,
                          const std::vector<Identifiable*>& targets, const Project* project) {
    // Cleared before the first return, so a refused call does not leave targets from an earlier
    // one behind.
    importer.targets.clear();
    if (!project) {
        return false;
    }
    for (Identifiable* target : targets) {
        if (isLiveTarget(target, project)) {
            importer.targets.push_back(target);
        }
    }
    // The file is parsed only when at least one target survived the filter.
    return !importer.targets.empty() && importer.prepare(path);
}

bool ImportPreparedGeoJSON(ImporterGeoJSON& importer, Project* project) {
    // Targets can go while a question about the import shows.
    std::erase_if(importer.targets, [project](const Identifiable* target) { return !isLiveTarget(target, project); });
    if (!project || importer.targets.empty()) {
        return false;
    }
    // Item counts of the layers named directly as targets, taken before the readers append to
    // them. The loop after the import uses them to tell new items from old ones.
    std::vector<std::pair<Layer*, size_t>> before;
    for (Identifiable* target : importer.targets) {
        if (Layer* layer = target->asLayer()) {
            before.emplace_back(layer, layer->items.size());
        }
    }
    // The group is opened after the early return above, so an import without targets adds no
    // entry. The scope stays open until the function ends and so also takes in the commands pushed
    // after the import.
    MapUndoGroup group;
    UndoGroupScope undo(&group, "GeoJSON - Import");
    const bool imported = importer.importAs(*project, Provider::Append, &group);
    // The readers append the items themselves: each is recorded as added, so that undo takes the import back.
    for (const auto& [layer, count] : before) {
        // A layer that held 5 items and now holds 8 gets commands for the indices 5, 6 and 7. They
        // are pushed without a redo() call, because the items are in the layer already; the stored
        // index tells the command where the item sits.
        for (size_t index = count; index < layer->items.size(); ++index) {
            MapCommands().push<CommandItemAddOrRemove<CommandFacing::Add>>(project, layer, layer->items[index])->index =
                index;
        }
    }
    // The result is returned after the recording, so items appended by an import that reports
    // failure are recorded too.
    return imported;
}

bool ImportGeoJSONFile(const std::string& path, const std::vector<Identifiable*>& targets, Project* project) {
    ImporterGeoJSON importer;
    return PrepareGeoJSONImport(importer, path, targets, project) && ImportPreparedGeoJSON(importer, project);
}

bool ImportGeoJSONWithProjectCRS(ImporterGeoJSON& importer, const ProjectCRSOffer& offer, bool convert,
                                 Project* project) {
    if (!project || !offer.crs) {
        return false;
    }
    // This outer group encloses the CRS change and the group that ImportPreparedGeoJSON() opens
    // itself, so one undo step takes back both.
    MapUndoGroup group;
    UndoGroupScope undo(&group, "GeoJSON - Import");
    // A CRS given in the meantime stays: the import converts into it.
    if (!project->crs) {
        // The command gets the old and the new CRS and origin, which is what it needs to go either
        // way. redo() applies it here, before the import below, so that the features are read
        // against the new CRS and origin.
        MapCommands()
            .push<CommandProjectConvertCRS>(project, project->crs, offer.crs, project->crsOffset, offer.origin,
                                            convert)
            ->redo();
        // The origin's z points south in the y-up frame, so its negative is the northing that the
        // log shows.
        Tulm::Logger::info("FileAction::ImportGeoJSON() -> project CRS applied : {}, origin ({}, {})", offer.crs->key,
                           offer.origin.x, -offer.origin.z);
    }
    return ImportPreparedGeoJSON(importer, project);
}

bool ExportGeoJSONList(const GeoJSONExportOptions& options, const std::vector<Identifiable*>& list,
                       const std::string& path, const Project* project) {
    // Stays null when the options say as-is, when no target CRS is set or when the project has no
    // CRS to convert from; the exporter then gets a null transformer.
    std::unique_ptr<Tulm::Coord::CRSTransformer> transformer;
    if (!options.asIs && options.targetCRS && project && project->crs) {
        // The origin is kept in the editor's y-up frame (X, altitude, -Y); the transformer takes east, north, up.
        const double3& o = project->crsOffset;
        // A crsOffset of (200000, 30, -600000) is passed as east 200000, north 600000, up 30.
        transformer = Tulm::Coord::CRSTransformer::make3D(project->crs, options.targetCRS, true, o.x, -o.z, o.y, 0.0,
                                                          0.0, 0.0);
        // Returning before the exporter is given the path leaves a file that is already there
        // untouched.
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
    // The exporter borrows the pointer. The transformer is declared before the exporter and so is
    // destroyed after it.
    exporter.options.transformer = transformer.get();
    return exporter.exportAs(path);
}

// Prefix "A/" and stage "Level 1" give "A_Level 1"; a second stage of that name gives "A_Level 1
// (2)", a third "A_Level 1 (3)". The extension is left to the caller.
std::string ExportFileName(const std::string& prefix, const std::string& stageName, std::vector<std::string>& taken) {
    std::string name = prefix + stageName;
    for (char& c : name) {
        // Without the cast, bytes of a UTF-8 character are negative where char is signed, would
        // pass the test below 0x20 and be replaced.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) {
            c = '_';
        }
    }
    // The three refused names become "_", "_." and "_..".
    if (name.empty() || name == "." || name == "..") {
        name = "_" + name;
    }
    std::string unique = name;
    // Counting starts at 2 because the plain name stands for the first. The number is put after
    // the original name each time, so suffixes do not pile up.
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
        // The first entry of a list gives the stage whose name the file gets. A list that is
        // empty, or whose first entry is null, no layer or a layer without a stage, is passed over
        // and not counted.
        const Layer* first = list.empty() || !list.front() ? nullptr : list.front()->asLayer();
        if (!first || !first->stage) {
            continue;
        }
        // The name joins `taken` before the write, so a file that fails to write still uses up its
        // name.
        const std::filesystem::path file =
            std::filesystem::path(folder) / (ExportFileName(options.prefix, first->stage->name, taken) + ".geojson");
        if (ExportGeoJSONList(options, list, file.string(), project)) {
            ++written;
        }
    }
    return written;
}

namespace {

void postNotImported(const std::string& path) {
    Notification::post(Notification::ERROR, TranslatedText("Not Imported"),
                       FileSystem::normalizeUTF8(path) + "\n" +
                           TranslatedText("is not a GeoJSON file that can be imported"));
}

// A project without a CRS would take the file's positions as they are: it is offered one first, and the import
// waits for the answer. Cancel imports nothing.
void offerProjectCRS(std::shared_ptr<ImporterGeoJSON> importer, const ProjectCRSOffer& offer, const std::string& path,
                     Project* project) {
    char origin[96];
    // Subtracting from 0.0 instead of negating keeps a z of 0 from printing as "-0". An origin of
    // x 200000 and z -600000 shows as "200000, 600000".
    std::snprintf(origin, sizeof origin, "%.0f, %.0f", offer.origin.x, 0.0 - offer.origin.z);
    const std::string message =
        FileSystem::normalizeUTF8(std::filesystem::path(path).filename().string()) + "\n\n" +
        TranslatedText("The file's coordinate reference system") + ": " +
        offer.fileCRS->description + "\n" + TranslatedText("For the project") + ": " + offer.crs->description + "\n" +
        TranslatedText("Origin") + ": " + origin + "\n\n" + TranslatedText("Cancel imports nothing.");
    // The callback shares ownership of the importer, so the parsed file outlives this function and
    // is there when the question is answered.
    PopupApplyCRS* box = ConfirmBoxManager::instance().openWithId<PopupApplyCRS>(
        ConfirmBoxManager::idOf<ProjectCRSOffer>(), TranslatedText("Apply new CRS to current project.."),
        Icons::CoordinateSystem, [importer, offer, path, project](PopupApplyCRS* answered, int result) {
            // Only result 2 goes on to import. The project pointer is compared before it is used,
            // since the project may have been replaced while the question was showing.
            if (result != 2 || GlobalContext::Instance()->project != project) {
                Tulm::Logger::info("FileAction::ImportGeoJSON() -> no project CRS, nothing imported : {}", path);
                return;
            }
            if (!ImportGeoJSONWithProjectCRS(*importer, offer, answered->convert, project)) {
                postNotImported(path);
            }
        });
    box->message = message;
    // The project's own coordinates have no CRS to convert from.
    box->convert = false;
    Tulm::Logger::info("FileAction::ImportGeoJSON() -> offers the project CRS : {}, origin ({}), {}", offer.crs->key,
                       origin, path);
}

} // namespace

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
            // The emptiness test has to come before paths[0] is read. Here too, a project replaced
            // in the meantime ends the import, without a message.
            if (result != NFD::FileBrowser::ACCEPTED || paths.empty() || !paths[0] ||
                GlobalContext::Instance()->project != project) {
                return;
            }
            const std::string path = paths[0];
            // Shared because the CRS question, if one is asked, needs the importer after this
            // callback has returned.
            auto importer = std::make_shared<ImporterGeoJSON>();
            if (!PrepareGeoJSONImport(*importer, path, targets, project)) {
                postNotImported(path);
                return;
            }
            ProjectCRSOffer offer;
            // A project that has a CRS skips the offer, as does a file for which OfferProjectCRS()
            // finds nothing to offer; both go straight to the import.
            if (!project->crs && OfferProjectCRS(*importer, offer)) {
                offerProjectCRS(importer, offer, path, project);
                return;
            }
            if (!ImportPreparedGeoJSON(*importer, project)) {
                postNotImported(path);
            }
        });
}

// Works in two steps: the options box answers first, and its answer decides between a folder
// dialog for all stages and a save dialog for one.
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
                // The options are copied into the callback, because the folder dialog answers
                // after the box's own callback has ended.
                NFD::FileBrowser::instance().request(
                    NFD::FileBrowser::PICK_FOLDER, dialog,
                    [options = box->options, project](NFD::FileBrowser::Result answer,
                                                      const std::vector<const char*>& paths) {
                        if (answer == NFD::FileBrowser::ACCEPTED && !paths.empty() && paths[0] &&
                            GlobalContext::Instance()->project == project) {
                            const int32_t written = ExportGeoJSONToFolder(options, paths[0], project);
                            // Lists that were passed over count as missing too: 3 files from 4
                            // lists post the error, while the 3 files stay.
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
                    // Only the first list is written here, so an options box that left no list
                    // must be caught before front() is called.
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
