/*
 * Gathers the files a project's AR content refers to and writes them as a JSON list beside the
 * project file. Save walks the stages and then the project's AR appendix into one Collected, and
 * turns that into entries: the project file first, then the assets, then the indicator models.
 * Assets are held as objects, models only as path text from a JSON document, so insideFolder must
 * accept a text before its file is touched. A missing or refused file costs its own entry, not the
 * list.
 */
#include "studio/ar/DownloadListSaver.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/IndicatorModels.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/TourAR.h"
#include "studio/core/Notification.h"
#include "studio/document/Asset.h"
#include "studio/document/ItemAssetable.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"
#include "studio/document/Stage.h"
#include "studio/files/FileSystem.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/ReplaceFile.h"

#include <nlohmann/json.hpp>
#include <tsl/ordered_set.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace Tulm::Studio::IntegrationUI {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// The files of one list, each once, in the order of first use.
struct Collected {
    // Insertion order becomes the order of the entries, and a second insert changes nothing: an
    // asset shown in two stages gives one entry at its first place.
    tsl::ordered_set<Asset*> assets;
    tsl::ordered_set<std::string> paths;

    // Null is dropped here, so the collectors can hand over the result of a lookup without testing
    // it.
    void add(Asset* asset) {
        if (asset) {
            assets.insert(asset);
        }
    }
};

void collectStage(const Stage& stage, Collected& out) {
    // The lookup is by type id, which is what the static_cast relies on. A stage without this
    // appendix still has its layers walked below.
    if (const auto* own = static_cast<const AppendixARStage*>(stage.findAppendix(typeid(AppendixARStage)))) {
        out.add(liveAssetOf(own->map));
        out.add(liveAssetOf(own->ibl));
        out.add(liveAssetOf(own->hf));
    }
    for (const Layer* layer : stage.layers) {
        if (layer->layerType == LayerType::Tour) {
            const auto* tour = static_cast<const TourAR*>(layer->findAppendix(typeid(TourAR)));
            // A preview only removed (not gone) still counts.
            const ReferenceInfo* record = tour ? tour->preview.info() : nullptr;
            // The target is read only through a record that is not disposed. A Tour layer with no
            // appendix, no preview or a preview that is not an asset ends as null, which add
            // drops.
            Statable* preview = record && !record->isDisposed() ? tour->preview.target() : nullptr;
            out.add(preview && preview->asIdentifiable() ? preview->asIdentifiable()->asAsset() : nullptr);
        } else if (layer->layerType == LayerType::Object) {
            for (const Item* item : layer->items) {
                if (const ItemAssetable* shown = item->asItemAssetable()) {
                    out.add(liveAssetOf(shown->asset));
                } else if (item->typeInfo() == typeid(InfoPanelARItem)) {
                    // The type comparison before this matches InfoPanelARItem exactly, so the cast
                    // holds; a class derived from it would need a branch of its own.
                    const auto* panel = static_cast<const InfoPanelARItem*>(item);
                    out.add(liveAssetOf(panel->image1));
                    out.add(liveAssetOf(panel->header));
                    out.add(liveAssetOf(panel->frame));
                }
            }
        }
    }
}

void collectProject(const AppendixARProject& appendix, Collected& out) {
    if (Statable::checkAlive(appendix.indicatorConfig) && appendix.indicatorConfig->document) {
        ordered_json document;
        // The models are looked up by key in the document's JSON form, so a key renamed in the
        // configuration must be renamed here too, or its models silently drop out of the list.
        appendix.indicatorConfig->document->toJson(document);
        for (const char* section : {"ground", "turnspot", "indoor", "nextstep"}) {
            const auto models = document.find(section);
            const ordered_json* list = models != document.end() && models->is_object() && models->contains("models")
                                           ? &(*models)["models"]
                                           : nullptr;
            // A section that is absent, is not an object or has no models array is passed over,
            // and the remaining sections are still read.
            if (!list || !list->is_array()) {
                continue;
            }
            // For {"ground": {"models": [{"asset": "a.glb"}, {"asset": ""}, 7]}} only a.glb is
            // kept: the empty text and the entry that is not an object are skipped.
            for (const ordered_json& model : *list) {
                const auto asset = model.is_object() ? model.find("asset") : model.end();
                if (model.is_object() && asset != model.end() && asset->is_string() &&
                    !asset->get_ref<const std::string&>().empty()) {
                    out.paths.insert(asset->get<std::string>());
                }
            }
        }
    }
    if (Statable::checkAlive(appendix.poiStyle)) {
        out.add(liveAssetOf(appendix.poiStyle->atlas));
        out.add(liveAssetOf(appendix.poiStyle->signPOI));
    }
}

// A file of 4294967301 bytes is listed with size 5, as the cast keeps the low 32 bits.
ordered_json entry(uint32_t checksum, const std::string& path, uint64_t size) {
    // Keys in alphabetical order, sizes of 4 GiB and more wrapped to 32 bits, as clients read them.
    return ordered_json{{"checksum", checksum}, {"path", path}, {"size", uint32_t(size)}};
}

