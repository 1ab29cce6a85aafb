/*
 * Carries out the editor's file actions: starting over, opening, importing and exporting. Opening,
 * importing and exporting come in two halves: one asks the file browser for a path, the other runs
 * from the browser's callback and does the reading or writing. Both readers accept a project file
 * with appendices as well as a bare state-machine document. Opening loads into the editor itself,
 * while importing reads into a scratch project and leaves the choice of machines to a box. Files
 * that cannot be read or written are reported in the log and by a notification.
 */
#include "studio/fsm/FileAction.h"

#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/ReplaceFile.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/FSMProjectFile.h"
#include "Tulm/VisualFSM/Labels.h"
#include "studio/commands/CommandManager.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/Notification.h"
#include "studio/fsm/EditorWindow.h"
#include "studio/fsm/FSMEditing.h"
#include "studio/fsm/FSMPopups.h"
#include "studio/fsm/SaveLoadEditor.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace Tulm::VisualFSM {

namespace {

using Studio::ConfirmBoxManager;
using Studio::Notification;
using Json = nlohmann::json;

constexpr const char* kOpenTitle = "Import FSMProject from VLPROJ or JSON";
constexpr const char* kExportTitle = "Export FSMProject as JSON";

// The whole file parsed, or discarded when it cannot be read or is not JSON (nested no deeper than a document
// from outside may be).
Json readJson(const std::string& path, bool& readable) {
    std::ifstream in(path, std::ios::binary);
    readable = bool(in);
    if (!readable) {
        return Json(Json::value_t::discarded);
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    // Measured on the raw text, so that a file nested too deeply is turned away before the parser
    // meets it.
    if (!jsonNestingWithin(bytes)) {
        return Json(Json::value_t::discarded);
    }
    // With exceptions switched off, malformed text yields a discarded value instead of a throw.
    return Json::parse(bytes, nullptr, false);
}

// The state-machine document of a project file: the "fsm" of the first appendix that holds one.
const Json* appendixDocument(const Json& root) {
    // The pointer returned below leads into `root`, so it is good only while the caller keeps
    // `root` alive.
    const auto appendices = root.find("appendices");
    if (appendices == root.end()) {
        return nullptr;
    }
    auto holds = [](const Json& value) { return value.is_object() && value.contains("fsm"); };
    // Structured means an array or an object, and iterating an object visits its values: a list of
    // appendices and a map of named ones are searched alike.
    if (appendices->is_structured()) {
        for (const Json& value : *appendices) {
            if (holds(value)) {
                return &value["fsm"];
            }
        }
        return nullptr;
    }
    return holds(*appendices) ? &(*appendices)["fsm"] : nullptr;
}

void request(NFD::FileBrowser::Kind kind, const char* title, const char* filter,
             std::function<void(const std::string&)> chosen, const char* failure, const char* toast) {
    NFD::FileBrowser::Options options;
    options.message = translate(title);
    options.filterList = filter;
    options.flags = 1;
    // The answer comes through a callback that keeps `failure` and `toast` as bare pointers, so
    // both have to outlive this call, as string literals do.
    NFD::FileBrowser::instance().request(
        kind, options,
        [chosen = std::move(chosen), failure, toast](NFD::FileBrowser::Result result,
                                                     const std::vector<const char*>& paths) {
            if (result == NFD::FileBrowser::CANCELLED) {
                return;
            }
            // A missing or null path becomes an empty string, so the failure message can still be
            // built.
            const std::string path = paths.empty() || !paths[0] ? std::string() : std::string(paths[0]);
            if (result == NFD::FileBrowser::ERROR) {
                Logger::fatal(fmt::runtime(failure), path);
                Notification::post(Notification::ERROR, translate(toast), path);
                return;
            }
            chosen(path);
        });
}

// Format strings whose single {} takes the path. They reach the logger as variables, hence
// fmt::runtime where they are used.
constexpr const char* kOpenFailed = "VisualFSM::FileAction::Open() -> failed to open file : {}";
constexpr const char* kImportFailed = "VisualFSM::FileAction::Import() -> failed to import file : {}";
constexpr const char* kExportFailed = "VisualFSM::FileAction::Export() -> failed to export file : {}";

// Returns false so that a caller can report and fail in one statement.
bool refuse(const char* line, const char* toast, const std::string& path) {
    Logger::fatal(fmt::runtime(line), path);
    Notification::post(Notification::ERROR, translate(toast), path);
    return false;
}

} // namespace

void FileAction::New(SaveLoadEditor& editor) {
    // Nothing changes until the box is confirmed; any other result leaves the project as it is.
    ConfirmBoxManager::instance().open<PopupNewFSMProject>(editor.project.get(), [](PopupNewFSMProject*, int result) {
        if (result == Studio::ConfirmBoxConfirmed) {
            startOver(SaveLoadEditor::instance());
        }
    });
}

void FileAction::startOver(SaveLoadEditor& editor) {
    if (!editor.project) {
        return;
    }
    // The history refers to the machines that go: undoing would put them back behind the preset's back.
    commandManager().clear();
    FSMProject& project = *editor.project;
    project.FSMs.clear();
    // The current machine, the selection and the editor's `shown` are reset along with the map, so
    // that none of them keeps referring to a machine the project no longer lists.
    project.current = nullptr;
    project.selection.clear();
    project.currentFSM("");
    project.presetFSM();
    editor.shown = nullptr;
}

void FileAction::Open(SaveLoadEditor& editor) {
    // The callback holds `editor` by reference, so the editor has to exist until the browser
    // answers. Import and Export rely on the same.
    request(NFD::FileBrowser::OPEN, kOpenTitle, "vlproj;json",
            [&editor](const std::string& path) { openFile(editor, path); }, kOpenFailed, "Not Opened");
}

void FileAction::Import(SaveLoadEditor& editor) {
    request(NFD::FileBrowser::OPEN, kOpenTitle, "vlproj;json",
            [&editor](const std::string& path) { importFile(editor, path); }, kImportFailed, "Not Imported");
}

void FileAction::Export(SaveLoadEditor& editor, int version) {
    request(NFD::FileBrowser::SAVE, kExportTitle, "json",
            [&editor, version](const std::string& path) { exportFile(editor, path, version); }, kExportFailed,
            "Not Exported");
}

void FileAction::NewVLPROJ(SaveLoadEditor&) {
    ConfirmBoxManager& boxes = ConfirmBoxManager::instance();
    // A box that is already up is left alone, so calling this repeatedly does not open it anew.
    // Whatever result it closes with, its callback closes the editor window.
    if (boxes.find(ConfirmBoxManager::idOf<PopupLoadVLPROJ>())) {
        return;
    }
    // The mark stays: the box comes back the next time the window opens.
    boxes.open<PopupLoadVLPROJ>([](PopupLoadVLPROJ*, int) { EditorWindow::instance().open = false; });
}

bool FileAction::openFile(SaveLoadEditor& editor, const std::string& path) {
    bool readable = false;
    const Json root = readJson(path, readable);
    if (root.is_discarded()) {
        return refuse(kOpenFailed, "Not Opened", path);
    }
    if (!root.is_object()) {
        return false;
    }
    bool loaded = false;
    if (root.contains("appendices")) {
        // The AR appendix may stand anywhere among the appendices; none holding "fsm" gives no document.
        const Json* document = appendixDocument(root);
        loaded = editor.load(document ? *document : Json(nullptr));
    }
    // Tested apart from the appendices rather than as an else: for a file with both keys this load
    // comes last, and its result is returned.
    if (root.contains("FSMs")) {
        loaded = editor.load(root);
    }
    return loaded;
}

bool FileAction::importFile(SaveLoadEditor& editor, const std::string& path) {
    bool readable = false;
    const Json root = readJson(path, readable);
    if (root.is_discarded()) {
        return refuse(kImportFailed, "Not Imported", path);
    }
    if (!root.is_object() || !editor.project) {
        return false;
    }
    // Here an appendix with "fsm" wins, and the root itself serves as the document only when there
    // is none.
    const Json* document = appendixDocument(root);
    if (!document && root.contains("FSMs")) {
        document = &root;
    }
    if (!document) {
        return false;
    }
    // Read into a project of its own, which the box then owns: the editor's machines stay
    // untouched until the import is confirmed.
    std::unique_ptr<FSMProject> scratch;
    if (!LoadFSMProject(scratch, *document)) {
        Notification::post(Notification::ERROR, translate("Not Imported"), path);
        return false;
    }
    ConfirmBoxManager::instance().open<PopupImportFSM>(editor.project.get(), std::move(scratch), onImportConfirmed);
    // True means that the box was opened, not that a machine has been imported.
    return true;
}

bool FileAction::exportFile(SaveLoadEditor& editor, const std::string& path, int version) {
    nlohmann::ordered_json document;
    // The null test comes first, since the save dereferences the project.
    if (!editor.project || !SaveFSMProject(*editor.project, document, version)) {
        return refuse(kExportFailed, "Not Exported", path);
    }
    // Indented by four spaces, with non-ASCII characters written as they are. Bytes that are not
    // valid UTF-8, in a machine's name for instance, are replaced instead of making dump throw.
    const std::string text = document.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Written beside the path and renamed: a failed write never leaves half a file where the old one was.
    if (const FileReplaced written = replaceFile(path, text, FileMode::KEEP); !written) {
        return refuse(kExportFailed, "Not Exported", path);
    }
    Notification::post(Notification::SUCCESS, translate("Exported"), path);
    return true;
}

} // namespace Tulm::VisualFSM
