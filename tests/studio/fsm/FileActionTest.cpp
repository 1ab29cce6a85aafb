// The state-machine editor's file actions: Open (the AR appendix wherever it stands), Import (the ticked machines
// with fresh uuids, the flags, never the file's preset), Export (version 3, compared by jq with a fixture, written
// aside), New, and the failures that must leave the project and its history as they were.
#include "CapturedLog.h"
#include "FileSizeLimit.h"
#include "ScratchFolder.h"
#include "TestPaths.h"
#include "studio/core/ScriptedFileBrowser.h"

#include "Tulm/UI/Toasts.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/State.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/ControlCommands.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/Notification.h"
#include "studio/fsm/EditorWindow.h"
#include "studio/fsm/FSMEditing.h"
#include "studio/fsm/FSMPopups.h"
#include "studio/fsm/FileAction.h"
#include "studio/fsm/SaveLoadEditor.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace Tulm::VisualFSM;
using Tulm::Studio::ConfirmBoxManager;
using Json = nlohmann::json;

namespace {

// Binary mode keeps the bytes as they are on disk, which the check of an exported file's last
// character relies on. A file that cannot be opened gives an empty string, not an error.
std::string text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// caller hands the path on. A file that is already there is overwritten, which lets a loop reuse
// one path.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string fixture(const char* name) {
    return text(std::filesystem::path(VELMORA_TEST_DATA) / "visualfsm" / name);
}

// What `jq -S .` prints for a file: the oracle for exported documents.
std::string sortedByJq(const std::filesystem::path& path) {
    // The single quotes keep a path with spaces together as one shell argument.
    std::string command = "jq -S . '" + path.string() + "' 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        // Only the n bytes just read are appended, so the buffer needs no terminator and a short
        // last read adds nothing stale.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

// Searches the values because the map is keyed by uuid, and an imported machine gets a uuid the
// test cannot know beforehand. Null means no machine has that name, which the tests also use to
// show that one is absent.
FSM* named(FSMProject& project, const std::string& name) {
    for (const auto& [uuid, fsm] : project.FSMs) {
        if (fsm->name == name) {
            return fsm;
        }
    }
    return nullptr;
}

// Each test begins with the flag "Local" and one machine "Own" with the state 101. The editor is a
// single shared instance, so whatever a test leaves in it would reach the next one if the
// destructor did not empty it.
class FileActions : public ::testing::Test {
protected:
    FileActions() {
        Tulm::Studio::Notification::setEnabled(true);
        editor.loadEmpty();
        editor.project->flags.add("Local");
        FSM* own = createNewFSM(commandManager(), editor.project.get(), "Own", nullptr);
        own->addState("a", Uuid{}, 101, nullptr);
        // Once flushed, the new machine is in the history. The tests rely on that: a failed open
        // must leave canUndo() true, and New must turn it false.
        commandManager().flush();
    }
    ~FileActions() override {
        // The boxes and the history refer to machines of the project, so they are emptied before
        // the project itself is released.
        ConfirmBoxManager::instance().clear();
        commandManager().clear();
        editor.load(nullptr);
    }
    // The queue is not emptied between tests, so a test notes the count first and checks only the
    // difference.
    size_t toasts() const { return Tulm::Widgets::Toasts::queue().size(); }

    SaveLoadEditor& editor = SaveLoadEditor::instance();
    ScratchFolder folder;
};

} // namespace

