// The download list beside a project file: its bytes against a checked-in list, the order of first use, CRCs
// against zlib's, the studio's indicator models in a new project's folder, the project file's NFC name for a name
// decomposed by uconv, indicator paths that leave the project folder, a project without assets, and a write that
// fails.
#include "studio/ar/DownloadListSaver.h"

#include "ARFixture.h"
#include "CapturedLog.h"
#include "FileSizeLimit.h"
#include "TestPaths.h"
#include "studio/ar/ARRegistration.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/ExpansionAR.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/TourAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/document/ModelItem.h"
#include "studio/core/Notification.h"
#include "studio/schema/DocumentHolder.h"

#include "Tulm/UI/Toasts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ARTest;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The model files the default indicator configuration names, in its order.
constexpr const char* kStudioModels[] = {
    "Contents/Indicator/TurnSpot_G_Front.glb",   "Contents/Indicator/TurnSpot_G_Rear.glb",
    "Contents/Indicator/TurnSpot_L.glb",         "Contents/Indicator/TurnSpot_R.glb",
    "Contents/Indicator/TurnSpot_S.glb",         "Contents/Indicator/TurnSpot_Up.glb",
    "Contents/Indicator/TurnSpot_Down.glb",      "Contents/Indicator/TurnSpot_Destination.glb",
    "Contents/Indicator/Indoor/Route_Arrow.glb", "Contents/Indicator/Indoor/Route_Branch.glb",
    "Contents/Indicator/Indoor/Arrow_Left.glb",  "Contents/Indicator/Indoor/Destination.glb",
    "Contents/Indicator/NextStep_Arrow.glb",     "Contents/Indicator/NextStep_Dot.glb",
    "Contents/Indicator/NextStep_Text.glb"};

uint32_t zlibCrc(const fs::path& path) {
    const std::string bytes = readText(path);
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

class DownloadList : public ProjectFixture {
protected:
    DownloadList() {
        file = folder / "mall.vlproj";
        writeText(file, "{\"type\": \"Project\"}");
        project->filePath = file.string();
        list = folder / "mall.download.asset";
    }
    // An asset of a file of the scratch folder with the given bytes.
    Asset* asset(const std::string& name, const std::string& bytes) {
        writeText(folder / name, bytes);
        return addAsset(name);
    }
    AppendixARStage* stageAppendix(Stage* stage) {
        return static_cast<AppendixARStage*>(stage->appendix(typeid(AppendixARStage)));
    }
    // A project of every source of the list, each shared somewhere.
    void build() {
        Asset* map = asset("maps/floor.glb", "floor model");
        Asset* light = asset("light.ktx", "environment");
        Asset* statue = asset("statue.glb", "statue model");
        Asset* clip = asset("clip.mp4", "video bytes");
        Asset* picture = asset("picture.png", "picture bytes");
        Asset* preview = asset("preview.png", "preview bytes");
        Asset* atlas = asset("poi.atlas", "atlas bytes");
        Asset* gone = addAsset("gone.glb");
        Stage* first = addStage();
        Stage* second = addStage();
        frame();
        stageAppendix(first)->map.set(map);
        stageAppendix(first)->ibl.set(light);
        Layer* objects = addLayer(first, LayerType::Object);
        addItem<ModelItem>(objects)->asset.set(statue);
        addItem<VideoARItem>(objects)->asset.set(clip);
        addItem<ModelItem>(objects)->asset.set(map); // listed already
        addItem<ModelItem>(objects)->asset.set(gone); // missing on disk: skipped with a line
        addItem<InfoPanelARItem>(objects)->image1.set(picture);
        Layer* tour = addLayer(first, LayerType::Tour);
        static_cast<TourAR*>(tour->appendix(typeid(TourAR)))->preview.set(preview);
        preview->setRemoved(true); // a preview only removed still counts
        Layer* shapes = addLayer(first, LayerType::Shape);
        addItem<ModelItem>(shapes)->asset.set(clip); // a shape layer lists nothing
        stageAppendix(second)->map.set(statue);
        auto* appendix = static_cast<AppendixARProject*>(project->appendix(typeid(AppendixARProject)));
        appendix->poiStyle = project->create<POIStyleAR>("style");
        appendix->poiStyle->atlas.set(atlas);
        appendix->indicatorConfig = project->create<IndicatorConfigAR>("indicator");
        // The folder has indicator models of its own; one model names a file that neither the folder nor the
        // studio has, two more name the same file twice, one climbs out of the folder.
        for (const char* name : kStudioModels) {
            writeText(folder / name, fs::path(name).stem().string());
        }
        writeText(folder.path().parent_path() / "outside.glb", "outside");
        nlohmann::ordered_json document;
        appendix->indicatorConfig->document->toJson(document);
        document["ground"]["models"][0]["asset"] = "Contents/Indicator/Custom_Front.glb";
        document["nextstep"]["models"][0]["asset"] = "Contents/Indicator/TurnSpot_L.glb";
        document["nextstep"]["models"][1]["asset"] = "./Contents/Indicator/TurnSpot_L.glb";
        document["nextstep"]["models"][2]["asset"] = "../outside.glb";
        appendix->indicatorConfig->document->fromJson(nlohmann::json(document));
    }

    fs::path file;
    fs::path list;
};

} // namespace

