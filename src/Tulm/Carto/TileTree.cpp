/*
 * Selects the map tiles that cover the visible ground and drives their loading, one step per
 * update. When the camera or source changed, a depth-first walk over the quadtree keeps a pooled
 * tile in a map, by key, for visible cells at the target level. Queued tiles wait in a load list;
 * its nearest entries are bound to upload commands while slots are free, the commands are polled,
 * and the tiles found ready fill the draw list. The walk drains its stack completely, so an update
 * without a change finds it empty and selects nothing.
 */
#include "Tulm/Carto/TileTree.h"

#include "Tulm/Carto/Tile.h"
#include "Tulm/Carto/TileTreePool.h"
#include "Tulm/Carto/TileUploadCommand.h"
#include "Tulm/Carto/TileWorkerPool.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"

#include <filament/Engine.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace Tulm {

struct TileTree::Internal {
    Internal(TileTree* tree, Context* context)
        : tiles({[tree, context] { return new Tile(context, tree); }, nullptr, [](Tile* t) { t->reset(); },
                 [](Tile* t) { delete t; }},
                InitialTiles),
          commands({[] { return new TileUploadCommand(); }, nullptr, [](TileUploadCommand* c) { c->reset(); },
                    [](TileUploadCommand* c) { delete c; }},
                   InitialCommands),
          workers(WorkerThreads) {}

    Pool<Tile> tiles;
    Pool<TileUploadCommand> commands;
    Footprint footprint;
    // Key position (high 32 bits) and digit (low byte) of the cells still to examine.
    std::vector<uint64_t> stack;
    std::string key;
    std::vector<Tile*> loadList; // farthest first
    std::vector<Tile*> drawList;
    std::unordered_map<std::string, Tile*> tileMap;
    std::vector<TileUploadCommand*> active;
    // Last: it stops first, before anything its jobs use goes.
    WorkerPool workers;

    // Pushed in reverse so that '0' is popped first. Depth-first order is what lets the walk share
    // one key string: siblings change it only from `position` on, so the parent's digits before
    // that are still in place when the next sibling is popped.
    void pushChildren(size_t position) {
        for (const char digit : {'3', '2', '1', '0'}) {
            stack.push_back((uint64_t(position) << 32) | uint64_t(uint8_t(digit)));
        }
    }
};

// The position stays out of both matrices, which work relative to the camera. `rotation` must be
// free of scale, since its transpose stands in for its inverse. The viewport matrix is filled by
// column and takes clip -1..1 to pixels: at width 1000, x = -1 gives 0 and x = 1 gives 1000 after
// the division by w.
TileTree::Camera TileTree::Camera::make(const filament::math::double3& position, const filament::math::mat4& rotation,
                                        const filament::math::mat4& projection, double width, double height,
                                        double distance) {
    filament::math::mat4 viewport;
    viewport[0][0] = width / 2;
    viewport[1][1] = height / 2;
    viewport[3][0] = width / 2;
    viewport[3][1] = height / 2;
    Camera c;
    c.position = position;
    c.relativeFromClip = rotation * inverse(projection);
    c.windowFromRelative = viewport * projection * transpose(rotation);
    c.distance = distance;
    return c;
}

TileTree::TileTree(Context* context, const TilemapSourceData* source)
    : context(context), source(source), internals(std::make_unique<Internal>(this, context)) {}

TileTree::~TileTree() {
    // Jobs hold plain pointers to commands, so the workers end before the pools go with
    // `internals`.
    internals->workers.stop();
    // The engine's upload completions write into words the commands share with them, never into the commands;
    // still, let the engine finish what it was given before the tiles' objects go.
    if (!internals->active.empty() && context && context->getEngine()) {
        context->getEngine()->flushAndWait();
    }
    internals.reset();
}

void TileTree::setSource(const TilemapSourceData* record, bool force) {
    // Compared by address only: a record edited in place is noticed just through `force` or
    // `refresh`.
    if (record != source) {
        source = record;
        reload = true;
    }
    if (force) {
        reload = true;
    }
}

void TileTree::setOpacity(float value) {
    // NaN is replaced first because std::clamp would let it through, and as NaN differs from
    // itself each later NaN would count as a change.
    const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
    if (clamped != opacityValue) {
        opacityValue = clamped;
        opacityChanged = true;
    }
}

const std::vector<Tile*>& TileTree::drawList() const {
    return internals->drawList;
}

void TileTree::enqueue(std::function<void()> job) {
    internals->workers.enqueue(std::move(job));
}

Net::HttpCancel& TileTree::cancel() {
    return internals->workers.cancel();
}

const TileTree::Footprint& TileTree::footprint() const {
    return internals->footprint;
}

size_t TileTree::selectedCount() const {
    return internals->tileMap.size();
}

size_t TileTree::loadListSize() const {
    return internals->loadList.size();
}

size_t TileTree::activeCommandCount() const {
    return internals->active.size();
}

size_t TileTree::tilePoolSize() const {
    return internals->tiles.size();
}

int32_t TileTree::effectiveLevel() const {
    return source ? std::min(level, source->maxZoom) : level;
}