TEST_F(FileActions, OpenFindsTheARAppendixWhereverItStands) {
    const Json machines = Json::parse(fixture("showcase-v4.json"));
    // The first row puts an unrelated appendix in front, so a reader that looked only at the first
    // entry would fail. The two rows without machines still open successfully: they give an empty
    // project marked noDocument.
    const struct {
        const char* what;
        Json file;
        size_t machines;
        bool noDocument;
    } cases[] = {
        {"appendix second", {{"appendices", {{{"type", "Other"}}, {{"type", "AppendixARProject"}, {"fsm", machines}}}}}, 2,
         false},
        {"no appendix holds fsm", {{"appendices", {{{"type", "Other"}}}}}, 0, true},
        {"no appendices", {{"appendices", Json::array()}}, 0, true},
        {"a state-machine file", machines, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder / "project.vlproj";
        write(path, c.file.dump());
        commandManager().execute<Tulm::Studio::CommandUndo>(); // something queued: a load drops it
        ASSERT_TRUE(FileAction::openFile(editor, path.string()));
        EXPECT_FALSE(commandManager().canUndo());
        EXPECT_EQ(editor.project->FSMs.size(), c.machines);
        EXPECT_EQ(editor.project->noDocument, c.noDocument);
    }
}

TEST_F(FileActions, AFileThatIsNotJSONChangesNothingAndSaysSo) {
    const FSMProject* before = editor.project.get();
    const size_t shown = toasts();
    const auto path = folder / "broken.json";
    write(path, "{\"FSMs\": [");
    // One file holds JSON that is cut off, the other does not exist. Both must fail the same way,
    // through Open and through Import.
    for (const std::string& file : {path.string(), (folder / "missing.json").string()}) {
        CapturedLog log;
        EXPECT_FALSE(FileAction::openFile(editor, file));
        EXPECT_TRUE(log.saw("[FATAL] VisualFSM::FileAction::Open() -> failed to open file : " + file));
        EXPECT_FALSE(FileAction::importFile(editor, file));
        EXPECT_TRUE(log.saw("[FATAL] VisualFSM::FileAction::Import() -> failed to import file : " + file));
    }
    EXPECT_EQ(editor.project.get(), before);
    EXPECT_TRUE(commandManager().canUndo());
    // Two files times two actions, with one error toast each, make four.
    EXPECT_EQ(toasts(), shown + 4);
    EXPECT_EQ(Tulm::Widgets::Toasts::queue().back().level, Tulm::Studio::Notification::ERROR);
    // A document that does not read leaves the project too.
    write(path, R"({"FSMs": [{"uuid": "", "id": 1}]})");
    // The text is valid JSON, so this failure comes from reading the machine. The entry lacks the
    // name that the otherwise equal entry at the end of the import test has.
    EXPECT_FALSE(FileAction::openFile(editor, path.string()));
    EXPECT_EQ(editor.project.get(), before);
}

TEST_F(FileActions, ImportAddsTheTickedMachinesWithFreshUuidsButNeverThePreset) {
    FSMProject& project = *editor.project;
    project.presetFSM();
    const auto path = folder / "import.json";
    write(path, fixture("showcase-v3.json"));
    // Success here means only that the file was read and the popup opened. Machines join the
    // project when the popup is confirmed and the queued commands are flushed.
    ASSERT_TRUE(FileAction::importFile(editor, path.string()));
    auto* box = static_cast<PopupImportFSM*>(ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<PopupImportFSM>()));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->entries.size(), 1u); // the door; the file's preset stays out
    // Taken as a copy before the confirmation, so the comparison below does not depend on what
    // confirming does to the entry.
    const Uuid fileUuid = box->entries[0].fsm->uuid;
    onImportConfirmed(box, Tulm::Studio::ConfirmBoxConfirmed);
    commandManager().flush();
    FSM* door = named(project, "Door");
    ASSERT_NE(door, nullptr);
    EXPECT_NE(door->uuid, fileUuid);
    // Ordinary machines have ids from 0 up; -1 belongs to the preset, as checked below.
    EXPECT_GE(door->id, 0);
    EXPECT_EQ(door->states.size(), 3u);
    EXPECT_NE(door->findState(101), nullptr); // states keep their ids
    EXPECT_EQ(door->incremental, 107);
    // The names come back in alphabetical order, not in the order they were added: "Local" was
    // there first, and "Alarm" and "Door" came from the file.
    EXPECT_EQ(project.flags.names(), (std::vector<std::string>{"Alarm", "Door", "Local"}));
    EXPECT_EQ(project.presetFSM()->id, -1);
    // The three are Own, the project's preset and Door. A preset taken from the file would make a
    // fourth.
    EXPECT_EQ(project.FSMs.size(), 3u);
    // One undo step takes the machine out again (the flags stay).
    commandManager().execute<Tulm::Studio::CommandUndo>();
    // The undo is itself a queued command, so the machine is still there until this flush.
    commandManager().flush();
    EXPECT_EQ(named(project, "Door"), nullptr);

    // Everything unticked: only the flags are merged.
    ConfirmBoxManager::instance().clear();
    write(path, R"({"FSMs": [{"uuid": "", "id": 1, "name": "x"}], "flags": ["Extra"]})");
    ASSERT_TRUE(FileAction::importFile(editor, path.string()));
    // The first popup was cleared above, so this finds the box of the second import and not the
    // old one with its entry for the door.
    box = static_cast<PopupImportFSM*>(ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<PopupImportFSM>()));
    ASSERT_NE(box, nullptr);
    box->entries[0].import = false;
    // The merged flag can be checked without a flush, because flags do not pass through the
    // command queue.
    onImportConfirmed(box, Tulm::Studio::ConfirmBoxConfirmed);
    EXPECT_EQ(named(project, "x"), nullptr);
    // The file says "Extra" and the question is "extra": looking up a flag ignores case.
    EXPECT_TRUE(project.flags.contains("extra"));
}

