// Importing a glTF binary (assimp-testmodels' 2CylinderEngine.glb, 1.8 MB, 34 primitives) into a model asset with
// the engine's glTF loader, against gltfio's own AssetLoader and ResourceLoader on the same bytes, both on
// Filament's no-op back end with one material generator each (warmed up, so no shader is generated while timed).
// "vs_gltfio" is the loader's time over gltfio's.
#include "LoadAgainstPeer.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Resource/LoaderGLTF.h"

#include <benchmark/benchmark.h>
#include <filament/Engine.h>
#include <gltfio/AssetLoader.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/MaterialProvider.h>
#include <gltfio/ResourceLoader.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const Sample = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";

std::vector<unsigned char> readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_GltfImport(benchmark::State& state) {
    const std::vector<unsigned char> bytes = readAll(Sample);
    if (bytes.empty()) {
        state.SkipWithError("assimp-testmodels is not installed");
        return;
    }
    static Tulm::Context* context = new Tulm::Context(nullptr, 4);
    filament::Engine* engine = context->getEngine();
    Tulm::LoaderGLTF loader(context);
    gltfio::MaterialProvider* materials = gltfio::createMaterialGenerator(engine, false);
    gltfio::AssetLoader* assets = gltfio::AssetLoader::create({engine, materials, nullptr});
    const Tulm::ResourceLoader::Options binary{2};

    auto ours = [&] {
        Tulm::Resource* r = loader.load(bytes.data(), bytes.size(), &binary);
        const bool ok = r && r->progress() == 1.0f;
        delete r;
        return ok;
    };
    auto peer = [&] {
        gltfio::FilamentAsset* asset = assets->createAssetFromBinary(bytes.data(), uint32_t(bytes.size()));
        if (!asset) {
            return false;
        }
        gltfio::ResourceLoader resources({engine, nullptr, true, true});
        const bool ok = resources.loadResources(asset);
        assets->destroyAsset(asset);
        return ok;
    };
    // The first round generates the materials both sides use.
    if (!ours() || !peer()) {
        state.SkipWithError("the sample did not load");
        return;
    }
    engine->flushAndWait();
    const double ratio = loadAgainstPeer(state, engine, ours, peer);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["vs_gltfio"] = ratio;
    materials->destroyMaterials();
    gltfio::AssetLoader::destroy(&assets);
    delete materials;
}

} // namespace

BENCHMARK(BM_GltfImport)->UseManualTime()->Unit(benchmark::kMillisecond);
