// The asset window over a project folder of real model files: the grid's columns, the column browser following
// the current folder and scrolling to it, the search switching to the grid, and the context menu's selection.
#include "studio/interchange/AssetImport.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/TypeTables.h"
#include "studio/windows/ViewAsset.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/Asset.h"
#include "studio/document/AssetDictionary.h"
#include "studio/document/Project.h"

#include "ScratchFolder.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::ViewAsset;
namespace AssetAction = Tulm::Studio::IntegrationUI::AssetAction;
namespace fs = std::filesystem;

namespace {

// The tests that need real files skip themselves when this folder is absent.
const fs::path kModels = "/usr/share/assimp/models";

// Puts a project over a scratch folder on disk. Copying a file there and adding it as an asset are
// separate steps, so a test can have files that the browser shows but the project does not yet
// hold.
class AssetWindow : public TreeFixture {
protected:
    AssetWindow() {
        Tulm::Studio::IntegrationUI::RegisterAssetTypes();
        GlobalContext::Instance()->SetProject(project);
        // Path comparison goes by spelling, not by the file it leads to. Resolving links once here
        // lets the tests compare root / "a" / "b" directly with the paths the window reports.
        root = fs::weakly_canonical(scratch.path());
        // Only the path is set, no project file is written here. Its parent is the folder the
        // window browses.
        project->filePath = (root / "plan.vlproj").string();
        frame();
    }
    // This body runs before the members and the base class are destroyed, so the shared manager
    // and the global project pointer let go of the tree while it still exists.
    ~AssetWindow() override {
        Tulm::Studio::IntegrationUI::CommandContext::Instance().manager.clear();
        GlobalContext::Instance()->SetProject(nullptr);
    }
    // Creates the missing folders on the way, so "a/b/c/box.obj" also makes a, a/b and a/b/c. The
    // target must not exist yet, or copy_file throws.
    void copy(const fs::path& source, const fs::path& relative) {
        fs::create_directories((root / relative).parent_path());
        fs::copy_file(source, root / relative);
    }
    Asset* add(const fs::path& relative) {
        Asset* asset = AssetAction::AddAsset(project, (root / relative).string(), 0);
        frame();
        return asset;
    }
    // The returned callback captures the fixture and hands the view its project on each draw, so a
    // test needs no setup call before the first frame.
    std::function<void()> window(float width) {
        return HeadlessUI::inWindow("assets", ImVec2(width, 300), [this] {
            view.setProject(project);
            view.render();
        });
    }
    // Moves the pointer over the window until `found` holds; false when no probe makes it hold.
    bool hoverUntil(const std::function<bool()>& found, const std::function<void()>& draw, float width) {
        // Hover results come from drawing, so each probe costs a frame: at width 500 up to 75 rows
        // of 25 points. The width must match the drawn window. On success the pointer stays on the
        // hit, which the callers rely on for their click.
        for (float y = 2; y < 300; y += 4) {
            for (float x = 10; x < width; x += 20) {
                ui.mouse(ImVec2(x, y), false);
                ui.frame(draw);
                if (found()) {
                    return true;
                }
            }
        }
        return false;
    }
    ImGuiWindow* browserWindow() const {
        for (ImGuiWindow* w : ui.context->Windows) {
            // ImGui builds a child window's name from its parent's, so the columns inside the
            // browser carry this text too and are told apart by "column".
            if (std::strstr(w->Name, "##asset.browser_") && !std::strstr(w->Name, "column")) {
                return w;
            }
        }
        return nullptr;
    }

    // Members are destroyed in reverse order: the view goes first, while the UI context and the
    // folder are still there.
    ScratchFolder scratch;
    fs::path root;
    HeadlessUI ui;
    ViewAsset view;
};

TEST_F(AssetWindow, GridColumnsFollowTheWindowWidth) {
    // These checks need no files, so they come before the skip. A window as narrow as 100 still
    // gets one column.
    EXPECT_EQ(ViewAsset::ColumnCount(500.0f), 3);
    EXPECT_EQ(ViewAsset::ColumnCount(250.0f), 1);
    EXPECT_EQ(ViewAsset::ColumnCount(100.0f), 1);
    EXPECT_EQ(ViewAsset::ColumnCount(700.0f), 4);
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    copy(kModels / "OBJ/box.obj", "box.obj");
    add("box.obj");
    // The same view is drawn at both widths, so the column count has to be worked out anew on each
    // draw.
    for (const auto& [width, columns] : {std::pair{500.0f, 3}, std::pair{250.0f, 1}}) {
        ui.frame(window(width));
        EXPECT_EQ(view.shownColumns, columns) << width;
    }
    // A new asset is listed on the next frame.
    copy(kModels / "PLY/cube.ply", "cube.ply");
    add("cube.ply");
    ui.frame(window(500));
    EXPECT_EQ(view.assets.size(), 2u);
}

TEST_F(AssetWindow, BrowserFollowsTheCurrentFolderAndScrollsTwoFramesLater) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    copy(kModels / "OBJ/box.obj", "a/b/c/box.obj");
    copy(kModels / "3DS/test.png", "a/image.png");
    add("a/image.png");
    const float width = 500;
    const auto draw = window(width);
    view.mode = 1;
    // The view gets its project inside the draw callback, so one frame runs before its dictionary
    // is used.
    ui.frame(draw);
    EXPECT_EQ(view.shownBrowserColumns, 1);
    view.dictionary->setCurrent(root / "a");
    ui.frame(draw);
    EXPECT_EQ(view.shownBrowserColumns, 2);