TEST_F(FileActions, ExportWritesVersionThreeAsideAndThenInPlace) {
    const auto source = folder / "source.json";
    write(source, fixture("showcase-v3.json"));
    ASSERT_TRUE(FileAction::openFile(editor, source.string()));
    const auto path = folder / "exported.json";
    ASSERT_TRUE(FileAction::exportFile(editor, path.string(), 3));
    const std::string exported = text(path);
    // Checked on the raw bytes, because jq lays the text out afresh and would hide a trailing
    // newline.
    EXPECT_NE(exported.back(), '\n');
    EXPECT_EQ(Json::parse(exported)["version"], 3);
    const auto expected = std::filesystem::path(VELMORA_TEST_DATA) / "visualfsm" / "showcase-export-v3.json";
    // Sorting the keys on both sides makes the comparison one of content: key order and white
    // space do not count, while the order inside arrays still does.
    EXPECT_EQ(sortedByJq(path), sortedByJq(expected));
    // Nothing else is left in the folder (the file beside was renamed into place).
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        files += entry.is_regular_file();
    }
    // The two are source.json and exported.json; a leftover temporary file would be the third.
    EXPECT_EQ(files, 2u);
}

TEST_F(FileActions, AnExportThatCannotBeWrittenKeepsTheOldFileAndSaysSo) {
    const auto path = folder / "old.json";
    write(path, "old");
    const size_t shown = toasts();
    {
        // The document is longer than 16 bytes, so writing stops partway. The block ends the limit
        // before the next case, which has to fail because its folder is missing and not because of
        // the size.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok());
        CapturedLog log;
        EXPECT_FALSE(FileAction::exportFile(editor, path.string(), 3));
        EXPECT_TRUE(log.saw("[FATAL] VisualFSM::FileAction::Export() -> failed to export file : " + path.string()));
    }
    EXPECT_EQ(text(path), "old");
    CapturedLog log;
    EXPECT_FALSE(FileAction::exportFile(editor, (folder / "no" / "such" / "folder.json").string(), 3));
    EXPECT_TRUE(log.saw("failed to export file"));
    // One toast for each of the two failed exports.
    EXPECT_EQ(toasts(), shown + 2);
}

TEST_F(FileActions, NewLeavesOnlyThePresetAndNoHistory) {
    ASSERT_TRUE(commandManager().canUndo());
    FileAction::startOver(editor);
    EXPECT_FALSE(commandManager().canUndo());
    ASSERT_EQ(editor.project->FSMs.size(), 1u);
    // The map holds pointers by uuid, so this compares the machine itself: the one left is the
    // preset, and Own is gone.
    EXPECT_EQ(editor.project->FSMs.begin()->second, editor.project->presetFSM());
    EXPECT_EQ(editor.project->current, nullptr);
    // Starting over removes machines but keeps the flags.
    EXPECT_TRUE(editor.project->flags.contains("Local"));
}

TEST_F(FileActions, TheDialogsAskForTheirFilesAndReportErrors) {
    const auto path = folder / "machines.json";
    write(path, fixture("showcase-v4.json"));
    {
        ScriptedFileBrowser dialog({NFD::FileBrowser::ACCEPTED, {path.string()}});
        FileAction::Open(editor);
        // Open only asks for a file. The scripted answer is delivered by run(), so the project is
        // not checked before it.
        NFD::FileBrowser::instance().run();
        EXPECT_EQ(dialog.kinds, std::vector<uint32_t>{NFD::FileBrowser::OPEN});
        EXPECT_EQ(dialog.options.filterList, "vlproj;json");
        EXPECT_EQ(dialog.options.message, "Import FSMProject from VLPROJ or JSON");
        // These are the two machines of the file; Own was replaced, not joined.
        EXPECT_EQ(editor.project->FSMs.size(), 2u);
    }
    {
        ScriptedFileBrowser dialog({NFD::FileBrowser::ERROR, {}});
        CapturedLog log;
        FileAction::Export(editor, 3);
        NFD::FileBrowser::instance().run();
        EXPECT_EQ(dialog.kinds, std::vector<uint32_t>{NFD::FileBrowser::SAVE});
        EXPECT_EQ(dialog.options.filterList, "json");
        // A failed dialog gives no path, so the message is matched only up to the colon.
        EXPECT_TRUE(log.saw("[FATAL] VisualFSM::FileAction::Export() -> failed to export file : "));
    }
    {
        // Cancelled: nothing at all.
        ScriptedFileBrowser dialog({NFD::FileBrowser::CANCELLED, {}});
        // Taken anew here, because the successful open above has replaced the project.
        const FSMProject* before = editor.project.get();
        FileAction::Open(editor);
        NFD::FileBrowser::instance().run();
        EXPECT_EQ(editor.project.get(), before);
    }
}
