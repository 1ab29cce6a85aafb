/*
 * Turns project documents into live projects and stages. A whole project is read into an object of
 * its own, brought up to date and then installed: it replaces the current one in GlobalContext,
 * the previous one is disposed, and the expansions, window title, focus and recent list follow.
 * Single stages are inflated from the parsed document into an existing project, through a context
 * that finds or makes the objects a record refers to. load() or ParseIndoorTemplate() must fill
 * `json` before InflateProject() or InflateStage() can use it, while OpenProject() and
 * RecoverProject() read from the file themselves.
 */
#include "studio/interchange/LoaderProject.h"

#include "studio/core/ActionSupport.h"
#include "studio/interchange/CommandStageConvertCRS.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/MemoryStream.h"
#include "studio/core/Preference.h"
#include "studio/commands/CommandStageGroupable.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/files/FileSystem.h"

#include "EmbeddedResources.h"
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Coord/CRSTransformer.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Core/TextTable.h"
#include "Tulm/Runtime/FreedPages.h"

#include <nlohmann/json.hpp>
#include <tsl/robin_map.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kIndoorTemplate = "templates/IndoorTemplate.vlproj";

// The words of a layer name that give a layer without a hint its hint.
const tsl::robin_map<std::string, int32_t>& hintKeywords() {
    // Built on the first call and shared from then on.
    static const tsl::robin_map<std::string, int32_t> table = [] {
        tsl::robin_map<std::string, int32_t> map(16);
        map.max_load_factor(0.5f);
        map.emplace("ground", LayerHint::Ground);
        map.emplace("block", LayerHint::Block);
        map.emplace("sector", LayerHint::Sector);
        map.emplace("object", LayerHint::Object);
        map.emplace("facility", LayerHint::Facility);
        map.emplace("poi", LayerHint::POI);
        return map;
    }();
    return table;
}

std::string lowerAscii(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // UTF-8 bytes would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A stage without its map-object layer gets one after its last Object layer (last of all without one).
void addMapObjectLayer(Stage* stage) {
    // Stays -1 as long as no Object layer has been seen.
    int32_t position = -1;
    for (size_t i = 0; i < stage->layers.size(); ++i) {
        const Layer* layer = stage->layers[i];
        if (layer->layerType != LayerType::Object) {
            continue;
        }
        // Bit 0x2 of usage marks the map-object layer, and a stage that has one is left alone.
        if (layer->usage & 0x2) {
            return;
        }
        // One past this layer: with the types Shape, Object, Object, Symbol the last Object layer
        // is at index 1 + 1 = 2, so the new layer goes to index 3, before the Symbol layer.
        position = static_cast<int32_t>(i + 1);
    }
    Layer* layer = stage->createLayer("Map Object", position < 0 ? NotInList : uint64_t(position), true);
    if (!layer) {
        return;
    }
    layer->state |= Statable::Immutable;
    layer->setLayerType(LayerType::Object);
    layer->color = float3(0.75f, 0.50f, 0.25f);
    // Together with the Object type this is what the loop above looks for, so a second run over
    // the same stage adds nothing.
    layer->usage |= 0x2;
}

// Layers written before hints existed: the first Shape or Symbol layer whose name holds a keyword claims its hint;
// a layer claiming several ends with the highest.
void giveHints(Stage* stage) {
    std::map<int32_t, Layer*> claimed; // ascending hint order
    for (Layer* layer : stage->layers) {
        // A hint of -1 means that none was recorded; any other value is kept.
        if (layer->hint != -1) {
            continue;
        }
        layer->hint = LayerHint::None;
        if (layer->layerType != LayerType::Shape && layer->layerType != LayerType::Symbol) {
            continue;
        }
        const std::string name = lowerAscii(layer->displayName());
        for (const auto& [keyword, hint] : hintKeywords()) {
            if (name.find(keyword) != std::string::npos) {
                // try_emplace keeps the first claim: with "Ground A" before "Ground B", the second
                // layer stays at None. A first layer named "Ground block" claims both hints.
                claimed.try_emplace(hint, layer);
            }
        }
    }
    // Hints are handed out after the scan, in ascending order, so a later and higher one
    // overwrites an earlier one on the same layer.
    for (const auto& [hint, layer] : claimed) {
        layer->setHint(hint);
    }
}

std::string translated(const char* key) {
    return TextTable::lookup(TextTable::instance().current(), key);
}

} // namespace