    // "b" in the second column: three columns, 200 + 200 + 400 wide, wider than the window.
    ASSERT_TRUE(hoverUntil([&] { return view.hoveredEntry == root / "a" / "b"; }, draw, width));
    ui.click(ui.io().MousePos, draw);
    EXPECT_EQ(fs::path(view.dictionary->current()), root / "a" / "b");
    // ImGui measures content while drawing and limits scrolling by it on a later frame. The new
    // column must therefore be laid out first, and the scroll waits: still 0 after one frame, at
    // the end after two more.
    EXPECT_EQ(view.scrollCountdown, 2);
    ui.frame(draw);
    EXPECT_EQ(view.shownBrowserColumns, 3);
    ImGuiWindow* browser = browserWindow();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Scroll.x, 0.0f);
    ui.frames(2, draw);
    // Without this check the next one would also pass with nothing to scroll, as 0 equals 0.
    EXPECT_GT(browser->ScrollMax.x, 0.0f);
    EXPECT_EQ(browser->Scroll.x, browser->ScrollMax.x);

    // "b" again, now on the path: its column's folder becomes the current one and the deeper column closes.
    ASSERT_TRUE(hoverUntil([&] { return view.hoveredEntry == root / "a" / "b"; }, draw, width));
    ui.click(ui.io().MousePos, draw);
    ui.frame(draw);
    EXPECT_EQ(fs::path(view.dictionary->current()), root / "a");
    EXPECT_EQ(view.shownBrowserColumns, 2);
}

TEST_F(AssetWindow, SearchShowsTheGridInBrowserMode) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    copy(kModels / "OBJ/box.obj", "box.obj");
    copy(kModels / "PLY/cube.ply", "cube.ply");
    add("box.obj");
    add("cube.ply");
    const auto draw = window(500);
    view.mode = 1;
    view.setFilter("box");
    ui.frame(draw);
    // The count of the view that is not drawn is 0, which shows that the grid has replaced the
    // browser although mode is still 1.
    EXPECT_GT(view.shownColumns, 0);
    EXPECT_EQ(view.shownBrowserColumns, 0);
    ASSERT_EQ(view.assets.size(), 1u);
    EXPECT_EQ(view.assets.front()->name, "box.obj");
    view.setFilter("");
    ui.frame(draw);
    EXPECT_EQ(view.shownColumns, 0);
    // The browser returns by itself, since the search never changed mode.
    EXPECT_EQ(view.shownBrowserColumns, 1);
    EXPECT_EQ(view.assets.size(), 2u);
}

TEST_F(AssetWindow, RightClickOnAnUnselectedAssetSelectsItAlone) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    copy(kModels / "OBJ/box.obj", "box.obj");
    copy(kModels / "OBJ/concave_polygon.obj", "spider.obj");
    copy(kModels / "3DS/test.png", "test.png");
    Asset* box = add("box.obj");
    Asset* spider = add("spider.obj");
    Asset* image = add("test.png");
    ASSERT_TRUE(box && spider && image);
    Selection& selection = project->selection();
    // Two other assets are selected, so the test can tell replacing the selection from adding to
    // it.
    selection.Add(box);
    selection.Add(image);
    frame();
    const auto draw = window(250);
    ASSERT_TRUE(hoverUntil([&] { return view.hoveredAsset == spider; }, draw, 250));
    // Index 1 is the right button. Press and release each get a frame of their own, because ImGui
    // sees a click only as a change between frames.
    ui.io().MouseDown[1] = true;
    ui.frame(draw);
    ui.io().MouseDown[1] = false;
    ui.frame(draw);
    ui.frame(draw);
    frame();
    ASSERT_EQ(selection.selected().size(), 1u);
    EXPECT_TRUE(selection.selected().count(spider) == 1);
    EXPECT_FALSE(ui.context->OpenPopupStack.empty());
}

TEST_F(AssetWindow, FileImportedFromItsBrowserMenu) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    copy(kModels / "OBJ/box.obj", "box.obj");
    copy(kModels / "3DS/test.png", "test.png");
    // Only the image becomes an asset, so box.obj is known to the browser just as a file and the
    // import must raise the count from one to two.
    add("test.png");
    const float width = 500;
    const auto draw = window(width);
    view.mode = 1;
    ASSERT_TRUE(hoverUntil([&] { return view.hoveredEntry == root / "box.obj"; }, draw, width));
    ui.io().MouseDown[1] = true;
    ui.frame(draw);
    ui.io().MouseDown[1] = false;
    ui.frames(2, draw);
    ASSERT_FALSE(ui.context->OpenPopupStack.empty());
    ImGuiWindow* popup = ui.context->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    // After "###" ImGui takes the ID from that text alone, so the entry is found whatever label it
    // shows.
    const ImGuiID id = popup->GetIDNoKeepAlive("###import.asset.file");
    const ImVec2 at = ui.locate(id, popup->Pos, ImVec2(popup->Pos.x + popup->Size.x, popup->Pos.y + popup->Size.y),
                                draw, 3.0f);
    // A negative x means no point of the popup hit the entry, so the test stops before clicking
    // elsewhere.
    ASSERT_GE(at.x, 0.0f);
    ui.click(at, draw);
    frame();
    ui.frame(draw);
    ASSERT_EQ(project->assets.size(), 2u);
    EXPECT_EQ(project->assets.back()->filePath(), (root / "box.obj").string());
    // The dictionary must lead to the very object in the asset list, not to a second one for the
    // same file.
    EXPECT_EQ(project->assetDictionary().find(root / "box.obj"), project->assets.back());
}

} // namespace