// Rounding down makes a cell at least an eighth of the seen width. For width 1024 and distance
// 1000 the seen width is about 828, an eighth of it 103.6, the ratio 9.89 and its log2 3.3: level
// 3, with cells 128 wide.
int32_t TileTree::targetLevel(double width, double distance, int32_t maxZoom) {
    // Written as a negation so that NaN takes this branch too.
    if (!(distance > 0.0) || !std::isfinite(distance)) {
        return maxZoom;
    }
    // In doubles and bounded before it becomes an integer: a tiny distance gives an enormous level.
    const double l = std::floor(std::log2(width / (distance * ViewWidthPerDistance * 0.125)));
    return std::isnan(l) ? maxZoom : int32_t(std::clamp(l, -1.0, double(Tile::MaxLevel)));
}

void TileTree::releaseAll() {
    Internal& in = *internals;
    for (auto& [key, tile] : in.tileMap) {
        in.tiles.release(tile);
    }
    in.tileMap.clear();
}

void TileTree::update(const Camera& camera) {
    if (!source || !source->usable()) {
        return;
    }
    Internal& in = *internals;
    const bool reloading = reload;
    const bool changed = reload || camera.changed;
    // Cleared only past the source check, so a reload asked for without a usable source waits for
    // the first update that has one.
    reload = false;
    in.footprint.compute(camera);

    if (changed) {
        in.key = source->prefixKey;
        in.stack.clear();
        // The prefix cell itself is not tested; the walk starts at its four children, whose digit
        // goes right behind the prefix.
        in.pushChildren(in.key.size());
        in.loadList.clear();
        in.drawList.clear();
        const int32_t before = effectiveLevel();
        level = targetLevel(source->maxX - source->minX, camera.distance, source->maxZoom);
        const int32_t target = effectiveLevel();
        if (target != before || reloading) {
            Logger::debug("TileTree::update() -> level {}, distance {}, prefix {}", target, camera.distance,
                          source->prefixKey.empty() ? "none" : source->prefixKey);
        }
        // Keys do not name their source, so on a reload a kept tile would pass for the new
        // source's cell.
        if (reloading) {
            releaseAll();
        } else {
            for (auto it = in.tileMap.begin(); it != in.tileMap.end();) {
                Tile* tile = it->second;
                tile->updateVisibility(in.footprint);
                if (tile->visible && tile->level == target) {
                    // The load list was just emptied, so tiles still waiting for a command are put
                    // back here.
                    if (tile->state() == Tile::QUEUED) {
                        in.loadList.push_back(tile);
                    }
                    ++it;
                } else {
                    in.tiles.release(tile);
                    it = in.tileMap.erase(it);
                }
            }
        }
    }

    const int32_t target = effectiveLevel();
    while (!in.stack.empty()) {
        const uint64_t entry = in.stack.back();
        in.stack.pop_back();
        const size_t position = size_t(entry >> 32);
        // Cuts off what a deeper branch left: after key "0213", digit '3' at position 1 gives
        // "03".
        in.key.resize(position + 1);
        in.key[position] = char(entry & 0xff);
        Tile* tile = nullptr;
        bool made = false;
        if (const auto found = in.tileMap.find(in.key); found != in.tileMap.end()) {
            tile = found->second;
            if (!tile->visible) {
                continue;
            }
        } else {
            // Coarser cells borrow a tile just for the visibility test; only cells at the target
            // level enter the map.
            tile = in.tiles.acquire();
            if (!tile->setKey(in.key)) {
                in.tiles.release(tile);
                continue;
            }
            tile->updateVisibility(in.footprint);
            if (!tile->visible) {
                in.tiles.release(tile);
                continue;
            }
            made = true;
        }
        // Read before the release below, which resets the tile.
        const int32_t cellLevel = tile->level;
        if (cellLevel == target) {
            if (made) {
                in.tileMap.emplace(in.key, tile);
            }
            if (tile->queue()) {
                in.loadList.push_back(tile);
            }
        } else {
            if (made) {
                in.tiles.release(tile);
            }
            // A cell already finer than the target is not divided: nothing below it can match.
            if (cellLevel < target) {
                in.pushChildren(position + 1);
            }
        }
    }

    if (changed) {
        // Descending, so that taking from the back yields the nearest. Later updates without a
        // change only pop, which keeps the order.
        std::sort(in.loadList.begin(), in.loadList.end(),
                  [](const Tile* a, const Tile* b) { return a->distance > b->distance; });
    }
    while (in.active.size() < MaxActiveCommands && !in.loadList.empty()) {
        Tile* nearest = in.loadList.back();
        in.loadList.pop_back();
        TileUploadCommand* command = in.commands.acquire();
        command->bind(nearest);
        in.active.push_back(command);
    }
    // Compacts the list in place: `kept` never overtakes the element being read. A command that is
    // not in flight after process() found its tile reused before it could start, and goes back to
    // the pool without loading.
    auto kept = in.active.begin();
    for (TileUploadCommand* command : in.active) {
        const bool done = command->process();
        if (done || !(command->flags() & TileUploadCommand::IN_FLIGHT)) {
            in.commands.release(command);
        } else {
            *kept++ = command;
        }
    }
    in.active.erase(kept, in.active.end());

    in.drawList.clear();
    for (auto& [key, tile] : in.tileMap) {
        // Runs before the state is tested, so a tile it makes ready is drawn in this same update.
        tile->finish();
        if (tile->state() == Tile::READY) {
            in.drawList.push_back(tile);
        }
    }
    if (opacityChanged) {
        opacityChanged = false;
        for (Tile* tile : in.drawList) {
            tile->applyOpacity(opacityValue);
        }
    }
}

} // namespace Tulm
