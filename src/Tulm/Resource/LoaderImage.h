#pragma once

#include "Tulm/Resource/Resource.h"

#include <memory>

namespace filament {
class Texture;
}

namespace Tulm {

class Context;

// Decodes JPEG and PNG files with stb_image into `ResourceImage`s, 2D textures of the file's own channel count
// (16-bit samples keep their high byte). Option 16 asks for 4 mipmap levels, option 17 for sRGB; null options
// mean one level and sRGB. Loading is complete when `load` returns; the decoded pixels go to the engine without
// a copy and are freed once it has taken them. Main thread only.
class LoaderImage : public ResourceLoader {
public:
    static constexpr unsigned int OPTION_MIPMAPS = 16;
    static constexpr unsigned int OPTION_SRGB = 17;

    struct State {
        LoaderImage* loader;
        Context* context;
    };

    explicit LoaderImage(Context* context);
    ~LoaderImage() override;

    Resource* load(const std::string& path, const Options* options) override;
    Resource* load(const void* data, size_t size, const Options* options) override;
    Resource* loadAsync(const std::string& path, const Options* options) override;

    // Frees decoded pixels once the engine is done with them.
    static void freePixels(void* pixels, size_t size);

private:
    std::shared_ptr<State> state;
};

// One decoded image as a texture.
class ResourceImage : public Resource {
public:
    explicit ResourceImage(std::shared_ptr<LoaderImage::State> state);
    // Destroys the texture unless it was released.
    ~ResourceImage() override;

    int type() const override { return TEXTURE; }
    filament::Texture* texture() const override { return tex; }
    void releaseTexture() override { tex = nullptr; }

    filament::Texture* tex = nullptr;

private:
    std::shared_ptr<LoaderImage::State> state;
};

} // namespace Tulm
