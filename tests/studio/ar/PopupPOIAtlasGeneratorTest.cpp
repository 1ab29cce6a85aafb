// Tools > AR > Generate POI Atlas on Adwaita's icons copied beside a style sheet as NAME_CODE.svg: which files
// the popup lists and which become styles, the names and codes a stem gives, the atlas and its three files, and
// a sheet that does not read or an atlas that cannot be written: an error toast and no file; and the atlas a POI
// style shows.
#include "ARFixture.h"
#include "CapturedLog.h"
#include "ScratchFolder.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PopupPOIAtlasGenerator.h"
#include "studio/core/Notification.h"

#include "Tulm/Carto/POIAtlas.h"
#include "Tulm/Carto/POIAtlasBuilder.h"
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/UI/Toasts.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace Tulm::Studio::IntegrationUI;
namespace fs = std::filesystem;

namespace {

const fs::path kAdwaita = "/usr/share/icons/Adwaita/scalable/places";

class POIAtlasPopup : public ::testing::Test {
protected:
    POIAtlasPopup() : notifying(Tulm::Studio::Notification::isEnabled()) {
        Tulm::Studio::Notification::setEnabled(true);
        sheet = folder / "styles.json";
        std::ofstream(sheet) << R"({"styles": [{"code": 110700, "iconColor": [255, 0, 0, 255]}, {"code": 200},
                                               {"code": 300}, {"code": 400}]})";
        const struct {
            const char* from;
            const char* to;
        } copies[] = {{"folder-music-symbolic.svg", "Cafe_110700_dark.svg"},
                      {"folder-documents-symbolic.svg", "Shop_200.svg"},
                      {"folder-download-symbolic.svg", "Toilets_300.svg"},
                      {"folder-pictures-symbolic.svg", "Logo.svg"},
                      {"folder-publicshare-symbolic.svg", "Bank_400.SVG"}};
        for (const auto& c : copies) {
            fs::copy_file(kAdwaita / c.from, folder / c.to);
        }
    }
    ~POIAtlasPopup() override { Tulm::Studio::Notification::setEnabled(notifying); }
    static size_t toasts() { return Tulm::Widgets::Toasts::queue().size(); }
    bool anyAtlasFile() const {
        for (const char* suffix : {"", ".0.png", ".1.png", ".style.json"}) {
            if (fs::is_regular_file(folder / ("poi.atlas" + std::string(suffix)))) {
                return true;
            }
        }
        return false;
    }

    bool notifying;
    ScratchFolder folder;
    fs::path sheet;
};

} // namespace

TEST(POIAtlasIconStem, GivesTheNameBeforeTheFirstUnderscoreAndTheNumberAfterIt) {
    const struct {
        const char* stem;
        bool ok;
        const char* name;
        int32_t code;
    } cases[] = {
        {"Cafe_110700", true, "Cafe", 110700},
        {"Cafe_110700_dark", true, "Cafe", 110700},
        {"Exit_ 42", true, "Exit", 42},
        {"Sign_-450500", true, "Sign", -450500},
        {"Lift_12b", true, "Lift", 12},
        {"_7", true, "", 7},
        {"Logo", false, "", 0},
        {"Logo_dark", false, "", 0},
        {"Huge_99999999999", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        std::string name;
        int32_t code = 0;
        EXPECT_EQ(PopupPOIAtlasGenerator::parseIconStem(c.stem, name, code), c.ok);
        if (c.ok) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(code, c.code);
        }
    }
}

