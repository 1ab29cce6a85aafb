// Saving a project of 20,000 AR items (videos, audio items and info panels in object layers, courses in tour
// layers, over 40 asset files) as the saver does: the project file through the writers, written beside and
// renamed, then the download list beside it. The floor is what no design can skip: nlohmann::json dumping the same
// document and zlib's crc32 over the same files (the project file and the assets). "ratio" is our time over the
// floor's, measured in the same process.
#include "BenchFolder.h"
#include "studio/ar/ARRegistration.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/DownloadListSaver.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/TourAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/document/Asset.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/Core/Logger.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
namespace fs = std::filesystem;

namespace {

// Builds one project in memory, saves it three times and compares the summed save time with the
// summed floor time. makeProject writes the asset files into a scratch folder and links stage,
// layers, route nodes and items. Each pass saves that same project, reads the written files back
// through readFile and times the floor on those bytes, so a floor run depends on the save just
// before it.
constexpr int kItems = 20000;
constexpr int kAssets = 40;

// The AR classes registered before the document's, as the program does.
[[maybe_unused]] const bool registered = [] {
    registerExpansionAR();
    Tulm::Studio::ExpansionRegistry::connectDocument();
    return true;
}();

// Drops what it is handed, so that writing log text takes no part in the timed saves.
struct Quiet : Tulm::Logger {
    void write(const char*) override {}
};

// The folder must already exist, since the asset files are written straight into it. The project
// itself stays in memory until the benchmark saves it to filePath.
ProjectPointer makeProject(const fs::path& folder) {
    ProjectPointer project(new Project());
    project->filePath = (folder / "venue.vlproj").string();
    project->root = project->create<StageGroup>("Root");
    project->stageGroups.push_back(project->root);
    std::vector<Asset*> assets;
    for (int i = 0; i < kAssets; ++i) {
        const fs::path path = folder / ("media" + std::to_string(i) + (i % 2 ? ".mp3" : ".mp4"));
        // The temporary stream closes at the end of this statement, so the 64 KiB are flushed
        // before setFilePath gets the path. Letters repeat after 26 files: files 0 and 26 both
        // hold only 'a'.
        std::ofstream(path, std::ios::binary) << std::string(size_t(64 << 10), char('a' + i % 26));
        Asset* asset = project->create<Asset>(path.filename().string());
        asset->setFilePath(path.string(), true);
        asset->assetType = i % 2 ? Asset::Audio : Asset::Video;
        project->assets.push_back(asset);
        assets.push_back(asset);
    }
    auto* stage = project->create<Stage>("Floor");
    stage->setGroup(project->root);
    project->root->members.push_back(stage);
    project->stages.push_back(stage);
    // Links both ways, the layer to its stage and the stage to the layer; nodes and items are
    // joined to their layers in the same manner.
    auto addLayer = [&](int32_t type) {
        auto* layer = project->create<Layer>("");
        layer->setLayerType(type);
        layer->stage = stage;
        stage->layers.push_back(layer);
        return layer;
    };
    Layer* route = addLayer(LayerType::Route);
    std::vector<GraphNodeItem*> nodes;
    for (int i = 0; i < 100; ++i) {
        auto* node = project->create<GraphNodeItem>("");
        node->setPosition(double3(i, 0, -i));
        node->setLayer(route);
        route->items.push_back(node);
        nodes.push_back(node);
    }
    Layer* objects = addLayer(LayerType::Object);
    Layer* tours = addLayer(LayerType::Tour);
    tours->appendix(typeid(TourAR));
    // The remainder picks the kind, 5,000 of each: three kinds share the object layer, 15,000
    // items, and the 5,000 courses go to the tour layer.
    for (int i = 0; i < kItems; ++i) {
        Item* item = nullptr;
        Layer* layer = objects;
        switch (i % 4) {
        case 0: {
            auto* video = project->create<VideoARItem>("Video " + std::to_string(i));
            video->asset.set(assets[size_t(i) % assets.size()]);
            item = video;
            break;
        }
        case 1: {
            auto* audio = project->create<AudioARItem>("Audio " + std::to_string(i));
            audio->asset.set(assets[size_t(i + 1) % assets.size()]);
            item = audio;
            break;
        }
        case 2: {
            auto* panel = project->create<InfoPanelARItem>("");
            panel->text1.texts[0] = "Panel number " + std::to_string(i);
            item = panel;
            break;
        }
        default: {
            auto* course = project->create<CourseAR>("Course " + std::to_string(i));
            // Each course refers to the same first ten of the 100 nodes, 50,000 references in all;
            // nodes must hold at least ten.
            course->graphNodes.assign(nodes.begin(), nodes.begin() + 10);
            layer = tours;
            item = course;
            break;
        }
        }
        item->setLayer(layer);
        layer->items.push_back(item);
    }
    return project;
}

// A file that can't be opened gives an empty string, not an error. Binary mode keeps the bytes
// unchanged for the checksum.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_SaveARProjectWithDownloadList(benchmark::State& state) {
    Tulm::Logger::install(new Quiet());
    static BenchFolder folder("velmora-ar-save");
    if (folder.path().empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    ProjectPointer project = makeProject(folder.path());
    using Clock = std::chrono::steady_clock;
    double ours = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The list is attempted only once the project file was saved; a failure of either ends the
        // benchmark with an error.
        const bool saved = ProjectFile::save(*project, project->filePath) && DownloadListSaver::Save(project.get());
        const auto t1 = Clock::now();
        if (!saved) {
            state.SkipWithError("the project or its list was not written");
            return;
        }
        // The floor on the same document and the same files.
        state.PauseTiming();
        // Parsed from the file just saved, keeping its member order. Reading and parsing come
        // before t2 and so are not part of the floor.
        const nlohmann::ordered_json document = nlohmann::ordered_json::parse(readFile(project->filePath));
        std::vector<std::string> files{readFile(project->filePath)};
        for (const Asset* asset : project->assets) {
            files.push_back(readFile(asset->filePath()));
        }
        state.ResumeTiming();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(document.dump(4));
        uLong crc = 0;
        for (const std::string& bytes : files) {
            // Each file gets its own checksum, started from 0. The XOR only folds them into one
            // value for DoNotOptimize, so that the compiler can't drop the work.
            crc ^= crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
        }
        benchmark::DoNotOptimize(crc);
        const auto t3 = Clock::now();
        // Summed by hand because the benchmark's own clock runs during the floor too: its
        // milliseconds cover the save plus the floor.
        ours += std::chrono::duration<double>(t1 - t0).count();
        floor += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["ratio"] = floor > 0.0 ? ours / floor : 0.0;
    state.counters["MiB"] = double(fs::file_size(project->filePath)) / (1 << 20);
}
BENCHMARK(BM_SaveARProjectWithDownloadList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