TEST_F(DownloadList, TheListHoldsEveryFileOnceInTheOrderOfFirstUse) {
    build();
    CapturedLog log;
    ASSERT_TRUE(DownloadListSaver::Save(project));
    EXPECT_TRUE(DownloadListSaver::Exists(project));
    const std::string written = readText(list);
    EXPECT_EQ(written, readText(fs::path(velmoratest::testData()) / "studio/ar/mall.download.asset"));
    EXPECT_EQ(written.back(), '}') << "no newline at the end";
    EXPECT_TRUE(log.saw("DownloadListSaver::Save() -> file not exists : " + (folder / "gone.glb").string() +
                        ", skipped (asset gone.glb)"));
    EXPECT_TRUE(log.saw("DownloadListSaver::Save() -> file not exists : Contents/Indicator/Custom_Front.glb, "
                        "skipped"));
    EXPECT_TRUE(log.saw("DownloadListSaver::Save() -> file outside the project folder : ../outside.glb, skipped"));
    EXPECT_TRUE(log.saw("DownloadListSaver::Save() -> " + list.string()));
    // Every checksum is zlib's over the file the path names, and every size the file's.
    const nlohmann::json entries = nlohmann::json::parse(written)["assets"];
    ASSERT_GE(entries.size(), 9u);
    for (const nlohmann::json& entry : entries) {
        const fs::path named = folder / entry["path"].get<std::string>();
        EXPECT_EQ(entry["checksum"].get<uint32_t>(), zlibCrc(named)) << named;
        EXPECT_EQ(entry["size"].get<uint64_t>(), fs::file_size(named)) << named;
    }
    // The folder's own models stay as they were.
    for (const char* name : kStudioModels) {
        EXPECT_EQ(readText(folder / name), fs::path(name).stem().string()) << name;
    }
    // Nothing changed: the same bytes again.
    ASSERT_TRUE(DownloadListSaver::Save(project));
    EXPECT_EQ(readText(list), written);
}

TEST_F(DownloadList, ASavedNewProjectListsTheIndicatorModelsAndNothingWarns) {
    CapturedLog log;
    ExpansionAR* ar = registerExpansionAR();
    ASSERT_NE(ar, nullptr);
    // A new project: the default AR settings, and nothing to list until something uses an asset.
    ar->onProjectLoaded(project);
    EXPECT_FALSE(fs::exists(list));
    Layer* objects = addLayer(addStage(), LayerType::Object);
    frame();
    addItem<ModelItem>(objects)->asset.set(asset("models/statue.glb", "statue model"));
    ar->onProjectSaved(project);
    ASSERT_TRUE(fs::exists(list));
    EXPECT_EQ(log.count("[WARN]"), 0u) << "the Message window shows every warning";
    const nlohmann::json entries = nlohmann::json::parse(readText(list))["assets"];
    std::vector<std::string> paths;
    for (const nlohmann::json& entry : entries) {
        paths.push_back(entry["path"].get<std::string>());
        const fs::path named = folder / paths.back();
        ASSERT_TRUE(fs::is_regular_file(named)) << named;
        EXPECT_EQ(entry["checksum"].get<uint32_t>(), zlibCrc(named)) << named;
        EXPECT_EQ(entry["size"].get<uint64_t>(), fs::file_size(named)) << named;
    }
    std::vector<std::string> expected = {"mall.vlproj", "models/statue.glb"};
    expected.insert(expected.end(), std::begin(kStudioModels), std::end(kStudioModels));
    EXPECT_EQ(paths, expected);
    for (const char* name : kStudioModels) {
        EXPECT_EQ(readText(folder / name).substr(0, 4), "glTF") << name;
    }
    // A model the user puts in place of the studio's is kept and listed as it is.
    writeText(folder / kStudioModels[2], "my own left turn");
    ar->onProjectSaved(project);
    const nlohmann::json again = nlohmann::json::parse(readText(list))["assets"];
    ASSERT_EQ(again.size(), entries.size());
    EXPECT_EQ(again[4]["checksum"].get<uint32_t>(), zlibCrc(folder / kStudioModels[2]));
    EXPECT_EQ(again[4]["size"], std::string("my own left turn").size());
    EXPECT_EQ(log.count("[WARN]"), 0u);
}

