// The street-view node's lifetime, shots, queries, capture loading and image cache.
#include "studio/streetview/StreetView.h"

#include "studio/streetview/CaptureReader.h"
#include "studio/streetview/StreetViewObject.h"
#include "studio/streetview/detail/StreetViewInternal.h"

#include "Tulm/Core/Crc32.h"
#include "Tulm/Draw/Offscreen.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Tulm::Studio {

using namespace filament::math;

namespace {

// The base style every draw list gets before the markers: 4-pixel white points, half-pixel red lines, red fill.
Tulm::DrawListStyle markerBaseStyle() {
    using S = Tulm::DrawListStyle;
    // A slot takes a float, an integer or a packed colour; the helper used for it must be the one
    // for that kind.
    S style;
    auto f = [&](int slot, float v) { style.values[slot].f = v; };
    auto i = [&](int slot, int32_t v) { style.values[slot].i = v; };
    auto c = [&](int slot, uint32_t r, uint32_t g, uint32_t b, uint32_t a) { style.values[slot].c = S::rgba(r, g, b, a); };
    f(S::POINT_SIZE, 4.0f);
    f(S::POINT_ROTATION, 0.0f);
    c(S::POINT_COLOR, 255, 255, 255, 255);
    f(S::POINT_BORDER_WIDTH, 0.0f);
    c(S::POINT_BORDER_COLOR, 0, 0, 0, 0);
    i(S::POINT_SHAPE, 1);
    f(S::LINE_WIDTH, 0.5f);
    c(S::LINE_COLOR, 255, 0, 0, 255);
    f(S::DASH_LENGTH, 0.0f);
    f(S::DASH_GAP, 0.0f);
    f(S::DASH_SPEED, 0.0f);
    c(S::FILL_COLOR, 255, 0, 0, 255);
    i(S::SHAPE_FLAGS, 3);
    f(S::TEXT_SIZE, 10.0f);
    c(S::TEXT_COLOR, 255, 255, 255, 255);
    f(S::LETTER_SPACING, 0.0f);
    f(S::LINE_SPACING, 0.0f);
    i(S::TEXT_ANCHOR, 4);
    i(S::TEXT_ALIGN, 1);
    i(S::TEXT_VERTICAL_ALIGN, 1);
    f(S::OUTLINE_WIDTH, 1.0f);
    c(S::OUTLINE_COLOR, 0, 0, 0, 255);
    f(S::SHADOW_WIDTH, 0.0f);
    c(S::SHADOW_COLOR, 0, 0, 0, 64);
    f(S::PIXEL_SCALE, 1.0f);
    return style;
}

} // namespace

// Keeps the shots ordered from least to most recently read, so eviction searches from the front
// and a shot just read goes to the back. Selected shots are not evicted: the cache grows instead.
void StreetViewImageCache::touch(StreetView::Object& shot) {
    if (shots.empty()) {
        if (size() == capacity) {
            // Doubling a capacity of 0 leaves 0, so the maximum lifts it to 1.
            capacity = std::max<size_t>(1, capacity * 2);
        }
    } else {
        const auto found = std::find(shots.begin(), shots.end(), &shot);
        if (found != shots.end()) {
            // Taken out here and appended again below, so a shot stands in the list once and its
            // place tells how recently it was read.
            shots.erase(found);
        } else if (size() >= capacity) {
            // Full: the least recently read shot that is not selected gives its texture up.
            const auto victim = std::find_if(shots.begin(), shots.end(),
                                             [](const StreetView::Object* s) { return !s->isSelected(); });
            if (victim != shots.end()) {
                (*victim)->releaseTexture();
                // Erased only after the release, since erasing invalidates the iterator. With
                // capacity 4, list A B C D and only A selected, touching E releases B and leaves A
                // C D E.
                shots.erase(victim);
            } else {
                // Every cached shot is selected, so nothing is released: a full cache of 4 gets
                // room for 8.
                capacity = size() * 2;
            }
        }
    }
    shots.push_back(&shot);
}

StreetView::Internal::Internal(StreetView* owner) : owner(owner), baseStyle(markerBaseStyle()) {}

StreetView::Internal::~Internal() = default;

