/*
 * Holds the state side of an immediate-mode draw list: draw flags, and stacks for styles,
 * transforms, clips and fonts. A push saves the value in force, installs the new one and raises a
 * change flag; a pop puts saved values back, newest first, and raises it again if anything was
 * popped. `Scope` counts what its owner pushed and undoes it on destruction. `update` turns the
 * drawn content into a renderable on the node's entity, and `endFrame` resets the list for the
 * next round.
 */
#include "Tulm/Draw/DrawList.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/ScratchBufferRing.h"
#include "Tulm/Draw/detail/DrawListImpl.h"

#include "EmbeddedResources.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>

#include <exception>

namespace Tulm {

using namespace filament::math;

namespace {

// Builds a canvas material from its embedded package and registers it, unless the registry has it already.
void registerCanvasMaterial(Context* context, const char* name, const char* package, int32_t spaceDomain) {
    // The registry belongs to the context, so the first draw list builds each material and later
    // ones find it. A failed build registers nothing, so the next draw list made tries again.
    if (context->findMaterial(name)) {
        return;
    }
    auto bytes = EmbeddedResources::find(package);
    if (bytes.empty()) {
        Logger::warn("DrawList::DrawList() -> missing material package : {}", package);
        return;
    }
    filament::Material* material = nullptr;
    try {
        material = filament::Material::Builder().package(bytes.data(), bytes.size()).build(*context->getEngine());
    } catch (const std::exception& panic) {
        Logger::warn("DrawList::DrawList() -> material not built : {}", panic.what());
    }
    if (!material) {
        return;
    }
    // The defaults are filled in before registering, so nobody can find the material with these
    // parameters unset.
    filament::MaterialInstance* defaults = material->getDefaultInstance();
    defaults->setParameter("spaceDomain", spaceDomain);
    defaults->setParameter("color", float4(1.0f));
    defaults->setParameter("opacity", 1.0f);
    context->registerMaterial(name, material);
}

} // namespace

DrawList* DrawList::create(Context* context) {
    return new DrawList(context);
}

void DrawList::install(Context& context) {
    // The factory doubles as the installed mark: a second call returns here instead of replacing
    // the global draw list.
    if (context.createDrawList) {
        return;
    }
    context.createDrawList = [](Context* c) -> Node* { return create(c); };
    context.globalDrawList = create(&context);
}

DrawList::DrawList(Context* context) : Node(context) {
    type = DRAW_LIST;
    // The domains given here match the defaults in `DrawState`: CLIP for images, MODEL for the
    // rest.
    registerCanvasMaterial(context, "::canvas_image", "materials/canvas_image.filamat", CLIP);
    registerCanvasMaterial(context, "::canvas_point_encode", "materials/canvas_point_encode.filamat", MODEL);
    registerCanvasMaterial(context, "::canvas_line_encode", "materials/canvas_line_encode.filamat", MODEL);
    registerCanvasMaterial(context, "::canvas_triangle", "materials/canvas_triangle.filamat", MODEL);
    state = new Impl(this);
    // It always draws, on its node entity.
    getEntity();
}

DrawList::~DrawList() {
    // The renderable goes before the buffers it draws.
    filament::RenderableManager& rm = *context->getRenderableManager();
    if (hasEntities() && rm.hasComponent(getEntity())) {
        rm.destroy(getEntity());
    }
    delete state;
}

const utils::Entity* DrawList::renderables() const {
    return entityAddress();
}

size_t DrawList::renderableCount() const {
    return 1;
}

void DrawList::clear() {
    state->reset();
}

// Unlike `clear`, which only resets the content, this also drops the node's UPDATED flag.
void DrawList::endFrame() {
    flags &= ~Base::UPDATED;
    state->reset();
}

void DrawList::update() {
    BuildOptions options;
    // A negative stored priority means none was set. Filament draws higher numbers later, so by
    // default the global list (7) comes after the other lists (6).
    options.priority = state->priority >= 0 ? uint8_t(state->priority) : (context->globalDrawList == this ? 7 : 6);
    options.culling = 0;
    // Taken from the state as it stands now, so the last depth culling value set before the build
    // decides for the whole renderable.
    options.depthClear = state->state.depthCulling;
    buildRenderable(getEntity(), options);
    popStyle(1);
}

void DrawList::setSpaceDomain(int domain) {
    state->state.spaceDomain = domain;
}

int DrawList::spaceDomain() const {
    return state->state.spaceDomain;
}

void DrawList::setTextMode(int mode) {
    state->state.textMode = mode;
}

int DrawList::textMode() const {
    return state->state.textMode;
}

void DrawList::setImageSpaceDomain(int domain) {
    state->state.imageSpaceDomain = domain;
}

int DrawList::imageSpaceDomain() const {
    return state->state.imageSpaceDomain;
}

void DrawList::setBatch(int batch) {
    // Batches index a fixed array of four.
    if (batch >= 0 && batch < BATCH_COUNT) {
        state->state.batch = batch;
    }
}

int DrawList::batch() const {
    return state->state.batch;
}

void DrawList::setDepthCulling(bool enable) {
    state->state.depthCulling = enable;
    // `applyDepthFlags` takes no argument, so the new value has to be in the state before the
    // call.
    state->applyDepthFlags();
}

bool DrawList::depthCulling() const {
    return state->state.depthCulling != 0;
}

void DrawList::setDepthWrite(bool enable) {
    state->state.depthWrite = enable;
    state->applyDepthFlags();
}

bool DrawList::depthWrite() const {
    return state->state.depthWrite != 0;
}

void DrawList::setPriority(unsigned value) {
    // Clamping comes before the narrowing so the result cannot turn negative, which `update` reads
    // as unset: 200 becomes 7, whereas a bare cast would give -56.
    state->priority = int8_t(value > 7 ? 7 : value);
}

void DrawList::getDrawState(DrawState& out) const {
    out = state->state;
}

// A batch out of range becomes 1, the default, while `setBatch` keeps the current one. The depth
// flags are applied again because the whole state was replaced.
void DrawList::setDrawState(const DrawState& s) {
    const int batch = s.batch;
    state->state = s;
    if (batch < 0 || batch >= BATCH_COUNT) {
        state->state.batch = 1;
    }
    state->applyDepthFlags();
}

void DrawList::saveDrawState() {
    state->savedStates.push_back(state->state);
}

void DrawList::restoreDrawState() {
    if (state->savedStates.empty()) {
        return;
    }
    // Copied before the pop, since `setDrawState` takes a reference and the popped element would
    // be gone.
    const DrawState s = state->savedStates.back();
    state->savedStates.pop_back();
    setDrawState(s);
}

Screen* DrawList::attachedScreen() const {
    return state->screen;
}

DrawListStyle& DrawList::style() {
    return state->current;
}

namespace {

// Saves the slot's old value and sets the new one, if the slot is at most `bound` and its bit is
// set in `mask`. A refused push returns 0 and leaves the stack alone, so callers can add up
// results and hand the sum to `popStyle`.
int typedPush(DrawList::Impl& s, int slot, DrawListStyle::Value value, int bound, uint32_t mask, bool asFloat) {
    // The range test must come first: shifting by a negative or too large slot is undefined.
    if (slot < 0 || slot > bound || !(mask >> slot & 1u)) {
        return 0;
    }
    s.styleStack.push_back({slot, s.current.values[slot]});
    s.setStyleValue(slot, value, asFloat);
    s.styleChanged = 1;
    return 1;
}

} // namespace

int DrawList::pushStyleInt(int slot, int32_t value) {
    DrawListStyle::Value v;
    v.i = value;
    return typedPush(*state, slot, v, 19, DrawListStyle::INT_SLOTS, false);
}

int DrawList::pushStyleFloat(int slot, float value) {
    DrawListStyle::Value v;
    v.f = value;
    return typedPush(*state, slot, v, 24, DrawListStyle::FLOAT_SLOTS, true);
}

int DrawList::pushStyleColor(int slot, uint32_t rgba) {
    DrawListStyle::Value v;
    v.c = rgba;
    return typedPush(*state, slot, v, 23, DrawListStyle::COLOR_SLOTS, false);
}

// Pushes slot by slot, each with the push of its type, and returns how many were accepted;
// `popStyle` with that count undoes them all.
int DrawList::pushStyles(const DrawListStyle& s) {
    int pushed = 0;
    for (int slot = 0; slot < DrawListStyle::SLOT_COUNT; ++slot) {
        if (DrawListStyle::isFloat(slot)) {
            pushed += pushStyleFloat(slot, s.getFloat(slot));
        } else if (DrawListStyle::isColor(slot)) {
            pushed += pushStyleColor(slot, s.getColor(slot));
        } else {
            pushed += pushStyleInt(slot, s.getInt(slot));
        }
    }
    return pushed;
}

// Undoing newest first matters when a slot was pushed twice: from 1, pushing 2 and then 3,
// popStyle(2) restores 2 and then 1. Asking for more than the stack holds just empties it.
size_t DrawList::popStyle(size_t count) {
    size_t popped = 0;
    while (popped < count && !state->styleStack.empty()) {
        const Impl::StyleEntry e = state->styleStack.back();
        state->styleStack.pop_back();
        state->setStyleValue(e.slot, e.saved, DrawListStyle::isFloat(e.slot));
        ++popped;
    }
    if (popped) {
        state->styleChanged = 1;
    }
    return popped;
}

// With a current shift of 10 along x, pushing a scale of 2 takes x = 3 to 6 and then 16; with
// `replace` it ends at 6. When no transform is set, an identity is saved in its place.
int DrawList::pushTransform(const mat4& m, bool replace) {
    state->transformStack.push_back(state->currentTransform ? *state->currentTransform : mat4());
    state->currentTransform = replace || !state->currentTransform ? m : *state->currentTransform * m;
    state->transformChanged = 1;
    return 1;
}

size_t DrawList::popTransform(size_t count) {
    size_t popped = 0;
    while (popped < count && !state->transformStack.empty()) {
        state->currentTransform = state->transformStack.back();
        state->transformStack.pop_back();
        ++popped;
    }
    if (state->transformStack.empty()) {
        state->currentTransform.reset();
    }
    if (popped) {
        state->transformChanged = 1;
    }
    return popped;
}

// Only the matrix is saved; `popClip` derives the frustum from it again.
int DrawList::pushClip(const mat4& m) {
    state->clipStack.push_back(state->currentClip ? state->currentClip->matrix : mat4());
    Tulm::Impl::Frustum f;
    f.setMatrix(m);
    state->currentClip = f;
    state->clipChanged = 1;
    return 1;
}

size_t DrawList::popClip(size_t count) {
    size_t popped = 0;
    while (popped < count && !state->clipStack.empty()) {
        Tulm::Impl::Frustum f;
        f.setMatrix(state->clipStack.back());
        state->currentClip = f;
        state->clipStack.pop_back();
        ++popped;
    }
    // Without this, popping the last clip would leave the identity saved by the first push in
    // force as a clip volume.
    if (state->clipStack.empty()) {
        state->currentClip.reset();
    }
    if (popped) {
        state->clipChanged = 1;
    }
    return popped;
}

int DrawList::pushFont(Font* font) {
    // The pointer is saved as it is, even when null, so `popFont` needs no special case for an
    // empty stack.
    state->fontStack.push_back(state->currentFont);
    state->currentFont = font;
    state->fontChanged = 1;
    return 1;
}

size_t DrawList::popFont(size_t count) {
    size_t popped = 0;
    while (popped < count && !state->fontStack.empty()) {
        state->currentFont = state->fontStack.back();
        state->fontStack.pop_back();
        ++popped;
    }
    if (popped) {
        state->fontChanged = 1;
    }
    return popped;
}

// The counters start at zero and the caller adds the results of its own pushes to `styles` and
// `transforms`; anything not counted stays pushed.
DrawList::Scope DrawList::scope() {
    Scope s;
    s.drawList = this;
    s.spaceDomain = state->state.spaceDomain;
    s.batch = state->state.batch;
    s.style = &state->current;
    s.scratch = Tulm::Impl::ScratchBufferRing::next();
    return s;
}

DrawList::Scope::Scope(Scope&& other) noexcept
    : drawList(other.drawList), styles(other.styles), transforms(other.transforms), spaceDomain(other.spaceDomain),
      batch(other.batch), style(other.style), scratch(other.scratch) {
    // The source must let go, or both destructors would pop the same entries.
    other.drawList = nullptr;
}

// The counts are taken from the top of the shared stacks, so nested scopes must end in reverse
// order of creation, or one would pop the other's entries.
DrawList::Scope::~Scope() {
    if (!drawList) {
        return;
    }
    if (styles) {
        drawList->popStyle(styles);
        styles = 0;
    }
    if (transforms) {
        drawList->popTransform(transforms);
        transforms = 0;
    }
    drawList->setBatch(batch);
    drawList->setSpaceDomain(spaceDomain);
}

// There is one builder per draw list, so starting a second path with `moveTo` discards an
// unfinished first one.
DrawList::PathBuilder& DrawList::path() {
    return state->pathBuilder;
}

const DrawList::Buffer& DrawList::batchBuffer(int batch, int buffer) const {
    return state->batches[batch].buffers[buffer];
}

// The bundle pointer is dereferenced directly, so the caller must name a batch and buffer whose
// bundle exists.
RenderableBundle& DrawList::batchBundle(int batch, int buffer) {
    return *state->batchRenderables[batch].bundles[buffer];
}

} // namespace Tulm