TEST_F(POIAtlasPopup, ListsTheLowerCaseSvgFilesBesideTheSheetAndWritesTheAtlasOfTheStyledOnes) {
    PopupPOIAtlasGenerator popup(1, 0, nullptr);
    EXPECT_FALSE(popup.isConfirmable()) << "no source yet";
    popup.chooseSource(sheet.string());
    std::vector<std::string> listed;
    for (const std::string& icon : popup.icons) {
        listed.push_back(fs::path(icon).filename().string());
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Cafe_110700_dark.svg", "Logo.svg", "Shop_200.svg",
                                                "Toilets_300.svg"}))
        << "Bank_400.SVG is not listed";
    EXPECT_TRUE(popup.isConfirmable());

    const size_t before = toasts();
    ASSERT_TRUE(PopupPOIAtlasGenerator::generate(popup.source, popup.icons));
    for (const char* suffix : {"", ".0.png", ".1.png", ".style.json"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / ("poi.atlas" + std::string(suffix)))) << suffix;
    }
    EXPECT_EQ(toasts(), before + 1);
    EXPECT_EQ(Tulm::Widgets::Toasts::queue().back().level, Tulm::Studio::Notification::SUCCESS);

    // Logo.svg names no code and Bank_400.SVG was not listed: three styles, the first under Cafe.
    Tulm::Carto::POIAtlas::Builder builder;
    ASSERT_TRUE(builder.load((folder / "poi.atlas").string()));
    const auto styles = Tulm::Carto::POIAtlas::loadStylesJson((folder / "poi.atlas.style.json").string());
    ASSERT_TRUE(styles);
    EXPECT_EQ(styles->size(), 3u);
    EXPECT_TRUE(styles->count(110700) && styles->count(200) && styles->count(300));
}

TEST_F(POIAtlasPopup, ASheetThatDoesNotReadOrAnAtlasThatCannotBeWrittenIsToldAndWritesNothing) {
    const std::vector<std::string> icons = PopupPOIAtlasGenerator::listIcons(sheet.string());
    const struct {
        const char* what;
        const char* sheetText; // null: the sheet stays, and the atlas's path is taken by a folder
    } cases[] = {{"not JSON", "{\"styles\": ["}, {"no styles", "[1, 2]"}, {"the atlas path a folder", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sheetText) {
            std::ofstream(sheet, std::ios::trunc) << c.sheetText;
        } else {
            std::ofstream(sheet, std::ios::trunc) << R"({"styles": [{"code": 200}]})";
            fs::create_directory(folder / "poi.atlas");
        }
        CapturedLog log;
        const size_t before = toasts();
        EXPECT_FALSE(PopupPOIAtlasGenerator::generate(sheet.string(), icons));
        EXPECT_TRUE(log.saw("PopupPOIAtlasGenerator::generate() -> "));
        EXPECT_EQ(toasts(), before + 1);
        EXPECT_EQ(Tulm::Widgets::Toasts::queue().back().level, Tulm::Studio::Notification::ERROR);
        EXPECT_FALSE(anyAtlasFile());
    }
}