// The document starts as a JSON null, in which InflateStage() finds no stages and returns null.
LoaderProject::LoaderProject() : json(std::make_unique<nlohmann::json>()) {}

LoaderProject::~LoaderProject() = default;

// The path is remembered before anything is read; InflateProject() later uses it for the checksum,
// the title and the recent list.
bool LoaderProject::load(const std::string& path) {
    file = path;
    std::ifstream in(FileSystem::toPath(path), std::ios::binary);
    // Opening a directory as a stream can succeed on some platforms, so it is ruled out
    // separately.
    if (!in || FileSystem::isDirectory(FileSystem::toPath(path))) {
        Tulm::Logger::fatal("Loader::load() -> file does not exists : {}", path);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        Tulm::Logger::fatal("Loader::load() -> file does not exists : {}", path);
        return false;
    }
    // Parsed into a local value first, so a file that does not parse leaves the document held in
    // `json` as it was.
    nlohmann::json parsed;
    if (!ProjectFile::parse(text.str(), parsed)) {
        Tulm::Logger::fatal("Loader::load() -> invalid format : {}", path);
        return false;
    }
    *json = std::move(parsed);
    return true;
}

namespace {

void disposePrevious(Project* previous, Tulm::Context* context) {
    if (!previous) {
        return;
    }
    Project::dispose(previous);
    // What it held would otherwise stay resident: its clouds' buffers go on the driver's thread at the next frame,
    // their streams' last work on threads of their own.
    Tulm::returnFreedPagesAfterFrame(context, 2.0f);
}

} // namespace

Project* LoaderProject::CreateProject() {
    GlobalContext* global = GlobalContext::Instance();
    auto* project = new Project();
    project->context = global->context;
    project->scene = global->mainScene;
    project->plan = global->plan;
    // The old project is kept aside until the global points to the new one and the history is
    // empty; disposing it earlier would leave both referring to a project that is gone.
    Project* previous = global->project;
    global->SetProject(project);
    // The history holds commands on the previous project's objects.
    MapCommands().clear();
    disposePrevious(previous, global->context);
    return project;
}

namespace {

// The CRC-32 of the file at the path; 0 without one.
uint32_t checksumAt(const std::string& file) {
    const FileSystem::Path path = FileSystem::toPath(file);
    return !file.empty() && FileSystem::isFile(path) ? static_cast<uint32_t>(FileSystem::checksum(path)) : 0;
}

} // namespace

// After ParseIndoorTemplate() `file` is still empty, so the result counts as a new project:
// checksum 0, the title "New Project" and no entry in the recent list.
Project* LoaderProject::InflateProject() {
    GlobalContext* global = GlobalContext::Instance();
    if (!file.empty()) {
        Tulm::Logger::info("Loader::InflateProject() -> {}", file);
    }
    // Read into a project of its own: the current one is replaced only once the document has been read.
    ProjectPointer project = ProjectFile::read(*json, global->context, file);
    if (!project) {
        Tulm::Logger::fatal("Loader::InflateProject() -> invalid format : {}", file);
        return nullptr;
    }
    // release() passes ownership on; installProject() wraps the pointer again at once.
    return installProject(project.release(), checksumAt(file));
}

// Unlike load() followed by InflateProject(), this reads through ProjectFile::open(), which also
// supplies the checksum, and does not touch `json`.
Project* LoaderProject::OpenProject(const std::string& path) {
    file = path;
    Tulm::Logger::info("Loader::OpenProject() -> {}", file);
    uint32_t checksum = 0;
    ProjectPointer project = ProjectFile::open(file, GlobalContext::Instance()->context, &checksum);
    if (!project) {
        Tulm::Logger::fatal("Loader::OpenProject() -> invalid format : {}", file);
        return nullptr;
    }
    return installProject(project.release(), checksum);
}

