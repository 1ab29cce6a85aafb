#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace filament {
class Engine;
class Texture;
} // namespace filament

namespace Tulm {

class Context;
class Resource;

// Makes, fills and reads back 2D textures for the image loader, the off-screen targets and the street view.
// Main thread only; the callbacks run on the main thread too, inside a later engine call (a flush or a frame).

// Colour target: one level, SRGB8_A8 or RGBA8, usable as colour attachment and for sampling.
filament::Texture* createColorTarget(filament::Engine* engine, uint32_t width, uint32_t height, bool srgb);
// Depth target: one level, DEPTH24, usable as depth attachment.
filament::Texture* createDepthTarget(filament::Engine* engine, uint32_t width, uint32_t height);
// Sampled, uploadable and readable (`readTexture`). Format by channels: 1 R8, 2 RG8, 3 RGB8 or SRGB8, 4 RGBA8 or
// SRGB8_A8 (anything else R8). `levels` 0 is one level; more than the size allows is cut to the full chain.
filament::Texture* createTexture2D(Context* context, uint32_t width, uint32_t height, uint32_t channels,
                                   uint32_t levels, bool srgb);

// Called once the renderer is done with the uploaded bytes, so that the caller can free them.
using UploadCompletion = std::function<void(void* data, size_t size)>;
// Sets level 0 from `data` (its pixel format follows the texture's format, unsigned bytes). With a completion,
// a texture of several levels gets its mipmaps generated after the upload, and the completion runs once the
// bytes are consumed; without one the caller keeps `data` alive until the engine has run the upload. Answers the
// texture.
filament::Texture* uploadTexture(Context* context, filament::Texture* texture, void* data, size_t size,
                                 UploadCompletion completion, bool flush);

// (width, height, channels 4, the pixels, size in bytes). The callback may take the pixels; otherwise they are
// freed after it returns.
using ReadTextureCallback =
    std::function<void(uint32_t width, uint32_t height, uint32_t channels, std::unique_ptr<uint8_t[]>& pixels,
                       size_t size)>;
// Reads level 0 back as RGBA bytes through a render target of its own. False, with a log line, when no callback
// is given or the target cannot be made.
bool readTexture(Context* context, filament::Texture* texture, ReadTextureCallback callback, bool flush);

// Loads `path` through the context's resource manager as a texture resource (the caller's); null when it does
// not load or loads as something else, which is then released at once.
Resource* loadTexture(Context* context, const std::string& path);

// Whether the engine can build a mipmap chain of this format by itself.
bool canGenerateMipmaps(filament::Texture* texture);

} // namespace Tulm
