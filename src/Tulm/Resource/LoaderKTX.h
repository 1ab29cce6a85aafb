#pragma once

#include "Tulm/Resource/Resource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filament {
class Engine;
class Texture;
} // namespace filament

namespace Tulm {

class Context;

// Reads KTX 1 textures, typically prefiltered environment maps written by cmgen, into `ResourceKTX`s: the
// texture is made by Filament's KTX bundle and reader (its header decides format, levels and faces), and the
// bundle's "sh" entry gives the nine RGB irradiance coefficients. Containers that do not hold together load as
// nothing. Loading is always complete when `load` returns. Main thread only.
class LoaderKTX : public ResourceLoader {
public:
    // Shared with the resources this loader made, which live on after it.
    struct State {
        LoaderKTX* loader;
        filament::Engine* engine;
    };

    explicit LoaderKTX(Context* context);
    ~LoaderKTX() override;

    Resource* load(const std::string& path, const Options* options) override;
    Resource* load(const void* data, size_t size, const Options* options) override;
    Resource* loadAsync(const std::string& path, const Options* options) override;

    // The whole file, read in pieces; false (and `out` untouched) when it cannot be opened or read.
    static bool readFile(const std::string& path, std::vector<uint8_t>& out);
    // Whether `data` is a KTX 1 container whose header, key-value block and images lie inside it, with images
    // of uncompressed formats as large as their level needs.
    static bool isWellFormed(const uint8_t* data, size_t size);

private:
    std::shared_ptr<State> state;
};

// A KTX texture with its spherical-harmonics block (27 floats, 9 coefficients of R, G, B in the file's order;
// zero when the file has none). Its named data is "sh".
class ResourceKTX : public Resource {
public:
    static constexpr size_t SH_FLOATS = 27;

    explicit ResourceKTX(std::shared_ptr<LoaderKTX::State> state);
    // Destroys the texture unless it was released.
    ~ResourceKTX() override;

    int type() const override { return TEXTURE; }
    filament::Texture* texture() const override { return tex; }
    void releaseTexture() override { tex = nullptr; }
    size_t dataSize(const char* name) const override;
    // Null, writing nothing, for another name or when every coefficient is zero.
    const void* getData(const char* name, void* out) override;

    // The first numbers of `text` (up to 27), until one does not parse; the rest of `sh` stays as it is.
    static size_t parseHarmonics(const char* text, size_t size, float* sh);

    filament::Texture* tex = nullptr;
    float sh[SH_FLOATS] = {};

private:
    std::shared_ptr<LoaderKTX::State> state;
};

} // namespace Tulm
