// Importing OBJ models into a model asset with the engine's Assimp loader, against Assimp's own import of the same
// file with the same post-processing alone (the floor: everything the loader adds is conversion, buffers and
// materials). Two models: assimp-testmodels' WusonOBJ.obj (258 kB) and a generated grid of 200 x 200 quads. Both
// run on Filament's no-op back end, warmed up so that no material is compiled while timed. "vs_assimp" is the
// loader's time over Assimp's.
#include "LoadAgainstPeer.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Resource/LoaderAssimp.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <filament/Engine.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Removes the generated model when the program ends.
struct GridFile {
    std::string path;
    ~GridFile() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
};

// The grid as an OBJ file in the temporary folder, written once.
std::string gridModel() {
    static GridFile file;
    if (!file.path.empty()) {
        return file.path;
    }
    file.path = "/tmp/velmora-bench-grid-" + std::to_string(::getpid()) + ".obj";
    const std::string& path = file.path;
    std::ofstream out(path);
    const int n = 200;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            out << "v " << x << ' ' << y << ' ' << ((x * 7 + y * 3) % 5) * 0.1 << '\n';
        }
    }
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            out << "vt " << double(x) / n << ' ' << double(y) / n << '\n';
        }
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            out << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << c << '/' << c << ' ' << d << '/' << d
                << '\n';
        }
    }
    return path;
}

void BM_AssimpImport(benchmark::State& state) {
    const std::string path = state.range(0) == 0 ? "/usr/share/assimp/models/OBJ/WusonOBJ.obj" : gridModel();
    if (!std::ifstream(path)) {
        state.SkipWithError("assimp-testmodels is not installed");
        return;
    }
    static Tulm::Context* context = new Tulm::Context(nullptr, 4);
    filament::Engine* engine = context->getEngine();
    Tulm::LoaderAssimp loader(context);

    auto ours = [&] {
        Tulm::Resource* r = loader.load(path, nullptr);
        const bool ok = r && r->progress() == 1.0f;
        delete r;
        return ok;
    };
    auto floor = [&] {
        Assimp::Importer importer;
        return importer.ReadFile(path, 0x34884B) != nullptr;
    };
    if (!ours() || !floor()) {
        state.SkipWithError("the model did not load");
        return;
    }
    engine->flushAndWait();
    state.counters["vs_assimp"] = loadAgainstPeer(state, engine, ours, floor);
}

} // namespace

BENCHMARK(BM_AssimpImport)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
