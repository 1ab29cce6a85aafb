/*
 * Creates 2D textures through Filament's builder, queues pixel uploads to them and queues reads
 * back from them. Uploads and reads are asynchronous: each hands the engine a pixel descriptor
 * whose C-style callback receives one user pointer, so the caller's `std::function` travels in a
 * small heap record that the callback takes back and frees. The `flush` flags make the calling
 * thread wait for the engine before and after the queued command. Textures go back to the caller
 * as raw pointers, to be destroyed through the engine.
 */
#include "Tulm/Resource/TextureFunctions.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/ResourceManager.h"

#include <backend/PixelBufferDescriptor.h>
#include <filament/Engine.h>
#include <filament/RenderTarget.h>
#include <filament/Renderer.h>
#include <filament/Texture.h>

#include <algorithm>

namespace Tulm {

using filament::Texture;

namespace {

using Format = Texture::InternalFormat;

// Gives the channel layout of the bytes handed to `setImage`. The sRGB formats share the layout of
// their linear twins, because the encoding belongs to the texture and not to the bytes. Formats
// not listed fall back to one channel.
Texture::Format pixelFormat(Format format) {
    switch (format) {
    case Format::RGBA8:
    case Format::SRGB8_A8: return Texture::Format::RGBA;
    case Format::RGB8:
    case Format::SRGB8: return Texture::Format::RGB;
    case Format::RG8: return Texture::Format::RG;
    default: return Texture::Format::R;
    }
}

// Counts the levels down to 1x1 by halving the longer side, rounding down. For 300x200 the sides
// are 300, 150, 75, 37, 18, 9, 4, 2 and 1, so the answer is 9.
uint32_t fullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1) {
        ++levels;
    }
    return levels;
}

// Keeps the completion alive after `uploadTexture` has returned, until the release callback
// deletes the record.
struct Upload {
    UploadCompletion completion;
};

// Owns the destination pixels as well as the callback, so the memory the engine writes to outlives
// the `readTexture` call.
struct Readback {
    ReadTextureCallback callback;
    std::unique_ptr<uint8_t[]> pixels;
    uint32_t width;
    uint32_t height;
    size_t size;
};

} // namespace

Texture* createColorTarget(filament::Engine* engine, uint32_t width, uint32_t height, bool srgb) {
    return Texture::Builder()
        .width(std::max(width, 1u))
        .height(std::max(height, 1u))
        .levels(1)
        .sampler(Texture::Sampler::SAMPLER_2D)
        .format(srgb ? Format::SRGB8_A8 : Format::RGBA8)
        .usage(Texture::Usage::COLOR_ATTACHMENT | Texture::Usage::SAMPLEABLE)
        .build(*engine);
}

Texture* createDepthTarget(filament::Engine* engine, uint32_t width, uint32_t height) {
    return Texture::Builder()
        .width(std::max(width, 1u))
        .height(std::max(height, 1u))
        .levels(1)
        .sampler(Texture::Sampler::SAMPLER_2D)
        .format(Format::DEPTH24)
        .usage(Texture::Usage::DEPTH_ATTACHMENT)
        .build(*engine);
}

Texture* createTexture2D(Context* context, uint32_t width, uint32_t height, uint32_t channels, uint32_t levels,
                         bool srgb) {
    // One and two channels have no sRGB variant here, so `srgb` has no effect on them.
    Format format = Format::R8;
    switch (channels) {
    case 2: format = Format::RG8; break;
    case 3: format = srgb ? Format::SRGB8 : Format::RGB8; break;
    case 4: format = srgb ? Format::SRGB8_A8 : Format::RGBA8; break;
    default: break;
    }
    // The sides are raised to 1 before the chain length is computed from them. An 8x8 texture
    // asked for 10 levels gets 4 (8, 4, 2, 1).
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    levels = std::clamp(levels, 1u, fullChain(width, height));
    return Texture::Builder()
        .width(width)
        .height(height)
        .levels(uint8_t(levels))
        .sampler(Texture::Sampler::SAMPLER_2D)
        .format(format)
        // Also a colour attachment, so that `readTexture` can read it back.
        .usage(Texture::Usage::DEFAULT | Texture::Usage::COLOR_ATTACHMENT)
        .build(*context->getEngine());
}

Resource* loadTexture(Context* context, const std::string& path) {
    ResourceManager* resources = context ? context->getResourceManager() : nullptr;
    if (!resources) {
        return nullptr;
    }
    std::unique_ptr<Resource> loaded(resources->load(path, nullptr));
    // A resource of another type is still owned by `loaded`, which deletes it on return.
    if (!loaded || loaded->type() != Resource::TEXTURE) {
        return nullptr;
    }
    return loaded.release();
}