TEST_F(DownloadList, AModelThatCannotBePutInTheFolderIsLeftOutWithALine) {
    CapturedLog log;
    auto* appendix = static_cast<AppendixARProject*>(project->appendix(typeid(AppendixARProject)));
    appendix->indicatorConfig = project->create<IndicatorConfigAR>("indicator");
    Stage* stage = addStage();
    frame();
    stageAppendix(stage)->map.set(asset("map.glb", "model"));
    // "Contents" is a file, so no folder can be made under it.
    writeText(folder / "Contents", "not a folder");
    ASSERT_TRUE(DownloadListSaver::Save(project));
    EXPECT_TRUE(log.saw("IndicatorModels::writeOut() -> the folder cannot be made : " +
                        (folder / "Contents/Indicator").string()));
    EXPECT_EQ(log.count("IndicatorModels::writeOut() -> "), 1u) << "one failure, and the rest are not tried";
    EXPECT_TRUE(log.saw("DownloadListSaver::Save() -> file not exists : Contents/Indicator/TurnSpot_L.glb, skipped"));
    EXPECT_EQ(nlohmann::json::parse(readText(list))["assets"].size(), 2u) << "the project file and the map";
    EXPECT_EQ(readText(folder / "Contents"), "not a folder");
}

TEST_F(DownloadList, TheProjectEntryIsTheFileNameInNFC) {
    if (std::system("command -v uconv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "uconv (icu-devtools) is not installed";
    }
    // "Café" with the accent as a combining mark, as uconv decomposes it.
    FILE* pipe = popen("printf 'Caf\\303\\251' | uconv -x any-nfd", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    const std::string decomposed(buffer, n);
    ASSERT_EQ(decomposed, "Cafe\xcc\x81");
    const fs::path named = folder / (decomposed + ".vlproj");
    writeText(named, "{}");
    project->filePath = named.string();
    Stage* stage = addStage();
    frame();
    stageAppendix(stage)->map.set(asset("map.glb", "model"));
    ASSERT_TRUE(DownloadListSaver::Save(project));
    const fs::path written = folder / (decomposed + ".download.asset");
    ASSERT_TRUE(fs::exists(written)) << "beside the file, named as it is";
    const nlohmann::json entries = nlohmann::json::parse(readText(written))["assets"];
    EXPECT_EQ(entries[0]["path"], "Caf\xc3\xa9.vlproj");
}

TEST_F(DownloadList, WithoutAssetsTheListGoesAndAFailedWriteKeepsTheOldOne) {
    CapturedLog log;
    Stage* stage = addStage();
    addLayer(stage, LayerType::Shape);
    frame();
    // A project never saved has no list.
    project->filePath.clear();
    EXPECT_FALSE(DownloadListSaver::Save(project));
    EXPECT_FALSE(DownloadListSaver::Exists(project));
    EXPECT_TRUE(log.saw("DownloadListSaver::Save() -> project is not saved to a disk yet"));
    project->filePath = file.string();
    // A stale list goes when nothing is left to list.
    writeText(list, "stale");
    EXPECT_FALSE(DownloadListSaver::Save(project));
    EXPECT_FALSE(fs::exists(list));
    EXPECT_TRUE(log.saw("DownloadListSaver::Save() -> no assets found"));
    // A write that fails midway (as on a full disk) says so, answers false and leaves the old list.
    stageAppendix(stage)->map.set(asset("map.glb", "model"));
    ASSERT_TRUE(DownloadListSaver::Save(project));
    const std::string old = readText(list);
    stageAppendix(stage)->ibl.set(asset("light.ktx", "light"));
    const bool notifying = Tulm::Studio::Notification::isEnabled();
    Tulm::Studio::Notification::setEnabled(true);
    const size_t toasts = Tulm::Widgets::Toasts::queue().size();
    {
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(DownloadListSaver::Save(project));
    }
    EXPECT_EQ(readText(list), old);
    EXPECT_TRUE(log.saw("DownloadListSaver::Save() -> the list cannot be written : " + list.string()));
    // And on screen, in words.
    ASSERT_EQ(Tulm::Widgets::Toasts::queue().size(), toasts + 1);
    EXPECT_EQ(Tulm::Widgets::Toasts::queue().back().level, Tulm::Studio::Notification::ERROR);
    EXPECT_NE(Tulm::Widgets::Toasts::queue().back().message.find(list.filename().string()), std::string::npos);
    Tulm::Studio::Notification::remove(Tulm::Widgets::Toasts::queue().back().id);
    Tulm::Studio::Notification::setEnabled(notifying);
}

TEST_F(DownloadList, SizesWrapAt32Bits) {
    Stage* stage = addStage();
    frame();
    // A sparse file of exactly 4 GiB, whose checksum the asset is given rather than read.
    const fs::path huge = folder / "huge.mp4";
    writeText(huge, "");
    fs::resize_file(huge, uint64_t(1) << 32);
    auto* asset = project->create<Asset>("huge.mp4");
    asset->setFilePath(huge.string(), false);
    asset->setChecksum(7);
    project->assets.push_back(asset);
    stageAppendix(stage)->map.set(asset);
    ASSERT_TRUE(DownloadListSaver::Save(project));
    const nlohmann::json entries = nlohmann::json::parse(readText(list))["assets"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1]["size"], 0);
    EXPECT_EQ(entries[1]["checksum"], 7);
}
