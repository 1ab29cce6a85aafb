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
#include "Tulm/UI/Toasts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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
