// Hovering a street-view shot whose image is a 1920 x 1080 JPEG: the time from the hover to the shot's texture
// (the image read from the capture file through HDF5, decoded, and handed to the engine with its mipmaps) is the
// hitch of the frame in which the pointer reaches the arrow. Its floor is decoding the same JPEG alone from
// memory with the same decoder, in the same program: `ratio` = hover to texture / decode. On the no-op back end,
// so the GPU's own upload is left out; the capture is written by the benchmark with HDF5's C API.
#include "BenchFolder.h"

#include "studio/streetview/StreetView.h"
#include "studio/streetview/StreetViewObject.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/ContextFactory.h"

#include <benchmark/benchmark.h>
#include <filament/Engine.h>
#include <hdf5.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Tulm::Studio::StreetView;

constexpr int W = 1920;
constexpr int H = 1080;

// A photograph's worth of detail: smooth gradients under fine noise, so the JPEG is of a camera image's size.
std::vector<uint8_t> encodedImage() {
    std::vector<uint8_t> pixels(size_t(W) * H * 3);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &pixels[(size_t(y) * W + x) * 3];
            const int base[3] = {x * 255 / W, y * 255 / H, (x + y) * 255 / (W + H)};
            for (int k = 0; k < 3; ++k) {
                p[k] = uint8_t(std::clamp(base[k] + noise(random), 0, 255));
            }
        }
    }
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &jpeg, W, H, 3, pixels.data(), 90);
    return jpeg;
}

void intAttribute(hid_t object, const char* name, int32_t value) {
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute = H5Acreate2(object, name, H5T_STD_I32LE, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attribute, H5T_NATIVE_INT32, &value);
    H5Aclose(attribute);
    H5Sclose(space);
}

void vector(hid_t group, const char* name, const double* values, hsize_t count) {
    const hid_t space = H5Screate_simple(1, &count, nullptr);
    const hid_t dataset = H5Dcreate2(group, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
    H5Dclose(dataset);
    H5Sclose(space);
}

// One timestamp, one camera (layout version 1) with the JPEG as its image.
std::string writeCapture(const std::filesystem::path& folder, const std::vector<uint8_t>& jpeg) {
    const std::string path = (folder / "bench.sv").string();
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    intAttribute(file, "image_width", W);
    intAttribute(file, "image_height", H);
    intAttribute(file, "num_timestamps", 1);
    intAttribute(file, "num_imgs", 1);
    intAttribute(file, "version", 1);
    const hid_t text = H5Tcopy(H5T_C_S1);
    H5Tset_size(text, H5T_VARIABLE);
    const hid_t scalar = H5Screate(H5S_SCALAR);
    const hid_t compression = H5Acreate2(file, "compression", text, scalar, H5P_DEFAULT, H5P_DEFAULT);
    const char* jpg = "jpg";
    H5Awrite(compression, text, &jpg);
    H5Aclose(compression);
    H5Sclose(scalar);
    H5Tclose(text);
    const double intrinsics[4] = {1000.0, 1000.0, 960.0, 540.0};
    const hsize_t four = 4;
    const hid_t space = H5Screate_simple(1, &four, nullptr);
    const hid_t attribute = H5Acreate2(file, "intrinsic/cam0", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attribute, H5T_NATIVE_DOUBLE, intrinsics);
    H5Aclose(attribute);
    H5Sclose(space);
    const hid_t camera = H5Gcreate2(file, "t0/cam0", [] {
        const hid_t list = H5Pcreate(H5P_LINK_CREATE);
        H5Pset_create_intermediate_group(list, 1);
        return list;
    }(), H5P_DEFAULT, H5P_DEFAULT);
    const double position[3] = {0.0, 0.0, 1.6};
    const double direction[3] = {0.0, 1.0, 0.0};
    vector(camera, "position", position, 3);
    vector(camera, "direction", direction, 3);
    const hsize_t bytes = jpeg.size();
    const hid_t imageSpace = H5Screate_simple(1, &bytes, nullptr);
    const hid_t image = H5Dcreate2(camera, "image", H5T_STD_U8LE, imageSpace, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(image, H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, jpeg.data());
    H5Dclose(image);
    H5Sclose(imageSpace);
    H5Gclose(camera);
    H5Fclose(file);
    return path;
}

struct Fixture {
    Fixture() : folder("velmora-streetview-bench") {
        jpeg = encodedImage();
        path = writeCapture(folder.path(), jpeg);
        context = new Tulm::Context(nullptr, 4);
        Tulm::ContextFactory::install(*context);
        view = StreetView::create(context);
        loaded = view->load(path) && view->shotCount() == 1;
    }
    static Fixture& instance() {
        static Fixture fixture;
        return fixture;
    }
    BenchFolder folder;
    std::vector<uint8_t> jpeg;
    std::string path;
    Tulm::Context* context = nullptr;
    StreetView* view = nullptr;
    bool loaded = false;
};

// The floor: decoding the same JPEG to RGBA, as often as the hover ran.
double decodeSeconds(const std::vector<uint8_t>& jpeg, int64_t iterations) {
    const auto start = Clock::now();
    for (int64_t i = 0; i < iterations; ++i) {
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(jpeg.data(), int(jpeg.size()), &w, &h, &channels, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_HoverToTexture(benchmark::State& state) {
    Fixture& f = Fixture::instance();
    if (!f.loaded) {
        state.SkipWithError("the capture did not load");
        return;
    }
    StreetView::Object* shot = *f.view->shots.begin();
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        shot->releaseTexture();
        // The engine consumes the upload and frees the bytes, as a rendered frame would.
        f.context->getEngine()->flushAndWait();
        state.ResumeTiming();
        const auto start = Clock::now();
        shot->prepareTexture();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(shot->texture);
    }
    if (!shot->texture) {
        state.SkipWithError("no texture was made");
        return;
    }
    const int64_t n = int64_t(state.iterations());
    const double floor = decodeSeconds(f.jpeg, n);
    state.counters["hitch_ms"] = seconds / double(n) * 1e3;
    state.counters["decode_ms"] = floor / double(n) * 1e3;
    state.counters["ratio"] = seconds / floor;
    state.counters["jpeg_KiB"] = double(f.jpeg.size()) / 1024.0;
}

} // namespace

BENCHMARK(BM_HoverToTexture)->Unit(benchmark::kMillisecond);