bool canGenerateMipmaps(Texture* texture) {
    // Filament's mipmap generation is noexcept and gives up on formats it cannot render into: only the plain
    // 8-bit colour formats the texture functions make are asked.
    switch (texture->getFormat()) {
    case Format::R8:
    case Format::RG8:
    case Format::RGB8:
    case Format::SRGB8:
    case Format::RGBA8:
    case Format::SRGB8_A8: return true;
    default: return false;
    }
}

Texture* uploadTexture(Context* context, Texture* texture, void* data, size_t size, UploadCompletion completion,
                       bool flush) {
    filament::Engine& engine = *context->getEngine();
    const Texture::Format format = pixelFormat(texture->getFormat());
    Texture::PixelBufferDescriptor buffer(data, size, format, Texture::Type::UBYTE);
    // Without a completion the plain descriptor above is used, and nothing tells the caller when
    // the bytes are no longer needed.
    if (completion) {
        // The release callback may not call the engine: it only hands the bytes back.
        auto* upload = new Upload{std::move(completion)};
        buffer = Texture::PixelBufferDescriptor(
            data, size, format, Texture::Type::UBYTE,
            [](void* bytes, size_t n, void* user) {
                // Taking ownership first frees the record once the completion has returned.
                std::unique_ptr<Upload> done(static_cast<Upload*>(user));
                done->completion(bytes, n);
            },
            upload);
    }
    // Work queued earlier is finished before this upload is queued.
    if (flush) {
        engine.flushAndWait();
    }
    const bool mipmaps = completion && texture->getLevels() > 1 && canGenerateMipmaps(texture);
    texture->setImage(engine, 0, std::move(buffer));
    // Commands run in order: the chain is built from the level just uploaded, before its bytes are released.
    if (mipmaps) {
        texture->generateMipmaps(engine);
    }
    // The completion may run inside this wait, so whatever it uses must be ready before
    // `uploadTexture` is called.
    if (flush) {
        engine.flushAndWait();
    }
    return texture;
}

bool readTexture(Context* context, Texture* texture, ReadTextureCallback callback, bool flush) {
    filament::Renderer* renderer = context->getRenderer();
    // The context itself is dereferenced above and must not be null. When several things are
    // missing, the log names the first in the order callback, texture, renderer.
    if (!callback || !texture || !renderer) {
        Logger::warn("readTexture() -> nothing to read with : {}",
                     !callback ? "no callback" : (!texture ? "no texture" : "no renderer"));
        return false;
    }
    filament::Engine& engine = *context->getEngine();
    auto request = std::make_unique<Readback>();
    request->width = uint32_t(texture->getWidth(0));
    request->height = uint32_t(texture->getHeight(0));
    // Four bytes per pixel whatever the texture's own channel count, as the read asks for RGBA.
    // Widening to `size_t` first keeps the product out of 32-bit arithmetic; 640x480 needs
    // 1,228,800 bytes.
    request->size = size_t(request->width) * request->height * 4;
    request->pixels = std::make_unique<uint8_t[]>(request->size);
    request->callback = std::move(callback);
    filament::RenderTarget* target = nullptr;
    // A failed build leaves `request` still owned here, so the pixels and the callback are freed
    // on return and the callback is not run.
    try {
        target = filament::RenderTarget::Builder()
                     .texture(filament::RenderTarget::AttachmentPoint::COLOR, texture)
                     .build(engine);
    } catch (...) {
        Logger::warn("readTexture() -> no render target : {}", "the renderer refused it");
        return false;
    }
    // These copies are taken now because `request` is empty once it is released into the
    // descriptor, while the read below still needs the size.
    uint8_t* bytes = request->pixels.get();
    const uint32_t w = request->width, h = request->height;
    const size_t size = request->size;
    filament::backend::PixelBufferDescriptor buffer(
        bytes, size, filament::backend::PixelDataFormat::RGBA, filament::backend::PixelDataType::UBYTE,
        [](void*, size_t, void* user) {
            // Ownership comes back from the raw pointer. The callback gets `pixels` by reference
            // and may move them out; what it leaves is freed with the record.
            std::unique_ptr<Readback> done(static_cast<Readback*>(user));
            done->callback(done->width, done->height, 4, done->pixels, done->size);
        },
        request.release());
    if (flush) {
        engine.flushAndWait();
    }
    renderer->readPixels(target, 0, 0, w, h, std::move(buffer));
    // Destroyed after the read in command order, never from the completion (which may not call the engine).
    engine.destroy(target);
    if (flush) {
        engine.flushAndWait();
    }
    // True means that the read was queued. Without `flush` the callback may still be to come.
    return true;
}

} // namespace Tulm
