/*
 * Turns KTX 1 bytes into a resource that owns a Filament texture and 27 harmonics floats. A path
 * is read into memory first, then takes the same route as a memory block: the container is
 * checked, parsed into a bundle, its "sh" text is copied out, and the texture is made last. That
 * order matters, because the bundle is handed over with the texture and can't be read afterwards.
 * Failures on the way come back as null. Loader and resources share one state block, through which
 * a resource still reaches the engine after the loader has gone.
 */
#include "Tulm/Resource/LoaderKTX.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"

#include <backend/PixelBufferDescriptor.h>
#include <filament/Engine.h>
#include <filament/Texture.h>
#include <image/KtxBundle.h>
#include <image/KtxUtility.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace Tulm {

namespace {

constexpr uint8_t kMagic[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
// The 12 identifier bytes plus thirteen 4-byte words: 12 + 13 * 4 = 64.
constexpr size_t kHeaderSize = 64;

// Copied with memcpy because `p` may not be aligned for a 32-bit read. The bytes are taken in the
// host's order, which the endianness test in `isWellFormed` relies on.
uint32_t word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

LoaderKTX::LoaderKTX(Context* context) : state(std::make_shared<State>(State{this, context->getEngine()})) {}

LoaderKTX::~LoaderKTX() {
    // Resources made here keep the engine through the shared state, but no longer their loader.
    state->loader = nullptr;
}

bool LoaderKTX::readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // The position at the end gives the size; a stream that can't tell it reports -1.
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(size_t(end), 0);
    size_t done = 0;
    // A short read still counts through `gcount`, and the failed stream then ends the loop. A file
    // of 10000 bytes takes pieces of 4096, 4096 and 1808.
    while (done < bytes.size() && in) {
        const size_t piece = std::min<size_t>(4096, bytes.size() - done);
        in.read(reinterpret_cast<char*>(bytes.data() + done), std::streamsize(piece));
        done += size_t(in.gcount());
    }
    if (done != bytes.size()) {
        return false;
    }
    // Swapped in only after a full read, which is what keeps `out` untouched on failure. An empty
    // file succeeds with an empty vector and is turned down later by the header size check.
    out.swap(bytes);
    return true;
}

bool LoaderKTX::isWellFormed(const uint8_t* data, size_t size) {
    // Filament's bundle trusts the counts and sizes of the file: everything it will read is checked here first,
    // the way it walks the container.
    if (!data || size < kHeaderSize || size > UINT32_MAX || std::memcmp(data, kMagic, 12) != 0) {
        return false;
    }
    image::KtxInfo info;
    std::memcpy(&info, data + 12, sizeof(info));
    // The four counts behind `info` sit at offsets 48, 52, 56 and 60. Zero faces or levels count
    // as one.
    const uint32_t arrays = word(data + 12 + 4 * 9);
    const uint32_t faces = std::max(word(data + 12 + 4 * 10), 1u);
    const uint32_t levels = std::max(word(data + 12 + 4 * 11), 1u);
    const uint64_t keyValueBytes = word(data + 12 + 4 * 12);
    // The last test refuses more levels than the larger side can halve into: 256 allows 9, since
    // 256 >> 8 is 1, but not 10, since 256 >> 9 is 0. The cap of 16 comes before it and keeps the
    // shift below 32 bits.
    if (info.endianness != 0x04030201 || arrays > 1 || (faces != 1 && faces != 6) || info.pixelWidth == 0 ||
        info.pixelHeight == 0 || info.pixelDepth > 1 || levels > 16 ||
        (std::max(info.pixelWidth, info.pixelHeight) >> (levels - 1)) == 0) {
        return false;
    }
    const bool compressed = image::ktx::isCompressed(info);
    // 0xffff and 0xff are the converters' answers for a format with no Filament counterpart.
    if (compressed ? uint32_t(image::ktx::toCompressedPixelDataType(info)) == 0xffff
                   : (uint32_t(image::ktx::toPixelDataType(info)) == 0xff ||
                      uint32_t(image::ktx::toPixelDataFormat(info)) == 0xff)) {
        return false;
    }

    // Positions are 64-bit so that adding 32-bit sizes from the file can't wrap past the
    // comparisons with `size`.
    uint64_t pos = kHeaderSize;
    const uint64_t keyValueEnd = pos + keyValueBytes;
    if (keyValueEnd > size) {
        return false;
    }
    while (pos < keyValueEnd) {
        if (pos + 4 > keyValueEnd) {
            return false;
        }
        const uint64_t entry = word(data + pos);
        pos += 4;
        // The key is read as a C string: it must end inside its entry.
        if (pos + entry > keyValueEnd || !std::memchr(data + pos, 0, size_t(entry))) {
            return false;
        }
        // Skips the padding up to the next multiple of four: an entry of 5 bytes is followed by 3,
        // one of 8 by none. An entry of length 0 never gets here, as it has no room for the key's
        // NUL.
        pos += entry + (3 - ((entry + 3) % 4));
    }
    for (uint32_t level = 0; level < levels; ++level) {
        if (pos + 4 > size) {
            return false;
        }
        // The stored size is for one face, so a cube map takes six times as much.
        const uint64_t faceSize = word(data + pos);
        pos += 4;
        if (pos + faceSize * faces > size) {
            return false;
        }
        // Compressed levels only have to lie inside the file. For the others the size is worked
        // out without row padding, and a larger stored size passes. Sides halve per level but stop
        // at 1: a width of 5 gives 5, 2, 1, 1.
        if (!compressed) {
            const size_t w = std::max(info.pixelWidth >> level, 1u);
            const size_t h = std::max(info.pixelHeight >> level, 1u);
            const size_t needed = filament::backend::PixelBufferDescriptor::computeDataSize(
                image::ktx::toPixelDataFormat(info), image::ktx::toPixelDataType(info), w, h, 1);
            if (faceSize < needed) {
                return false;
            }
        }
        pos += faceSize * faces;
    }
    return true;
}

Resource* LoaderKTX::load(const std::string& path, const Options* options) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) {
        return nullptr;
    }
    return load(bytes.data(), bytes.size(), options);
}