namespace {

using Tulm::Studio::ConfirmBoxManager;
using Clock = std::chrono::steady_clock;

// The popup as the editor shows it, in headless UI frames through the confirm-box manager, over a sheet with 120
// of Adwaita's symbolic icons: enough work that a generation spans many frames.
class POIAtlasPopupFrames : public POIAtlasPopup {
protected:
    POIAtlasPopupFrames() {
        for (const char* name :
             {"Cafe_110700_dark.svg", "Shop_200.svg", "Toilets_300.svg", "Logo.svg", "Bank_400.SVG"}) {
            fs::remove(folder / name);
        }
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator("/usr/share/icons/Adwaita/scalable")) {
            if (entry.path().extension() == ".svg") {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        std::string styles = R"({"styles": [)";
        for (size_t k = 0; k < found.size() && k < 120; ++k) {
            fs::copy_file(found[k], folder / ("Icon_" + std::to_string(1000 + k) + ".svg"));
            styles += (k ? ", " : "") + std::string(R"({"code": )") + std::to_string(1000 + k) + "}";
        }
        std::ofstream(sheet, std::ios::trunc) << styles << "]}";
        // Room for the box however it lays out its list (the list's own bound is tested below).
        ui.io().DisplaySize = ImVec2(1280, 4000);
    }
    ~POIAtlasPopupFrames() override { ConfirmBoxManager::instance().clear(); }

    static int32_t id() { return ConfirmBoxManager::idOf<PopupPOIAtlasGenerator>(); }
    static PopupPOIAtlasGenerator* box() {
        return dynamic_cast<PopupPOIAtlasGenerator*>(ConfirmBoxManager::instance().find(id()));
    }
    // One frame; its length in seconds.
    double frame() {
        const auto start = Clock::now();
        ui.frame([] { ConfirmBoxManager::instance().renderAll(); });
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The centre of button `k` of the two in the box's last row.
    ImVec2 button(int k) {
        char name[48];
        std::snprintf(name, sizeof(name), "###confirm.box.%d", id());
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float spacing = style.ItemSpacing.x * 2;
        const float width = (window->Size.x - style.WindowPadding.x * 2 - spacing) / 2;
        return ImVec2(window->Pos.x + style.WindowPadding.x + width * 0.5f + float(k) * (width + spacing),
                      window->Pos.y + window->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5f);
    }
    // Presses and releases button `k` over three frames; the longest of them in seconds.
    double click(int k) {
        const ImVec2 at = button(k);
        double longest = 0.0;
        for (bool down : {false, true, false}) {
            ui.mouse(at, down);
            longest = std::max(longest, frame());
        }
        return longest;
    }

    HeadlessUI ui;
};

} // namespace

// Confirming starts the generation on a worker and the frames go on: none of them waits for it, the box counts
// the icons done, no second generation can start meanwhile, and the outcome (the atlas written, its toast) comes
// in a frame of this thread, when the box closes.
TEST_F(POIAtlasPopupFrames, GenerationRunsOnAWorkerWhileFramesGoOn) {
    PopupPOIAtlasGenerator::open();
    frame();
    ASSERT_NE(box(), nullptr);
    box()->chooseSource(sheet.string());
    ASSERT_EQ(box()->icons.size(), 120u);
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    const size_t toastsBefore = toasts();
    const auto start = Clock::now();
    double longest = click(1);
    std::set<std::string> titles;
    size_t framesWhileOpen = 0;
    while (box() && Clock::now() - start < std::chrono::seconds(60)) {
        titles.insert(box()->title());
        EXPECT_FALSE(box()->isConfirmable()) << "no second generation while one runs";
        EXPECT_EQ(toasts(), toastsBefore) << "the outcome comes when the box closes";
        PopupPOIAtlasGenerator* shown = box();
        PopupPOIAtlasGenerator::open();
        EXPECT_EQ(box(), shown) << "opening again brings back the running box";
        longest = std::max(longest, frame());
        ++framesWhileOpen;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(box(), nullptr) << "the generation ends";
    EXPECT_LT(longest, total / 4) << "a frame waited for the generation: " << longest << " s of " << total << " s";
    EXPECT_GT(framesWhileOpen, 3u);
    size_t counted = 0;
    for (const std::string& title : titles) {
        counted += title.find("/240)") != std::string::npos && title.find("(0/240)") == std::string::npos &&
                   title.find("(240/240)") == std::string::npos;
    }
    EXPECT_GE(counted, 1u) << "the title counts the icons done as they are";
    ASSERT_EQ(toasts(), toastsBefore + 1);
    EXPECT_EQ(Tulm::Widgets::Toasts::queue().back().level, Tulm::Studio::Notification::SUCCESS);
    for (const char* suffix : {"", ".0.png", ".1.png", ".style.json"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / ("poi.atlas" + std::string(suffix)))) << suffix;
    }
    Tulm::Carto::POIAtlas::Builder builder;
    ASSERT_TRUE(builder.load((folder / "poi.atlas").string()));
    std::vector<int32_t> codes;
    builder.codes(codes);
    EXPECT_EQ(codes.size(), 120u);
}

// However many icons lie beside the sheet, the box stays within the display, its Confirm where a click reaches it.
TEST_F(POIAtlasPopupFrames, ABoxOfManyIconsFitsTheDisplay) {
    ui.io().DisplaySize = ImVec2(800, 600);
    PopupPOIAtlasGenerator::open();
    frame();
    ASSERT_NE(box(), nullptr);
    box()->chooseSource(sheet.string());
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    char name[48];
    std::snprintf(name, sizeof(name), "###confirm.box.%d", id());
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->Pos.y, 0.0f);
    EXPECT_LE(window->Pos.y + window->Size.y, 600.0f);
    // Nothing of it cut off at the bottom, where the buttons are.
    EXPECT_LE(window->ContentSize.y + ImGui::GetStyle().WindowPadding.y * 2, window->Size.y + 1.0f);
}

// Cancel while the generation runs stops it: the box closes once the worker has stopped, and nothing is written.
// The icons are costly ones (a few hundred cubic edges across each), so that the generation is still running when
// Cancel comes.
TEST_F(POIAtlasPopupFrames, CancelStopsARunningGenerationAndWritesNothing) {
    std::string d;
    for (int i = 0; i < 240; ++i) {
        const double a = 37.0 * 2.0 * M_PI * i / 240, x = 128 + 127 * std::cos(a), y = 128 + 127 * std::sin(a);
        d += i == 0
                 ? fmt::format("M{:.2f} {:.2f}", x, y)
                 : fmt::format("C{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}", (x + 128) / 2, y, x, (y + 128) / 2, x, y);
    }
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        if (entry.path().extension() == ".svg") {
            std::ofstream(entry.path(), std::ios::trunc)
                << R"(<svg width="256" height="256"><path d=")" << d << R"(z"/></svg>)";
        }
    }
    PopupPOIAtlasGenerator::open();
    frame();
    ASSERT_NE(box(), nullptr);
    box()->chooseSource(sheet.string());
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    const size_t toastsBefore = toasts();
    click(1);
    ASSERT_NE(box(), nullptr) << "the box stays while the generation runs";
    // The box lays itself out again around its progress.
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    ASSERT_TRUE(box() && box()->busy());
    CapturedLog log;
    click(0);
    const auto start = Clock::now();
    while (box() && Clock::now() - start < std::chrono::seconds(30)) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(box(), nullptr);
    EXPECT_TRUE(log.saw("PopupPOIAtlasGenerator::resolveResult() -> cancelled"));
    EXPECT_FALSE(anyAtlasFile());
    EXPECT_EQ(toasts(), toastsBefore);
}