// The indicator model file a text names, inside the project's folder; an absolute text or one that climbs out of
// the folder names nothing: such files would be read and offered to the server from anywhere.
bool insideFolder(const fs::path& folder, const std::string& text, fs::path& resolved) {
    const fs::path relative = FileSystem::toPath(text);
    if (relative.empty() || relative.is_absolute()) {
        return false;
    }
    std::error_code error;
    // Both paths are made canonical before they are compared, so links and dot-dot parts in the
    // existing portion are resolved. The weak form also accepts a file that does not exist yet,
    // which Save needs for models it has still to write.
    const fs::path base = fs::weakly_canonical(folder, error);
    if (error) {
        return false;
    }
    const fs::path candidate = fs::weakly_canonical(base / relative, error);
    if (error) {
        return false;
    }
    // With the folder /p, the text ../x/a.glb gives ../x/a.glb here and is refused, while
    // m/../a.glb gives a.glb and passes. Comparing whole path components keeps a neighbour such as
    // /p2 from counting as part of /p. An empty result means that no relative path exists, as
    // between two drives.
    const fs::path inside = candidate.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") {
        return false;
    }
    resolved = candidate;
    return true;
}

} // namespace

bool DownloadListSaver::Exists(const Project* project) {
    return project && !project->filePath.empty() &&
           FileSystem::fileExists(FileSystem::stemSuffixed(FileSystem::toPath(project->filePath), kSuffix));
}

bool DownloadListSaver::Save(Project* project) {
    if (!project || project->filePath.empty()) {
        Tulm::Logger::debug("DownloadListSaver::Save() -> project is not saved to a disk yet");
        return false;
    }
    const fs::path file = FileSystem::toPath(project->filePath);
    const fs::path folder = file.parent_path();
    const fs::path list = FileSystem::stemSuffixed(file, kSuffix);
    Collected collected;
    for (const Stage* stage : project->stages) {
        collectStage(*stage, collected);
    }
    if (const auto* appendix = static_cast<const AppendixARProject*>(project->findAppendix(typeid(AppendixARProject)))) {
        collectProject(*appendix, collected);
    }
    // Only the assets are counted, so a project that names indicator models alone gets no list
    // either.
    if (collected.assets.empty()) {
        std::error_code error;
        // The error_code form does not throw, so a list that was never there is no problem.
        fs::remove(list, error);
        Tulm::Logger::debug("DownloadListSaver::Save() -> no assets found");
        return false;
    }

    ordered_json document;
    // The reference stays valid because document gets no other key; ordered_json keeps its members
    // in a vector, and adding one could move them.
    ordered_json& assets = document["assets"];
    assets = ordered_json::array();
    // The bare file name is enough, as the list lies in the same folder. Checksum and size are
    // read from the disk, so the project must be written before Save is called.
    assets.push_back(entry(uint32_t(FileSystem::checksum(file)), FileSystem::toUTF8String(file.filename()),
                           FileSystem::fileSize(file)));
    for (Asset* asset : collected.assets) {
        // A checksum of 0 is taken to mean that the file is missing.
        if (asset->checksum() == 0) {
            Tulm::Logger::warn("DownloadListSaver::Save() -> file not exists : {}, skipped (asset {})", asset->filePath(),
                               asset->displayName());
            continue;
        }
        assets.push_back(
            entry(asset->checksum(), asset->relativePath(""), FileSystem::fileSize(FileSystem::toPath(asset->filePath()))));
    }
    bool writeFailed = false;
    for (const std::string& text : collected.paths) {
        fs::path resolved;
        if (!insideFolder(folder, text, resolved)) {
            Tulm::Logger::warn("DownloadListSaver::Save() -> file outside the project folder : {}, skipped", text);
            continue;
        }
        // A model of the studio's own that the folder lacks is put there, for the client to fetch with the rest;
        // whatever the folder holds at that place (the user's own model) is left as it is. After one write that
        // failed (a folder that takes no files) the others are not tried.
        std::error_code absent;
        const fs::path named = FileSystem::toPath(text);
        // symlink_status looks at a link itself, so even a link whose target is gone counts as
        // something present and is not replaced.
        if (!writeFailed && !fs::exists(fs::symlink_status(resolved, absent)) &&
            !IndicatorModels::find(named).empty()) {
            writeFailed = !IndicatorModels::writeOut(named, resolved);
        }
        // Tested after the attempt to write, so a model just put in place is listed, and one that
        // is still missing is skipped.
        if (!FileSystem::isFile(resolved)) {
            Tulm::Logger::warn("DownloadListSaver::Save() -> file not exists : {}, skipped", text);
            continue;
        }
        // The entry carries the text as the configuration spells it, not the resolved path, so it
        // stays relative to the project folder.
        assets.push_back(entry(uint32_t(FileSystem::checksum(resolved)), text, FileSystem::fileSize(resolved)));
    }
    const std::string path = FileSystem::toString(list);
    if (const Tulm::FileReplaced written = Tulm::replaceFile(path, document.dump(4), Tulm::FileMode::KEEP); !written) {
        Tulm::Logger::warn("DownloadListSaver::Save() -> the list cannot be written : {} ({})", path,
                           std::strerror(written.error));
        // The project itself was saved: say on screen that its list was not.
        Notification::post(Notification::ERROR, TranslatedText("Not Saved"),
                           FileSystem::normalizeUTF8(path) + "\n" + TranslatedText("the download list cannot be written"));
        return false;
    }
    Tulm::Logger::info("DownloadListSaver::Save() -> {}", path);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