// The content comes from the descriptor at `start`, while `path` is the file the project belongs
// to, empty for one never saved. `source` is what the failure line names.
Project* LoaderProject::RecoverProject(int fd, int64_t start, const std::string& path, const std::string& source) {
    file = path;
    Tulm::Logger::info("Loader::RecoverProject() -> {}", path.empty() ? "New Project" : path);
    ProjectPointer project = ProjectFile::openAt(fd, start, file, source, GlobalContext::Instance()->context);
    if (!project) {
        Tulm::Logger::fatal("Loader::RecoverProject() -> invalid format : {}", source);
        return nullptr;
    }
    // The checksum is that of the file at `path`, not of the recovered content.
    return installProject(project.release(), checksumAt(file), true);
}

// The order matters: the project is upgraded and given its uuid while still on its own, then made
// current, and only then is the previous one disposed and the new one announced to the expansions.
Project* LoaderProject::installProject(Project* read, uint32_t checksum, bool recovered) {
    GlobalContext* global = GlobalContext::Instance();
    ProjectPointer project(read);
    project->scene = global->mainScene;
    project->plan = global->plan;
    const FileSystem::Path path = FileSystem::toPath(file);
    project->fileChecksum = checksum;
    // The upgrade ends by clearing the map history, which also drops commands on the previous
    // project's objects before that project is disposed below.
    UpgradeProject(project.get());
    // A document without a uuid gets a new one here.
    if (project->uuid.isNil()) {
        project->uuid = generateUuid();
    }
    project->assetDictionary().rebuild(*project);

    Project* previous = global->project;
    // The global takes over the pointer, so from here on the project is reached through it and not
    // through the local owner.
    global->SetProject(project.release());
    Project* current = global->project;
    disposePrevious(previous, global->context);
    if (recovered) {
        // Before the expansions: what they keep beside the file waits for the save.
        UnsavedWork::MarkChanged();
    }

    ExpansionRegistry::instance().notifyProjectLoaded(current);
    global->SetWindowTitle(file.empty() ? translated("New Project") : FileSystem::toUTF8String(path.filename()));
    if (global->context) {
        // The runnable captures nothing and looks up the project when it runs, so a project
        // replaced before then cannot leave it with a dangling pointer. A project without stages
        // gets no focus.
        Tulm::Runnable* focus = Tulm::Runnable::create(
            [] {
                GlobalContext* g = GlobalContext::Instance();
                if (g->project && !g->project->stages.empty()) {
                    g->SetObject("focus", g->project->stages.front());
                }
            },
            Tulm::Runnable::ONCE);
        global->context->postRenderSignal.connect(focus);
    }
    // Projects without a path, such as a new one or an unsaved one that was recovered, stay out of
    // the recent list.
    if (!file.empty() && global->preference) {
        global->preference->addRecentProject(FileSystem::toUTF8String(path));
    }
    return current;
}

template <typename T> bool LoaderProject::Deserialize(T* object, const nlohmann::json& record) {
    return object && ProjectFile::deserialize(*object, record, context);
}
// The template's body is in this source file, so other source files can link only against the
// types instantiated here.
template bool LoaderProject::Deserialize<Project>(Project*, const nlohmann::json&);
template bool LoaderProject::Deserialize<Stage>(Stage*, const nlohmann::json&);

void LoaderProject::UpgradeProject(Project* project) {
    if (!project) {
        return;
    }
    for (Stage* stage : project->stages) {
        addMapObjectLayer(stage);
    }
    // The map-object layers just added take part as well, but they are of type Object, so the word
    // "object" in their name claims no hint.
    for (Stage* stage : project->stages) {
        giveHints(stage);
    }
    // The upgrade must not be something the user can undo, so whatever the steps above may have
    // recorded is dropped.
    MapCommands().clear();
}