StreetView* StreetView::create(Tulm::Context* context) {
    return new StreetView(context); // owned by the context
}

StreetView::StreetView(Tulm::Context* context)
    : Tulm::InteractableNode(context), tagCallback([](StreetView*) { return -1; }),
      activeTagCallback([](StreetView*) { return -1; }), internal(std::make_unique<Internal>(this)) {
    flags |= NODE_FLAGS;
}

StreetView::~StreetView() {
    // The views and the cache refer to shots: they go first.
    internal.reset();
    destroyShots();
}

// Empties the containers of plain pointers before the one that owns the shots. The selection and
// the cache in `internal` also point to shots and are not touched here, so callers must drop
// `internal` first.
void StreetView::destroyShots() {
    shots.clear();
    timestampTable.clear();
    ownedShots.clear();
}

// Replacing `internal` also drops the capture reader, the selection and any change made through
// `baseStyle()`. References obtained from the selection getters are dead afterwards.
void StreetView::reset() {
    internal.reset();
    destroyShots();
    internal = std::make_unique<Internal>(this);
    // Bit 3 alone survives; the other state flags are cleared.
    stateFlags &= 0x8u;
    objectCounter = 0;
}

void StreetView::clear() {
    reset();
}

// `ownedShots` holds the shot's lifetime, `shots` only a pointer to it. Ids start at 1 and restart
// after a reset. The timestamp table doesn't know the new shot until `rebuildTimestampTable` runs.
StreetView::Object* StreetView::createShot() {
    Object* shot = ownedShots.emplace_back(std::make_unique<Object>(this)).get();
    shot->id = ++objectCounter;
    shots.insert(shot);
    return shot;
}

// Lays a flat arrow in the plane of S and F. With unit vectors, the shaft is 0.2 wide and runs
// from 0.4 to 0.9 ahead of P; the head is 0.4 wide at its base and ends in a tip at 1.4.
void StreetView::buildArrow(Object& shot, const double3& P, const double3& S, const double3& F) {
    const double3 v[Object::ARROW_VERTICES] = {
        P + 0.4 * F - 0.1 * S, P + 0.9 * F - 0.1 * S, P + 0.9 * F - 0.2 * S, P + 1.4 * F,
        P + 0.9 * F + 0.2 * S, P + 0.9 * F + 0.1 * S, P + 0.4 * F + 0.1 * S,
    };
    Tulm::Impl::Feature::appendSegment(shot.arrow.feature, Tulm::Impl::SegmentType::Ring, v,
                                       int32_t(Object::ARROW_VERTICES));
    // The pick mesh is the drawn arrow itself, over the same seven vertices: the shaft (0, 1, 5, 6) as two
    // triangles and the head (2, 3, 4) as one, so the pointer finds the arrow wherever it is drawn.
    const uint16_t vertices = shot.pickShapes.addVertexList(std::vector<double3>(v, v + Object::ARROW_VERTICES));
    const uint16_t indices = shot.pickShapes.addIndexList({0, 1, 5, 0, 5, 6, 2, 3, 4});
    // The vertex list goes in the low 16 bits and the index list in the next 16: lists 1 and 2
    // give 0x20001. Widening before the shift keeps large indices out of the sign bit of an int.
    shot.pickShapes.addMesh(uint64_t(vertices) | uint64_t(indices) << 16, 0, 0);
}

// Lists are emptied but their keys stay, so a timestamp that has lost its shots keeps an empty
// list.
void StreetView::rebuildTimestampTable() {
    for (auto it = timestampTable.begin(); it != timestampTable.end(); ++it) {
        it.value().clear();
    }
    for (Object* shot : shots) {
        timestampTable[shot->timestampIndex].push_back(shot);
    }
}

// The timestamp table still lists the shot until it is rebuilt; the pointer stays valid because
// `ownedShots` keeps the object.
bool StreetView::removeShot(Object* shot) {
    if (!shot) {
        return false;
    }
    // Out of the node's lists, not destroyed: it goes with the other shots at the next reset.
    shots.erase(shot);
    return true;
}