Resource* LoaderKTX::load(const void* data, size_t size, const Options*) {
    if (!data) {
        return nullptr;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!isWellFormed(bytes, size)) {
        return nullptr;
    }
    // Until the final release the resource belongs to this pointer, so an early return deletes it;
    // its texture is still null then and nothing is destroyed in the engine.
    auto resource = std::make_unique<ResourceKTX>(state);
    std::unique_ptr<image::KtxBundle> bundle;
    try {
        bundle = std::make_unique<image::KtxBundle>(bytes, uint32_t(size));
    } catch (...) {
        return nullptr;
    }
    size_t textSize = 0;
    // Without this entry the coefficients keep their zeros, which `getData` reports as having no
    // data.
    if (const char* text = bundle->getMetadata("sh", &textSize)) {
        ResourceKTX::parseHarmonics(text, textSize, resource->sh);
    }
    try {
        // The reader deletes the bundle once the engine has taken every image.
        resource->tex = image::ktx::createTexture(state->engine, bundle.get(), false);
        bundle.release();
    } catch (...) {
        return nullptr;
    }
    return resource.release();
}

Resource* LoaderKTX::loadAsync(const std::string& path, const Options* options) {
    return load(path, options);
}

ResourceKTX::ResourceKTX(std::shared_ptr<LoaderKTX::State> state) : state(std::move(state)) {}

// The engine is held as a plain pointer, so it must still exist when a resource that kept its
// texture is deleted.
ResourceKTX::~ResourceKTX() {
    if (tex) {
        state->engine->destroy(tex);
    }
}

// For "sh" this is 27 * 4 = 108 bytes, the room `getData` needs in `out`. It is the same when the
// coefficients are all zero and `getData` returns null.
size_t ResourceKTX::dataSize(const char* name) const {
    return name && std::strcmp(name, "sh") == 0 ? sizeof(sh) : 0;
}

const void* ResourceKTX::getData(const char* name, void* out) {
    if (!name || std::strcmp(name, "sh") != 0 || !out) {
        return nullptr;
    }
    if (std::all_of(std::begin(sh), std::end(sh), [](float v) { return v == 0.0f; })) {
        return nullptr;
    }
    std::memcpy(out, sh, sizeof(sh));
    return out;
}

size_t ResourceKTX::parseHarmonics(const char* text, size_t size, float* out) {
    // The entry's bytes need not end in a NUL.
    const std::string copy(text, size);
    const char* p = copy.c_str();
    size_t n = 0;
    while (n < SH_FLOATS) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        // `strtof` leaves `end` at the start when it converts nothing, at the end of the text as
        // well as at a bad token. "0.5 1 x" stores two values and returns 2.
        if (end == p) {
            break;
        }
        out[n++] = v;
        p = end;
    }
    return n;
}

} // namespace Tulm