bool LoaderProject::ParseIndoorTemplate() {
    const auto bytes = Tulm::EmbeddedResources::find(kIndoorTemplate);
    return parseJsonFromMemory(*json, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool LoaderProject::parseJsonFromMemory(nlohmann::json& value, const char* data, size_t length) {
    imemstream stream(data, length);
    // With exceptions switched off, malformed input gives a discarded value instead of a throw.
    value = nlohmann::json::parse(stream, nullptr, false);
    if (value.is_discarded()) {
        // A plain null replaces the discarded value, so later lookups in the document simply find
        // nothing.
        value = nullptr;
        Tulm::Logger::fatal("Loader::parseJsonFromMemory() -> invalid format : {} bytes", length);
        return false;
    }
    return true;
}

namespace {

// A stage made for a record that did not read: out of its group and the stage list, marked removed.
void discardStage(Project* project, Stage* stage) {
    // The group and the stage list are both cleaned, so neither keeps a pointer to a stage that is
    // marked removed.
    if (StageGroup* group = stage->group()) {
        auto& members = group->members;
        members.erase(std::remove(members.begin(), members.end(), stage), members.end());
        group->pendingFlags |= StageGroup::MembersChanged;
    }
    auto& stages = project->stages;
    stages.erase(std::remove(stages.begin(), stages.end(), stage), stages.end());
    stage->setRemoved(true);
    project->pendingFlags |= Project::StructureChanged;
}

// The catalogue record of a custom definition a document carries, under a key of its own so that one import never
// changes the CRS another stage or project uses; null for a definition that names a file.
const Tulm::Coord::CRS* importedCRS(const std::string& definition) {
    if (definition.empty() || Tulm::Coord::definitionNamesFile(definition)) {
        Tulm::Logger::warn("Loader::InflateStage() -> custom CRS refused : {}", definition);
        return nullptr;
    }
    char key[32];
    // The key is derived from the text, so the same definition gets the same key every time. It
    // takes 11 characters for the prefix and 8 hex digits, 20 bytes with the terminator, and fits
    // the buffer.
    std::snprintf(key, sizeof key, "::imported:%08x", Tulm::crc32(0, definition.data(), definition.size()));
    return Tulm::Coord::CRSCatalog::append(key, definition, -1);
}

// Returns null both for a missing key and for a value that is no object, so lookups can be chained
// without checking types first.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The document's CRS against the project's: a conversion command for the stage when they differ.
void convertStage(const nlohmann::json& document, Stage* stage, Project* project) {
    const nlohmann::json* crs = member(document, "crs");
    const nlohmann::json* code = crs ? member(*crs, "code") : nullptr;
    // Without a non-empty code the document states no CRS, and the stage keeps its coordinates.
    if (!code || !code->is_string() || code->get_ref<const std::string&>().empty()) {
        return;
    }
    const nlohmann::json* type = member(*crs, "type");
    const int32_t crsType = type && type->is_number_integer() ? type->get<int32_t>() : 0;
    const Tulm::Coord::CRS* sourceCRS = Tulm::Coord::CRSCatalog::find(code->get_ref<const std::string&>());
    double3 sourceOffset(0.0);
    // The offset counts only as an array of exactly three numbers; anything else leaves zero.
    // [200000, 600000, 30] becomes (200000, 30, -600000).
    if (const nlohmann::json* offset = member(*crs, "offset");
        offset && offset->is_array() && offset->size() == 3 &&
        std::all_of(offset->begin(), offset->end(), [](const nlohmann::json& v) { return v.is_number(); })) {
        // The file is z-up, the editor y-up.
        sourceOffset = double3((*offset)[0].get<double>(), (*offset)[2].get<double>(), -(*offset)[1].get<double>());
    }
    // The definition carried in the document is used only when the catalogue does not know the
    // code and the type is 3.
    if (!sourceCRS && crsType == 3) {
        const nlohmann::json* definition = member(*crs, "definition");
        sourceCRS = definition && definition->is_string() ? importedCRS(definition->get<std::string>()) : nullptr;
    }
    const Tulm::Coord::CRS* targetCRS = project->crs;
    const double3 targetOffset = project->crsOffset;
    // Both the CRS and the origin must match to skip the conversion: the same CRS with another
    // origin still moves the coordinates.
    if (sourceCRS == targetCRS && sourceOffset == targetOffset) {
        return;
    }
    MapCommands().push<CommandStageConvertCRS>(stage, sourceCRS, targetCRS, sourceOffset, targetOffset)->redo();
}

} // namespace

// Returns null for a missing project, a document without a stage array or an index past its end.
// `mode` goes to the context, which decides with it how records match existing objects.
Stage* LoaderProject::InflateStage(size_t index, Project* project, int32_t mode) {
    const nlohmann::json* stages = member(*json, "stages");
    if (!project || !stages || !stages->is_array() || index >= stages->size()) {
        return nullptr;
    }
    const nlohmann::json& record = (*stages)[index];
    // Calls in a row with the same project and mode share one context, so it is set up again only
    // when either changes.
    if (context.project != project || context.mode != mode) {
        context.setProject(project, mode);
    }
    // A copy, because resolving the record can add groups to the project; settleStage() compares
    // against it to find them.
    const std::vector<StageGroup*> groupsBefore = project->stageGroups;
    bool created = false;
    // Looking before resolving tells a stage that was already there from one made for this record.
    // The difference decides below whether it is discarded on failure and placed in a group.
    Identifiable* found = context.find(typeid(Stage), record);
    if (!found) {
        found = context.resolve(typeid(Stage), record);
        created = found != nullptr;
    }
    Stage* stage = found ? found->asStage() : nullptr;
    if (!stage) {
        return nullptr;
    }
    if (!Deserialize(stage, record)) {
        // A stage that was in the project before stays in it when its record does not read.
        if (created) {
            discardStage(project, stage);
        }
        return nullptr;
    }
    if (created) {
        settleStage(project, stage, groupsBefore);
        // The new stage joins the currently selected group through a command, after settleStage()
        // has taken it out of the group its record named. An existing stage keeps its group.
        if (StageGroup* group = currentStageGroup(project)) {
            IssueCommand<CommandStageGroupableAddOrRemove<CommandFacing::Add>>(true, stage, group);
        }
    }
    convertStage(*json, stage, project);
    if (!file.empty()) {
        Tulm::Logger::info("Loader::InflateStage() -> index : {}, {}", index, file);
    }
    return stage;
}

void LoaderProject::settleStage(Project* project, Stage* stage, const std::vector<StageGroup*>& groupsBefore) {
    if (StageGroup* parent = stage->group()) {
        parent->members.erase(std::remove(parent->members.begin(), parent->members.end(), stage),
                              parent->members.end());
        parent->pendingFlags |= StageGroup::MembersChanged;
        stage->setGroup(nullptr);
    }
    // Groups the record's references made, now empty, were made only for this stage.
    for (StageGroup* group : std::vector<StageGroup*>(project->stageGroups)) {
        const bool isNew = std::find(groupsBefore.begin(), groupsBefore.end(), group) == groupsBefore.end();
        // Groups that were there before the import stay even when empty, and so does the root.
        if (isNew && group != project->root && group->members.empty()) {
            if (StageGroup* above = group->group()) {
                above->members.erase(std::remove(above->members.begin(), above->members.end(), group),
                                     above->members.end());
                above->pendingFlags |= StageGroup::MembersChanged;
            }
            group->setRemoved(true);
            auto& groups = project->stageGroups;
            groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
        }
    }
    // Checked first so that a stage which is already listed does not appear twice.
    if (std::find(project->stages.begin(), project->stages.end(), stage) == project->stages.end()) {
        project->stages.push_back(stage);
    }
    project->pendingFlags |= Project::StructureChanged;
}

// Falls back to the root when no group is selected or the selected one is no longer alive.
StageGroup* LoaderProject::currentStageGroup(Project* project) {
    StageGroup* current = project->selection().currentStageGroup();
    return current && current->isAlive() ? current : project->root;
}

Stage* LoaderProject::CreateStageFromTemplate() {
    LoaderProject loader;
    Project* project = GlobalContext::Instance()->project;
    if (!project || !loader.ParseIndoorTemplate()) {
        return nullptr;
    }
    // Takes the first stage of the template. The local loader has no path, so nothing is logged,
    // and Append makes it a new stage.
    return loader.InflateStage(0, project, Provider::Append);
}

} // namespace Tulm::Studio::IntegrationUI