// Null means the timestamp has no entry; a list that is found can still be empty. The pointer
// leads into the table, so don't keep it across a rebuild or reset.
const std::vector<StreetView::Object*>* StreetView::findFrame(int32_t timestampIndex) const {
    const auto found = timestampTable.find(timestampIndex);
    return found != timestampTable.end() ? &found->second : nullptr;
}

StreetView::Object* StreetView::dataset() const {
    const std::vector<Object*>& selected = internal->selection.shots;
    return selected.empty() ? nullptr : selected.front();
}

Tulm::Offscreen* StreetView::currentFrame() const {
    const std::vector<Tulm::Offscreen*>& views = internal->selection.views;
    return views.empty() ? nullptr : views.front();
}

const StreetView::SelectionLists& StreetView::selectedShots() const {
    return internal->selection;
}

const std::vector<Tulm::Offscreen*>& StreetView::shotViews() const {
    return internal->selection.views;
}

Tulm::DrawListStyle& StreetView::baseStyle() {
    return internal->baseStyle;
}

const std::vector<StreetView::Object*>& StreetView::allShots() const {
    return internal->allShots;
}

bool StreetView::load(const std::string& path) {
    // The probe must come before a reader opens the file in this process. An existing reader skips
    // it and goes on with its own path, so call `reset()` before loading another file.
    internal->refused = !internal->captureReader && !CaptureReader::passesProbe(path);
    if (internal->refused) {
        internal->loaded = false;
        return false;
    }
    if (!internal->captureReader) {
        internal->captureReader = std::make_unique<CaptureReader>(path, this);
    }
    internal->loaded = internal->captureReader->read();
    return internal->loaded;
}

bool StreetView::isLoaded() const {
    return internal->loaded;
}

// Tells a file turned down by the probe from one whose reading failed: both leave `isLoaded()`
// false, but only the first sets this.
bool StreetView::wasRefused() const {
    return internal->refused;
}

// The memory is uninitialised. The result is null for 0 bytes and also when malloc fails, so test
// it before writing.
StreetView::PixelBuffer StreetView::allocatePixels(size_t bytes) {
    return PixelBuffer(bytes ? static_cast<uint8_t*>(std::malloc(bytes)) : nullptr, std::free);
}

bool StreetView::loadShotImage(Object& shot) {
    CaptureReader* reader = internal->captureReader.get();
    if (!reader) {
        return false;
    }
    if (!reader->readImage(shot.pixels, shot.cameraName, shot.timestampName)) {
        return false;
    }
    // Reached only after a successful read, so a failed one evicts nothing. This may release
    // another shot's texture, but not this one's: it joins the list after the victim is chosen.
    touchImageCache(shot);
    return true;
}

void StreetView::touchImageCache(Object& shot) {
    internal->imageCache.touch(shot);
}

size_t StreetView::imageCacheSize() const {
    return internal->imageCache.size();
}

size_t StreetView::imageCacheCapacity() const {
    return internal->imageCache.capacity;
}

// Runs over the addresses of the selected shots in selection order, not over their fields. It
// therefore follows changes of selection within one run, and its values can't be compared between
// runs.
uint32_t StreetView::contentChecksum(uint32_t seed) {
    const std::vector<Object*>& selected = internal->selection.shots;
    if (selected.empty()) {
        // An empty selection passes the seed through unchanged, so checksums can be chained.
        return seed;
    }
    return Tulm::crc32(seed, selected.data(), selected.size() * sizeof(Object*));
}

Tulm::Node::ScreenRect StreetView::screenBounds(const mat4&, const mat4*) const {
    // The markers keep their size on screen wherever they are: the node's pick runs for every position.
    return ScreenRect{-1.0, -1.0, 2.0, 2.0, -1.0};
}

void StreetView::accept(Tulm::SceneVisitor&, float) {}

bool StreetView::handleEvent(uint32_t bits, Tulm::PickContext&) {
    // Enter, move and tap: the pick that answered them stands.
    if (bits & 0x1003u) {
        // The mask covers bits 0, 1 and 12, and one of them is enough: 0x1000 sets the flag, 0x4
        // does not. Both still return true.
        stateFlags |= PICK_PENDING;
    }
    return true;
}

} // namespace Tulm::Studio
