// New, open, save and save-as of projects through the file actions, with the dialogs answered by a script.
#include "studio/interchange/FileAction.h"
#include "FileSizeLimit.h"
#include "studio/core/ScriptedFileBrowser.h"
#include "StudioProjectFixture.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/interchange/Saver.h"
#include "studio/document/Layer.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Stage.h"

#include "Tulm/Core/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

using namespace Tulm::Studio::IntegrationUI;
namespace fs = std::filesystem;

namespace {

// jq's sorted form of a JSON file: the oracle for "the same document".
std::string jqSorted(const fs::path& path) {
    // Error output is dropped, so a file that jq cannot read gives an empty string. The caller
    // checks for that before comparing.
    const std::string command = "jq -S . '" + path.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

// A second, independent calculation to hold the project's stored checksum against. The inner call
// with Z_NULL returns the start value that zlib asks for.
uint32_t zlibCrc(const std::string& bytes) {
    return static_cast<uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// FileAction already names the actions under test, so the fixture has another name, and the alias
// gives the tests their suite name.
class FileAction_ : public StudioProjectFixture {};
using FileActions = FileAction_;

} // namespace

TEST_F(FileActions, NewProjectIsTheIndoorTemplateAndSaveAsksForAPath) {
    FileAction::NewProject();
    EXPECT_EQ(project(), nullptr) << "the new project comes at the end of the frame";
    endFrame();
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(title(), " - New Project");
    EXPECT_TRUE(project()->filePath.empty());
    ASSERT_EQ(project()->stages.size(), 1u);
    struct Row {
        int32_t id;
        const char* name;
        int32_t layerType;
        bool immutable;
        float3 color;
        int32_t usage;
        int32_t hint;
    };
    // The rows follow the order of layers in the stage, not their ids: Misc has id 14 but stands
    // between 7 and 8.
    const Row table[] = {
        {2, "Reference", 2, true, {1.00f, 0.25f, 0.75f}, 0, 0},
        {3, "Ground", 3, true, {0.75f, 0.50f, 1.00f}, 0, 1},
        {4, "Block", 3, false, {1.00f, 0.75f, 1.00f}, 0, 2},
        {5, "Sector", 3, false, {0.50f, 0.50f, 1.00f}, 1, 3},
        {6, "Object", 3, false, {0.25f, 0.75f, 1.00f}, 0, 4},
        {7, "Facility", 3, false, {0.00f, 1.00f, 0.50f}, 0, 5},
        {14, "Misc", 3, false, {1.00f, 1.00f, 0.00f}, 0, 8},
        {8, "POI", 4, true, {1.00f, 0.75f, 0.25f}, 0, 6},
        {9, "Route", 5, true, {0.75f, 1.00f, 0.25f}, 0, 7},
        {10, "3D Object", 1, true, {1.00f, 0.50f, 0.25f}, 0, 0},
        {11, "Map Object", 1, true, {0.75f, 0.50f, 0.25f}, 2, 0},
        {12, "Street View", 6, true, {1.00f, 0.25f, 0.00f}, 0, 0},
        {13, "Labeling", 7, true, {0.75f, 1.00f, 1.00f}, 0, 0},
    };
    const Stage* stage = project()->stages[0];
    // Stops the test on a different count, since the loop below indexes the stage's layers by the
    // table's length.
    ASSERT_EQ(stage->layers.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        const Layer* layer = stage->layers[i];
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(layer->id, table[i].id);
        EXPECT_EQ(layer->name, table[i].name);
        EXPECT_EQ(layer->layerType, table[i].layerType);
        EXPECT_EQ((layer->state & Statable::Immutable) != 0, table[i].immutable);
        // Exact comparison works because the colour values are multiples of 0.25, which a float
        // holds without rounding.
        EXPECT_EQ(layer->color, table[i].color);
        EXPECT_EQ(layer->usage, table[i].usage);
        EXPECT_EQ(layer->hint, table[i].hint);
    }
    EXPECT_TRUE(recent().empty()) << "a project without a file enters no recent list";

    // Save has no path to use: it asks for one, and the chosen "plan" becomes plan.vlproj.
    ScriptedFileBrowser dialog({NFD::FileBrowser::ACCEPTED, {(folder / "plan").string()}});
    FileAction::SaveProject();
    // The answer is delivered by run(), which reports how many dialogs it answered. One means that
    // Save asked exactly once.
    EXPECT_EQ(dialog.run(), 1);
    ASSERT_EQ(dialog.kinds, std::vector<uint32_t>{NFD::FileBrowser::SAVE});
    EXPECT_EQ(dialog.options.message, "Save Project As..");
    EXPECT_EQ(dialog.options.filterList, "vlproj");
    const fs::path saved = folder / "plan.vlproj";
    ASSERT_TRUE(fs::is_regular_file(saved));
    EXPECT_FALSE(fs::exists(folder / "plan"));
    EXPECT_EQ(project()->filePath, saved.string());
    EXPECT_EQ(title(), " - plan.vlproj");
    EXPECT_EQ(recent(), std::vector<std::string>{saved.string()});
    // The first value is the toast's level: 2 after a success, 4 in the failure cases further
    // down.
    EXPECT_EQ(lastToast(), std::make_pair(2, saved.string()));
    const std::string bytes = readFile(saved);
    // The project keeps the checksum of the very bytes on disk, including any formatting.
    EXPECT_EQ(project()->fileChecksum, zlibCrc(bytes));
}

TEST_F(FileActions, SavedProjectReopensAsTheSameDocument) {
    // Without jq both sorted texts would be empty and would compare as equal, so the test is
    // skipped instead.
    if (std::system("command -v jq > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "jq (Debian package jq) is not installed";
    }
    FileAction::NewProject();
    endFrame();
    ASSERT_NE(project(), nullptr);
    const fs::path first = folder / "plan.vlproj";
    ASSERT_TRUE(Saver::SaveAs(project(), (folder / "plan.json").string())) << "plan.json also becomes plan.vlproj";
    ASSERT_TRUE(fs::is_regular_file(first));
    EXPECT_FALSE(fs::exists(folder / "plan.json"));
    // Kept from the first save; after the reopened project is saved again, the second file must
    // give the same text.
    const std::string sorted = jqSorted(first);
    ASSERT_FALSE(sorted.empty()) << "jq reads the file";

    ScriptedFileBrowser dialog({NFD::FileBrowser::ACCEPTED, {first.string()}});
    FileAction::LoadProject();
    dialog.run();
    ASSERT_EQ(dialog.kinds, std::vector<uint32_t>{NFD::FileBrowser::OPEN});
    EXPECT_EQ(dialog.options.message, "Open Project");
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(project()->filePath, first.string());
    EXPECT_EQ(project()->fileChecksum, zlibCrc(readFile(first))) << "the checksum read equals the one written";
    EXPECT_EQ(title(), " - plan.vlproj");

    const fs::path second = folder / "again.vlproj";
    ASSERT_TRUE(Saver::SaveAs(project(), second.string()));
    // Compared in sorted form, so the round trip may change layout or key order but not content.
    EXPECT_EQ(jqSorted(second), sorted);
    // Reopening first.vlproj did not add it a second time; the later save put again.vlproj in
    // front of it.
    EXPECT_EQ(recent(), (std::vector<std::string>{second.string(), first.string()}));
    // Save itself leaves the recent list alone.
    ASSERT_TRUE(Saver::Save(project()));
    EXPECT_EQ(recent(), (std::vector<std::string>{second.string(), first.string()}));
    EXPECT_FALSE(Saver::SaveAs(project(), folder.path().string())) << "a folder is refused";
    // A refused save must not leave the project pointing at the refused path.
    EXPECT_EQ(project()->filePath, second.string());

    // "plan" would become the plan.vlproj that is there: the dialog asked about "plan", so nothing is replaced.
    const std::string firstBytes = readFile(first);
    CapturedLog log;
    EXPECT_FALSE(Saver::SaveAs(project(), (folder / "plan").string()));
    EXPECT_TRUE(log.saw("[WARN] Saver::SaveAs() -> file exists, not replaced : " + first.string()));
    EXPECT_EQ(readFile(first), firstBytes);
    EXPECT_EQ(project()->filePath, second.string());
    EXPECT_TRUE(Saver::SaveAs(project(), first.string())) << "chosen by its own name, it is replaced";
}

TEST_F(FileActions, RecentListKeepsFiveNewestFirst) {
    FileAction::NewProject();
    endFrame();
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back((folder / ("p" + std::to_string(i) + ".vlproj")).string());
        ASSERT_TRUE(Saver::SaveAs(project(), paths.back()));
    }
    // After six saves the list is p5, p4, p3, p2, p1, as p0 fell off the end. Saving p3 again
    // moves it to the front without a second entry, which gives p3, p5, p4, p2, p1.
    ASSERT_TRUE(Saver::SaveAs(project(), paths[3]));
    EXPECT_EQ(recent(), (std::vector<std::string>{paths[3], paths[5], paths[4], paths[2], paths[1]}));
}

// Whatever goes wrong, the open project, its path, checksum and title, the recent list and the file on disk stay.
TEST_F(FileActions, BadInputChangesNothing) {
    FileAction::NewProject();
    endFrame();
    const fs::path good = folder / "good.vlproj";
    ASSERT_TRUE(Saver::SaveAs(project(), good.string()));
    // The address is kept, so a reload that put an equal project in its place would be noticed as
    // well.
    Project* const current = project();
    const uint32_t checksum = current->fileChecksum;
    const std::string fileBefore = readFile(good);
    const std::string titleBefore = title();
    const std::vector<std::string> recentBefore = recent();
    // The document as text shows a change in memory that never reached the disk, such as a
    // half-applied load.
    const std::string documentBefore = ProjectFile::toText(*current);

    // Run after each failed open and each failed save, so a case that spoils something is named by
    // its own trace instead of surfacing in a later one.
    const auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(project(), current);
        EXPECT_EQ(current->filePath, good.string());
        EXPECT_EQ(current->fileChecksum, checksum);
        EXPECT_EQ(title(), titleBefore);
        EXPECT_EQ(recent(), recentBefore);
        EXPECT_EQ(readFile(good), fileBefore);
        EXPECT_EQ(ProjectFile::toText(*current), documentBefore);
    };

    // The bad files go into a folder of their own, so they do not enter the count of files at the
    // end of the test.
    fs::create_directories(folder / "bad");
    writeFile(folder / "bad" / "invalid.vlproj", "{\"assets\": [, ]}");
    // The first half of a file that was just saved: it begins correctly and ends in the middle of
    // the document.
    writeFile(folder / "bad" / "cut.vlproj", fileBefore.substr(0, fileBefore.size() / 2));
    // This one is valid JSON, so it passes the parser and is turned down only when the document is
    // read, because stages is a number.
    writeFile(folder / "bad" / "rejected.vlproj", R"({"assets": [], "stages": 5})");
    struct OpenCase {
        const char* what;
        fs::path path;
    } opens[] = {
        {"a missing file", folder / "bad" / "missing.vlproj"},
        {"invalid JSON", folder / "bad" / "invalid.vlproj"},
        {"cut JSON", folder / "bad" / "cut.vlproj"},
        {"a rejected document", folder / "bad" / "rejected.vlproj"},
        {"a folder", folder / "bad"},
    };
    for (const OpenCase& c : opens) {
        CapturedLog log;
        EXPECT_FALSE(FileAction::OpenProject(c.path.string())) << c.what;
        // Only the prefix and the path are matched, which leaves each kind of failure free to word
        // its reason.
        EXPECT_TRUE(log.saw("[FATAL] Loader::") && log.saw(c.path.string())) << c.what;
        EXPECT_EQ(lastToast(), std::make_pair(4, c.path.string())) << c.what;
        unchanged(c.what);
    }

    // Saving into a folder that does not exist, or under a plain file.
    writeFile(folder / "plain", "x");
    // In the first path the parent folder is missing, in the second the parent is a plain file.
    // Neither can hold the project.
    const fs::path unwritable[] = {folder / "nowhere" / "x.vlproj", folder / "plain" / "x.vlproj"};
    for (const fs::path& path : unwritable) {
        CapturedLog log;
        EXPECT_FALSE(Saver::SaveAs(current, path.string()));
        EXPECT_TRUE(log.saw("[FATAL] Saver::Save() -> file cannot be written : " + path.string()));
        EXPECT_EQ(lastToast(), std::make_pair(4, path.string()));
        unchanged(path.c_str());
    }

    // A write that fails midway (the file-size limit stands in for a full disk) keeps the previous file whole.
    current->name = "Renamed";
    CapturedLog log;
    // Starts as true, so the check below passes only if Save itself returned false. It is declared
    // outside the block so that the checks run after the limit is gone.
    bool written = true;
    {
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        written = Saver::Save(current);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(log.saw("[FATAL] Saver::Save() -> file cannot be written : " + good.string()));
    // A failed save must not report success as well.
    EXPECT_FALSE(log.saw("[INFO] Saver::Save()"));
    EXPECT_EQ(lastToast(), std::make_pair(4, good.string()));
    EXPECT_EQ(current->filePath, good.string());
    EXPECT_EQ(recent(), recentBefore);
    // The old bytes are still complete although writing had begun, so the new content cannot have
    // gone straight into the file. The document text is not compared here, since the name was just
    // changed in memory.
    EXPECT_EQ(readFile(good), fileBefore);
    EXPECT_EQ(current->fileChecksum, checksum);
    EXPECT_EQ(title(), titleBefore);
    size_t files = 0;
    // The iterator does not descend, so the folder "bad" and its contents do not count. The two
    // files expected are good.vlproj and plain.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2u) << "no file is left beside";
}

TEST_F(FileActions, CancelledDialogsDoNothing) {
    FileAction::NewProject();
    endFrame();
    Project* const current = project();
    // One scripted answer serves both dialogs below, and kinds collects the requests in order, the
    // open first and then the save.
    ScriptedFileBrowser dialog({NFD::FileBrowser::CANCELLED, {}});
    FileAction::LoadProject();
    dialog.run();
    FileAction::SaveAsProject();
    dialog.run();
    EXPECT_EQ(dialog.kinds, (std::vector<uint32_t>{NFD::FileBrowser::OPEN, NFD::FileBrowser::SAVE}));
    EXPECT_EQ(project(), current);
    // Cancelling the save leaves the new project without a path, so a later Save would ask again.
    EXPECT_TRUE(current->filePath.empty());
    // Quit sets the window's flag at once; no end of frame is needed, unlike for a new project.
    FileAction::Quit();
    EXPECT_TRUE(window.quit);
}

namespace {

// Records what the project hooks told it.
class ProjectHookProbe : public Tulm::Studio::IntegrationUI::ExpansionBase {
public:
    void onProjectLoaded(Project* project) override { loaded.push_back(project); }
    void onProjectSaved(Project* project) override { saved.push_back(project); }
    // Only addresses are kept, not ownership. An earlier entry may point to a project that a later
    // load has replaced, so entries are compared and not dereferenced.
    std::vector<Project*> loaded;
    std::vector<Project*> saved;
};

} // namespace

TEST_F(FileActions, ExpansionsHearOfLoadsAndSavesThatHappened) {
    auto& registry = Tulm::Studio::ExpansionRegistry::instance();
    static ProjectHookProbe* probe = registry.registerExpansion<ProjectHookProbe>("project hook probe");
    ASSERT_NE(probe, nullptr);
    probe->loaded.clear();
    probe->saved.clear();
    FileAction::NewProject();
    endFrame();
    // A new project counts as a load, and it is announced once, when the end of the frame puts it
    // in place.
    ASSERT_EQ(probe->loaded, std::vector<Project*>{project()});
    const fs::path path = folder / "hooks.vlproj";
    ASSERT_TRUE(Saver::SaveAs(project(), path.string()));
    EXPECT_EQ(probe->saved, std::vector<Project*>{project()});
    EXPECT_FALSE(Saver::SaveAs(project(), (folder / "nowhere" / "x").string()));
    EXPECT_FALSE(FileAction::OpenProject((folder / "missing.vlproj").string()));
    EXPECT_EQ(probe->saved.size(), 1u) << "a failed save is not announced";
    EXPECT_EQ(probe->loaded.size(), 1u) << "a failed open is not announced";
    // Opening by path takes effect within the call, so the hook has run before the next line
    // without an end of frame.
    ASSERT_TRUE(FileAction::OpenProject(path.string()));
    EXPECT_EQ(probe->loaded.size(), 2u);
    EXPECT_EQ(probe->loaded.back(), project());
    // Nothing here takes the registration back, so the probe stays in the shared registry;
    // switched off, it takes no part in the tests that follow.
    probe->setEnabled(false);
}
