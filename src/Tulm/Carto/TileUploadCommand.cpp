/*
 * Carries one tile from selection to a filled texture and vertex buffer. The tree binds a command
 * to a tile and polls process(), which starts it once: the vertices go to the engine and a fetch
 * job to the workers. Progress is kept as bits in one shared atomic word, set from whichever
 * thread finishes a step, and process() reacts to them until texture and geometry are both done.
 * The tile's generation, noted at binding, tells whether the tile has since been given to another
 * cell.
 */
#include "Tulm/Carto/TileUploadCommand.h"

#include "Tulm/Carto/Tile.h"
#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Resource/TextureFunctions.h"

#include <filament/Engine.h>
#include <filament/Texture.h>
#include <filament/VertexBuffer.h>

#include <cstdlib>
#include <cstring>

namespace Tulm {

namespace {

// Fixed: the first image row lies at the north edge.
constexpr float kTexCoords[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};

// What an engine upload completion needs of its command: the flag word (which outlives the command) and its bit.
struct UploadDone {
    // Shared ownership: the word stays alive until the last completion has set its bit, even if
    // the command has moved to a new word.
    std::shared_ptr<std::atomic<uint32_t>> state;
    uint32_t bit;
};

void initialVertices(TileUploadCommand::Vertex (&vertices)[4]) {
    for (int k = 0; k < 4; ++k) {
        vertices[k] = {{0, 0, 0}, {kTexCoords[k][0], kTexCoords[k][1]}};
    }
}

} // namespace

TileUploadCommand::TileUploadCommand() : state(std::make_shared<std::atomic<uint32_t>>(0)) {
    initialVertices(vertices);
}

TileUploadCommand::~TileUploadCommand() {
    releasePixels();
}

void TileUploadCommand::reset() {
    releasePixels();
    tile = nullptr;
    generation = 0;
    initialVertices(vertices);
    // A completion still on its way keeps the old word, never the new use's.
    if (state.use_count() > 1) {
        // Swapped rather than cleared, as a late bit in a reused word would mark the next tile's
        // upload as done.
        state = std::make_shared<std::atomic<uint32_t>>(0);
    } else {
        state->store(0, std::memory_order_release);
    }
}

void TileUploadCommand::bind(Tile* t) {
    tile = t;
    // Later compared with the tile's current value; a difference means that results meant for this
    // use must not reach the tile.
    generation = t ? t->generation : 0;
}

void TileUploadCommand::releasePixels() {
    std::free(pixels);
    pixels = nullptr;
    size = 0;
}

void TileUploadCommand::start() {
    // Set first: process() starts a command only without this bit, and the tree drops a command
    // that lacks it.
    state->fetch_or(IN_FLIGHT, std::memory_order_acq_rel);
    TileTree* tree = tile->tree;
    Context* context = tree->getContext();
    tile->make();
    tile->setState(Tile::LOADING);
    for (int k = 0; k < 4; ++k) {
        const filament::math::double3& c = tile->corners[k];
        vertices[k].position[0] = float(c.x);
        vertices[k].position[1] = float(c.y);
        vertices[k].position[2] = float(c.z);
    }
    if (tile->drawable.vertexBuffer) {
        // A copy the upload frees: the command may be gone before the engine has read it.
        void* bytes = std::malloc(sizeof(vertices));
        std::memcpy(bytes, vertices, sizeof(vertices));
        tile->drawable.vertexBuffer->setBufferAt(*context->getEngine(), 0,
                                                 filament::VertexBuffer::BufferDescriptor(
                                                     bytes, sizeof(vertices),
                                                     [](void* buffer, size_t, void* user) {
                                                         // Takes ownership back from the raw user pointer, so
                                                         // the record is freed when the callback returns.
                                                         std::unique_ptr<UploadDone> done(
                                                             static_cast<UploadDone*>(user));
                                                         std::free(buffer);
                                                         done->state->fetch_or(done->bit, std::memory_order_acq_rel);
                                                     },
                                                     new UploadDone{state, GEOMETRY_DONE}));
    } else {
        // Without a buffer no completion will come, and process() would wait for this bit forever.
        state->fetch_or(GEOMETRY_DONE, std::memory_order_acq_rel);
    }
    const TilemapSourceData* source = tree->getSource();
    Fetch what;
    what.url = source->tileUrl(tile->x, tile->y, tile->level);
    what.cachePath = source->cachePath(tile->x, tile->y, tile->level);
    what.tileSize = source->tileSize;
    what.cancel = &tree->cancel();
    // The job holds a bare `this`. That works because IN_FLIGHT is not cleared before the fetch
    // has reported, so the tree does not pool the command earlier.
    tree->enqueue([this, what = std::move(what)] { fetch(what); });
}

void TileUploadCommand::uploadTexture() {
    filament::Texture* texture = tile->drawable.texture;
    const size_t side = texture ? texture->getWidth(0) : 0;
    // Expects a square image of three bytes per pixel: a side of 256 needs 196608 bytes.
    if (!texture || texture->getHeight(0) != side || size != side * side * 3) {
        // An image of another size than the texture would be read past its end.
        releasePixels();
        state->fetch_or(FAILED | TEXTURE_DONE, std::memory_order_acq_rel);
        return;
    }
    uint8_t* bytes = pixels;
    const size_t count = size;
    // Ownership passes to the upload's callback; clearing the member keeps releasePixels() from
    // freeing the buffer a second time.
    pixels = nullptr;
    size = 0;
    Tulm::uploadTexture(
        tile->context, texture, bytes, count,
        [done = state](void* buffer, size_t) {
            std::free(buffer);
            done->fetch_or(TEXTURE_DONE, std::memory_order_acq_rel);
        },
        false);
}

bool TileUploadCommand::process() {
    // If the tile was reused before the start, nothing begins and IN_FLIGHT stays clear.
    if (tile && tile->generation == generation && !(flags() & IN_FLIGHT)) {
        start();
    }
    uint32_t f = flags();
    if ((f & IN_FLIGHT) && (f & (FETCHED | FAILED)) && !(f & TEXTURE_STARTED)) {
        // Makes this block run once per load, although FETCHED or FAILED stays set on later polls.
        state->fetch_or(TEXTURE_STARTED, std::memory_order_acq_rel);
        if ((f & FAILED) || tile->generation != generation) {
            releasePixels();
        }
        if (pixels && size) {
            uploadTexture();
        } else {
            // Fetched without pixels is no image either: the tile shows the placeholder, not what its texture held.
            state->fetch_or(TEXTURE_DONE | (tile->generation == generation ? FAILED : 0), std::memory_order_acq_rel);
        }
    }
    // Read again, as the block above may have set bits and completions can arrive at any time.
    f = flags();
    if ((f & TEXTURE_DONE) && (f & GEOMETRY_DONE)) {
        // A reused tile is left untouched, but the command still ends normally and frees its slot.
        if (tile->generation == generation) {
            tile->flags |= Tile::LOADED | ((f & FAILED) ? Tile::FAILED : 0u);
        }
        state->fetch_and(~IN_FLIGHT, std::memory_order_acq_rel);
        return true;
    }
    return false;
}

} // namespace Tulm
