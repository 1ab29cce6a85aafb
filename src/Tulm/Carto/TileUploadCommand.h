#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Tulm {

class Tile;

namespace Net {
class HttpCancel;
}

// The loading of one tile, stepped once a frame by its tree: it makes the tile's engine objects, uploads its
// quad, queues the fetch on the tree's workers and uploads the fetched pixels into the tile's texture. The fetch
// finds the image in the disk cache or downloads it there (beside its name, renamed once it decoded), decodes it
// and leaves the pixels and the outcome here. A command whose tile changed meaning (generation) while it ran
// finishes without touching the tile.
//
// The main thread steps it; `fetch` runs on a worker. The flag word is shared with the worker and with the
// engine's upload completions, and changed only through atomic bit operations; the pixels belong to the job
// until it sets its marker (release), to the command until the upload starts, then to the upload.
class TileUploadCommand {
public:
    static constexpr uint32_t IN_FLIGHT = 0x1;
    static constexpr uint32_t TEXTURE_DONE = 0x2;
    static constexpr uint32_t GEOMETRY_DONE = 0x4;
    static constexpr uint32_t TEXTURE_STARTED = 0x8;
    static constexpr uint32_t FETCHED = 0x100;
    static constexpr uint32_t FAILED = 0x200;

    struct Vertex {
        float position[3];
        float uv[2];
    };
    static_assert(sizeof(Vertex) == 20, "the tile's vertex buffer has a stride of 20 bytes");

    // What the fetch of one tile needs, copied on the main thread: the worker reads nothing of the tile or its
    // tree.
    struct Fetch {
        std::string url;
        std::string cachePath;
        int32_t tileSize = 512;
        std::chrono::milliseconds timeout{15000};
        Net::HttpCancel* cancel = nullptr;
    };

    TileUploadCommand();
    ~TileUploadCommand();
    TileUploadCommand(const TileUploadCommand&) = delete;
    TileUploadCommand& operator=(const TileUploadCommand&) = delete;

    // Takes the tile and its generation.
    void bind(Tile* tile);
    // One step; true once the command has finished.
    bool process();
    // Back to the initial state (the pool's release): no tile, no pixels, no flags.
    void reset();

    // The job: cache, download, decode; sets FETCHED (with or without pixels) or FAILED.
    void fetch(const Fetch& what);

    uint32_t flags() const { return state->load(std::memory_order_acquire); }

    Tile* tile = nullptr;
    Vertex vertices[4];
    uint8_t* pixels = nullptr; // RGB, released with free()
    uint64_t size = 0;
    uint32_t generation = 0;

private:
    void start();
    void uploadTexture();
    void releasePixels();

    // Shared with the engine's upload completions, which may come after the command is gone.
    std::shared_ptr<std::atomic<uint32_t>> state;
};

} // namespace Tulm