namespace {

class POIStyleAtlas : public ARTest::ProjectFixture {};

} // namespace

// What a POI style's panel previews: the built-in atlas under "(use default)" and for an atlas file that does not
// load (with a line saying so), else the atlas the style names, read again when the reference changes.
TEST_F(POIStyleAtlas, ShowsTheBuiltInAtlasUnlessItsOwnLoads) {
    Tulm::Carto::POIAtlas* builtIn = Tulm::Carto::POIAtlas::LoadDefault(project->context);
    ASSERT_NE(builtIn, nullptr);
    auto* style = project->create<POIStyleAR>("style");
    EXPECT_EQ(style->refreshAtlas(project->context), builtIn) << "(use default)";

    std::ofstream(folder / "broken.atlas") << "not an atlas";
    Asset* broken = addAsset("broken.atlas");
    broken->assetType = Asset::Atlas;
    style->atlas.set(broken);
    {
        CapturedLog log;
        EXPECT_EQ(style->refreshAtlas(project->context), builtIn);
        EXPECT_TRUE(log.saw("POIStyleAR::refreshAtlas() -> the atlas does not load, the built-in one is shown"));
    }

    const fs::path sheet = folder.path() / "styles.json";
    std::ofstream(sheet) << R"({"styles": [{"code": 200}, {"code": 300}]})";
    fs::copy_file(kAdwaita / "folder-music-symbolic.svg", folder.path() / "Shop_200.svg");
    fs::copy_file(kAdwaita / "folder-documents-symbolic.svg", folder.path() / "Toilets_300.svg");
    ASSERT_TRUE(PopupPOIAtlasGenerator::generate(sheet.string(), PopupPOIAtlasGenerator::listIcons(sheet.string())));
    Asset* own = addAssetAt((folder.path() / "poi.atlas").string());
    own->assetType = Asset::Atlas;
    style->atlas.set(own);
    Tulm::Carto::POIAtlas* shown = style->refreshAtlas(project->context);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, builtIn);
    EXPECT_EQ(shown->styles().size(), 2u);
    EXPECT_EQ(style->refreshAtlas(project->context), shown) << "kept while the reference stands";

    style->atlas.set(nullptr);
    EXPECT_EQ(style->refreshAtlas(project->context), builtIn) << "back to the default";
}
