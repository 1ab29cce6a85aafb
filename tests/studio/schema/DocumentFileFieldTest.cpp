// The file field: its button asks the file dialog (answered by a scripted back end) and stores the chosen path,
// relative to the project's folder when the project has a file.
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/Project.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentableValue.h"

#include "studio/schema/FormDriver.h"
#include "studio/schema/SchemaTestSupport.h"

#include "Tulm/UI/Icons.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Tulm::Studio::IntegrationUI;
using schematest::FormDriver;

namespace {

constexpr const char* kBrowseIcon = Tulm::Icons::FolderOpen;

// Stands in for the platform's dialog: it opens no window, copies the options it was called with
// into *seen and returns the scripted path and result at once. seen is not owned, so its target
// must outlive the back end; choose() points it at a member of the fixture.
class Answer : public NFD::FileBrowser::Backend {
public:
    Answer(NFD::FileBrowser::Result result, std::string path, NFD::FileBrowser::Options* seen)
        : result(result), path(std::move(path)), seen(seen) {}
    NFD::FileBrowser::Result show(uint32_t, const NFD::FileBrowser::Options& options,
                                  std::vector<std::string>& paths) override {
        *seen = options;
        // The path is handed over even with CANCELLED, so the cancel test shows that the result
        // decides, not an empty list.
        paths = {path};
        return result;
    }
    NFD::FileBrowser::Result result;
    std::string path;
    NFD::FileBrowser::Options* seen;
};

// Gives a test a temporary folder, a current project and a holder with one file field. choose()
// clicks and installs the back end, but the answer comes when the test calls run(). That gap is
// where a test can delete the document or switch the project.
class FileField : public ::testing::Test {
protected:
    FileField() {
        // The process ID keeps test processes that run side by side out of each other's folders.
        folder = std::filesystem::temp_directory_path() / ("velmora-schema-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Contents");
        project = new Project();
        previous = Tulm::Studio::GlobalContext::Instance()->project;
        Tulm::Studio::GlobalContext::Instance()->SetProject(project);
        holder = std::make_unique<DocumentHolder>();
        holder->loadFormat(std::string(R"({"asset##file%filters:gltf|glb;": "old.glb"})"));
        holder->resetValue();
    }
    ~FileField() override {
        // The browser is a singleton that outlives the fixture, and its back end points at seen.
        // The back end, the request and the callback are therefore cleared before the members are
        // destroyed.
        NFD::FileBrowser::instance().setBackend(nullptr);
        NFD::FileBrowser::instance().kind = NFD::FileBrowser::NONE;
        NFD::FileBrowser::instance().callback = nullptr;
        // The earlier project goes back first, so the context is not left pointing at a disposed
        // one.
        Tulm::Studio::GlobalContext::Instance()->SetProject(previous);
        Project::dispose(project);
        std::filesystem::remove_all(folder);
    }

    // Presses the field's browse button and lets the dialog answer with `path`.
    void choose(FormDriver& form, NFD::FileBrowser::Result result, const std::string& path) {
        // The ID path has to repeat the scopes pushed while the form is drawn: the object format,
        // the child's index 0, then the value itself.
        auto button = form.locate(
            form.idOf({FormDriver::scope(holder->format), FormDriver::scope(0), FormDriver::scope(value())},
                      kBrowseIcon),
            {14.0f});
        ASSERT_TRUE(button);
        form.click(button->center());
        // Installing the back end after the click is early enough, because the click just leaves a
        // request and show() is reached through run().
        NFD::FileBrowser::instance().setBackend(std::make_unique<Answer>(result, path, &seen));
    }
    DocumentableValue* value() { return (*holder->value->list())[0].get(); }
    std::string stored() { return *value()->get<std::string>(); }

    std::filesystem::path folder;
    Project* project = nullptr;
    Project* previous = nullptr;
    std::unique_ptr<DocumentHolder> holder;
    NFD::FileBrowser::Options seen;
};

} // namespace

TEST_F(FileField, StoresAPathRelativeToTheProjectFolder) {
    project->filePath = (folder / "site.vlproj").string();
    FormDriver form([&] { holder->render(); });
    choose(form, NFD::FileBrowser::ACCEPTED, (folder / "Contents" / "x.glb").string());
    EXPECT_EQ(NFD::FileBrowser::instance().run(), 1);
    // The schema's gltf|glb; arrives with the bar turned into a comma and the semicolon kept.
    EXPECT_EQ(seen.filterList, "gltf,glb;");
    EXPECT_EQ(seen.message, "Select File..");
    EXPECT_EQ(seen.flags, 1);
    EXPECT_EQ(stored(), "Contents/x.glb");
}

// filePath stays unset here, so there is no folder to be relative to.
TEST_F(FileField, AnUnsavedProjectStoresTheChosenPathAsItCame) {
    FormDriver form([&] { holder->render(); });
    const std::string chosen = (folder / "Contents" / "x.glb").string();
    choose(form, NFD::FileBrowser::ACCEPTED, chosen);
    NFD::FileBrowser::instance().run();
    EXPECT_EQ(stored(), chosen);
}

TEST_F(FileField, CancelledDialogsLeaveTheValue) {
    FormDriver form([&] { holder->render(); });
    choose(form, NFD::FileBrowser::CANCELLED, "/elsewhere/y.glb");
    NFD::FileBrowser::instance().run();
    EXPECT_EQ(stored(), "old.glb");
}

TEST_F(FileField, ADialogAnsweringAfterItsDocumentIsGoneWritesNothing) {
    schematest::LogCapture log;
    {
        // The form's lambda renders through holder, so the inner block destroys the form before
        // the holder is reset.
        FormDriver form([&] { holder->render(); });
        choose(form, NFD::FileBrowser::ACCEPTED, (folder / "Contents" / "x.glb").string());
    }
    holder.reset(); // the configuration that held the document was deleted while the dialog was open
    // The result is 1 although nothing is stored, so it cannot be used to tell whether the
    // document took the path.
    EXPECT_EQ(NFD::FileBrowser::instance().run(), 1);
    EXPECT_TRUE(log.contains("the document is gone, not stored"));
}

TEST_F(FileField, ADialogAnsweringAfterTheProjectChangedWritesNothing) {
    schematest::LogCapture log;
    FormDriver form([&] { holder->render(); });
    choose(form, NFD::FileBrowser::ACCEPTED, (folder / "Contents" / "x.glb").string());
    Project* other = new Project();
    Tulm::Studio::GlobalContext::Instance()->SetProject(other);
    NFD::FileBrowser::instance().run();
    // The fixture's project becomes current again before the other one is disposed, and the
    // destructor then finds the state it expects.
    Tulm::Studio::GlobalContext::Instance()->SetProject(project);
    Project::dispose(other);
    EXPECT_EQ(stored(), "old.glb");
    EXPECT_TRUE(log.contains("the project has changed, not stored"));
}
