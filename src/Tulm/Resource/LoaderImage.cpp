/*
 * Decodes an image in memory, makes a texture of matching size and passes the pixels to the
 * engine, all within load. Path loads read the file and end in the memory load. Loader and images
 * share one state block, which lives until the last of them goes.
 */
#include "Tulm/Resource/LoaderImage.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Resource/LoaderKTX.h"
#include "Tulm/Resource/TextureFunctions.h"

#include <filament/Engine.h>
#include <filament/Texture.h>
#include <stb_image.h>

#include <climits>
#include <vector>

namespace Tulm {

LoaderImage::LoaderImage(Context* context) : state(std::make_shared<State>(State{this, context})) {}

LoaderImage::~LoaderImage() {
    // Images keep the state alive after the loader, so only the back pointer is cleared; their
    // destructors still need the context.
    state->loader = nullptr;
}

void LoaderImage::freePixels(void* pixels, size_t) {
    stbi_image_free(pixels);
}

Resource* LoaderImage::load(const std::string& path, const Options* options) {
    std::vector<uint8_t> bytes;
    if (!LoaderKTX::readFile(path, bytes)) {
        return nullptr;
    }
    return load(bytes.data(), bytes.size(), options);
}

Resource* LoaderImage::load(const void* data, size_t size, const Options* options) {
    // stb_image counts in a signed int: a larger buffer would be read truncated.
    if (!data || size == 0 || size > size_t(INT_MAX)) {
        return nullptr;
    }
    int width = 0, height = 0, channels = 0;
    // The 8-bit decoder keeps the high byte of 16-bit samples.
    stbi_uc* pixels =
        stbi_load_from_memory(static_cast<const stbi_uc*>(data), int(size), &width, &height, &channels, 0);
    if (!pixels) {
        return nullptr;
    }
    const uint32_t levels = optionsHold(options, OPTION_MIPMAPS) ? 4 : 0;
    // Null options mean sRGB, but a list must name 17: {16} alone gives 4 levels and a texture
    // that is not sRGB.
    const bool srgb = !options || optionsHold(options, OPTION_SRGB);
    auto resource = std::make_unique<ResourceImage>(state);
    Context* context = state->context;
    resource->tex = createTexture2D(context, uint32_t(width), uint32_t(height), uint32_t(channels), levels, srgb);
    const size_t bytes = size_t(width) * size_t(height) * size_t(channels);
    // The pixels are not freed here: freePixels travels with them as the release callback.
    uploadTexture(context, resource->tex, pixels, bytes, freePixels, false);
    return resource.release();
}

Resource* LoaderImage::loadAsync(const std::string& path, const Options* options) {
    return load(path, options);
}

ResourceImage::ResourceImage(std::shared_ptr<LoaderImage::State> state) : state(std::move(state)) {}

ResourceImage::~ResourceImage() {
    // releaseTexture sets tex to null, which leaves the texture to whoever took it; otherwise the
    // engine must still exist here.
    if (tex) {
        state->context->getEngine()->destroy(tex);
    }
}

} // namespace Tulm
