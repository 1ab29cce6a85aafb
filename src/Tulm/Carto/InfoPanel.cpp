/*
 * Keeps a styled panel of texts and pictures and rebuilds its renderable when something has
 * changed. Most setters first apply a pending style, which settles how many text and picture slots
 * exist, then store the value and raise a bit in panelFlags. The scene visit calls refresh, which
 * drops the old renderable, registers the panel with the frame of its type and rebuilds. Frame
 * textures, the font and the nine-slice material are shared through the context, while slots and
 * their material instances belong to the panel. Animations bypass the flags and only scale the
 * entity's transform.
 */
#include "Tulm/Carto/InfoPanel.h"

#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Carto/InfoPanelSharedData.h"
#include "Tulm/Carto/InfoPanelStyle.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Event/Tween.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Text/Font.h"
#include "Tulm/Text/FontRegistry.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tulm::Carto {

namespace {

// Key of the material in the context; the lookup and the registration below must use the same
// string.
constexpr const char* NINE_SLICE = "carto::nine_slice";
// Image loader options: mipmaps and sRGB.
const ResourceLoader::Options kImageOptions{16u, 17u};

// Builds the material once per context and returns the registered one afterwards. On failure
// nothing is registered, so the next call tries again, and callers must cope with null.
filament::Material* nineSliceMaterial(Context* context) {
    if (filament::Material* m = context->findMaterial(NINE_SLICE)) {
        return m;
    }
    const std::span<const uint8_t> package = CartoPackage::entry(CartoPackage::NINE_SLICE_MATERIAL);
    if (package.empty()) {
        Logger::fatal("InfoPanel::InfoPanel() -> missing material package : nine_slice");
        return nullptr;
    }
    filament::Material* m =
        filament::Material::Builder().package(package.data(), package.size()).build(*context->getEngine());
    if (!m) {
        Logger::fatal("InfoPanel::InfoPanel() -> material package does not build : nine_slice");
        return nullptr;
    }
    m->getDefaultInstance()->setParameter("opacity", 1.0f);
    context->registerMaterial(NINE_SLICE, m);
    return m;
}

} // namespace

InfoPanel* InfoPanel::create(Context* context) {
    auto* panel = new InfoPanel(context);
    panel->flags |= 0xA0000u;
    return panel;
}

InfoPanel::InfoPanel(Context* context) : Node(context), drawable(context) {
    // The shared nine-slice material and the frame texture are not the drawable's to destroy.
    drawable.mask &= ~(RenderableBundle::MATERIAL | RenderableBundle::TEXTURE);
    // The entity and its transform are made here and outlive rebuilds, so an animation scale can
    // be set before there is a renderable.
    drawable.entity = utils::EntityManager::get().create();
    context->getTransformManager()->create(drawable.entity);

    InfoPanelSharedData* shared = InfoPanelSharedData::get(context);
    // The first panel of a context to find a default font prepares it for the others. While none
    // is found the field stays null, and the next panel created looks again.
    if (!shared->font) {
        if (Font* font = FontRegistry::defaultMeshFont(*context)) {
            font->prepareMaterials();
            shared->font = font;
        }
    }
    if (!shared->defaultTexture) {
        shared->defaultTexture = context->whiteTexture;
    }
    if (filament::Material* material = nineSliceMaterial(context)) {
        drawable.material = material;
        drawable.materialInstance = MaterialParams::create(material, "info_panel");
    }
}

InfoPanel::~InfoPanel() {
    // Off every frame's users, whichever frame it registered with last.
    InfoPanelSharedData* shared = InfoPanelSharedData::get(context);
    for (auto it = shared->frameImages.begin(); it != shared->frameImages.end(); ++it) {
        it.value().users.erase(this);
    }
    // The tween callbacks hold a raw pointer to this panel, and the tween may be bound to the
    // parent, which can outlive it. It therefore has to be stopped here.
    stopAnimation();
    for (TextSlot* slot : texts) {
        MaterialParams::destroy(*context->getEngine(), slot->material);
        delete slot;
    }
    for (PictureSlot* slot : images) {
        deletePicture(slot);
    }
    deletePicture(header);
    deletePicture(frameLayer);
    // The renderable goes before what it draws with; the drawable destroys its entity, buffers and instance.
    context->getRenderableManager()->destroy(drawable.entity);
}

void InfoPanel::stopAnimation() {
    if (!animation) {
        return;
    }
    // A tween whose target went has already gone back to its pool: stop only the one still running as ours.
    if (TweenManager* tweens = context->getTweenManager(); tweens && tweens->get(animationId) == animation) {
        tweens->stop(animationId);
    }
    // Cleared even when the tween was already gone, so that a later call returns at the top and no
    // stale pointer is kept.
    animation = nullptr;
    animationId = 0;
}

// The slot starts with no resource. It is returned even if the nine-slice material is unavailable,
// with a null material instance.
InfoPanel::PictureSlot* InfoPanel::newPicture() {
    auto* slot = new PictureSlot{context, nullptr, {}, nullptr, false};
    if (filament::Material* material = nineSliceMaterial(context)) {
        slot->material = MaterialParams::create(material, "info_panel_picture");
    }
    return slot;
}

// Accepts null, so the destructor can pass layers that were never set. A borrowed resource is left
// alone; an owned one goes with the slot.
void InfoPanel::deletePicture(PictureSlot* slot) {
    if (!slot) {
        return;
    }
    MaterialParams::destroy(*context->getEngine(), slot->material);
    if (slot->owned) {
        delete slot->resource;
    }
    delete slot;
}

// The caller owns the returned resource: the setters hand it to a slot as owned, and
// registerWithFrame deletes it after taking its texture. Null means there is no PNG loader or the
// bytes do not decode.
Resource* InfoPanel::decodePng(const void* data, size_t size) const {
    ResourceManager* resources = context->getResourceManager();
    ResourceLoader* loader = resources ? resources->findLoader("png") : nullptr;
    if (!loader) {
        Logger::fatal("InfoPanel::decodePng() -> no image loader");
        return nullptr;
    }
    Resource* resource = loader->load(data, size, &kImageOptions);
    if (!resource) {
        Logger::fatal("InfoPanel::decodePng() -> image does not decode : {} bytes", size);
    }
    return resource;
}

// Swaps the slot's resource, deleting the old one only if the slot owned it. When the same pointer
// comes in again nothing is deleted and just the ownership is updated. Returns whether either of
// them changed.
bool InfoPanel::takeResource(PictureSlot& slot, Resource* resource, bool owned) {
    if (resource != slot.resource) {
        if (slot.owned) {
            delete slot.resource;
        }
        slot.resource = resource;
        slot.owned = owned;
        return true;
    }
    if (slot.owned == owned) {
        return false;
    }
    slot.owned = owned;
    return true;
}

// Brings the slots in line with the style of the current type. If that type has no style, the flag
// stays set and the next call looks again.
void InfoPanel::applyStyle() {
    if (!(panelFlags & STYLE_CHANGED)) {
        return;
    }
    const InfoPanelStyle* style = InfoPanelStyle::find(type);
    if (!style) {
        return;
    }
    if (style->size[0] != size[0] || style->size[1] != size[1]) {
        size[0] = style->size[0];
        size[1] = style->size[1];
        panelFlags |= SIZE_CHANGED;
    }
    if (style->sizeMax[0] != sizeMax[0] || style->sizeMax[1] != sizeMax[1]) {
        sizeMax[0] = style->sizeMax[0];
        sizeMax[1] = style->sizeMax[1];
        panelFlags |= SIZE_CHANGED;
    }
    std::copy(style->border, style->border + 4, border);
    const uint8_t alignH = InfoPanelStyle::horizontalCode(style->textAlignH);
    const uint8_t alignV = InfoPanelStyle::verticalCode(style->textAlignV);

    const size_t textCount = size_t(style->textCount);
    // Slots are removed from the back, so the remaining ones keep their index and their text
    // across a style change.
    while (texts.size() > textCount) {
        MaterialParams::destroy(*context->getEngine(), texts.back()->material);
        delete texts.back();
        texts.pop_back();
    }
    Font* font = InfoPanelSharedData::get(context)->font;
    while (texts.size() < textCount) {
        // The zero font size and white colour are placeholders; the loop below gives new and old
        // slots alike the style's values.
        texts.push_back(new TextSlot{context, font ? font->createMaterialInstance() : nullptr, {}, 0.0f,
                                     {1.0f, 1.0f, 1.0f, 1.0f}, 1, 0});
    }
    // This overwrites anything set through setTextSize or setFillColor, so those values last only
    // until the next style change.
    for (TextSlot* slot : texts) {
        slot->fontSize = style->fontSize;
        slot->color = {style->fontColor[0], style->fontColor[1], style->fontColor[2], style->fontColor[3]};
        slot->alignH = alignH;
        slot->alignV = alignV;
    }
    const size_t imageCount = size_t(style->imageCount);
    while (images.size() > imageCount) {
        deletePicture(images.back());
        images.pop_back();
    }
    while (images.size() < imageCount) {
        images.push_back(newPicture());
    }
    drawBackface = style->drawBackface;
    textToImage = InfoPanelStyle::textToImageCode(style->textToImage);
    anchorH = InfoPanelStyle::horizontalCode(style->anchorH);
    anchorV = InfoPanelStyle::verticalCode(style->anchorV);
    panelFlags &= ~STYLE_CHANGED;
}

// Only records the change. Slots still match the old type until applyStyle runs, which is why
// setters that take an index call it first.
void InfoPanel::setStyle(int newType) {
    if (newType == type) {
        return;
    }
    type = newType;
    panelFlags |= FRAME_CHANGED | STYLE_CHANGED;
}

// The pending style is applied before the index is tested, because it may add or remove slots. An
// index outside the style's text count is ignored without a message.
void InfoPanel::setText(const std::string& text, int index) {
    applyStyle();
    if (index < 0 || size_t(index) >= texts.size()) {
        return;
    }
    texts[size_t(index)]->text = text;
    panelFlags |= TEXT_CHANGED;
}

void InfoPanel::setTextSize(int index, float fontSize) {
    applyStyle();
    if (index < 0 || size_t(index) >= texts.size()) {
        return;
    }
    TextSlot& slot = *texts[size_t(index)];
    if (slot.fontSize != fontSize) {
        slot.fontSize = fontSize;
        panelFlags |= TEXT_CHANGED;
    }
}

void InfoPanel::setFillColor(const filament::math::float4& rgba, int index) {
    applyStyle();
    if (index < 0 || size_t(index) >= texts.size()) {
        return;
    }
    TextSlot& slot = *texts[size_t(index)];
    if (slot.color.x == rgba.x && slot.color.y == rgba.y && slot.color.z == rgba.z && slot.color.w == rgba.w) {
        return;
    }
    slot.color = rgba;
    // The colour is a material parameter, so it is set at once and no flag is raised for a
    // rebuild.
    if (slot.material) {
        MaterialParams::set(slot.material, "fillColor", filament::RgbaType::PREMULTIPLIED_sRGB, rgba);
    }
}

void InfoPanel::setImageFile(const std::string& path, int index) {
    applyStyle();
    if (index < 0 || size_t(index) >= images.size()) {
        return;
    }
    PictureSlot& slot = *images[size_t(index)];
    if (slot.path == path) {
        return;
    }
    // Stored before loading, so a path that fails is not tried again while it stays the same. The
    // failure also drops the previous picture, as the slot then takes a null resource.
    slot.path = path;
    ResourceManager* resources = context->getResourceManager();
    Resource* resource = resources ? resources->load(path, &kImageOptions) : nullptr;
    if (!resource) {
        Logger::warn("InfoPanel::setImageFile() -> image does not load : {}", path);
    }
    takeResource(slot, resource, true);
    slot.owned = true;
    panelFlags |= IMAGE_CHANGED;
}

void InfoPanel::setImageData(const void* data, size_t byteCount, int index, bool owned) {
    applyStyle();
    if (index < 0 || size_t(index) >= images.size()) {
        return;
    }
    PictureSlot& slot = *images[size_t(index)];
    // The panel made this resource itself: it is always the slot's to destroy, whatever `owned` says.
    takeResource(slot, data && byteCount ? decodePng(data, byteCount) : nullptr, true);
    // Clearing the path lets a later setImageFile with the earlier path load it again instead of
    // returning early.
    slot.path.clear();
    panelFlags |= IMAGE_CHANGED;
}

void InfoPanel::setImage(Resource* resource, int index, bool owned) {
    applyStyle();
    if (index < 0 || size_t(index) >= images.size()) {
        return;
    }
    PictureSlot& slot = *images[size_t(index)];
    if (resource == slot.resource && slot.owned == owned) {
        return;
    }
    takeResource(slot, resource, false);
    slot.path.clear();
    panelFlags |= IMAGE_CHANGED;
}

// Shared by the frame and back textures. The layer pointer is passed by reference because the slot
// is created on first use and deleted when the resource is null; `bit` tells which of the two
// changed.
void InfoPanel::setLayer(PictureSlot*& layer, uint32_t bit, Resource* resource, bool owned) {
    if (!resource) {
        deletePicture(layer);
        layer = nullptr;
    } else {
        if (!layer) {
            layer = newPicture();
        }
        if (resource == layer->resource && layer->owned == owned) {
            return;
        }
        takeResource(*layer, resource, false);
        layer->path.clear();
    }
    panelFlags |= bit;
}

// An empty path removes the layer. A path that does not load keeps the layer's slot but leaves it
// with a null resource.
void InfoPanel::setLayerFile(PictureSlot*& layer, uint32_t bit, const std::string& path) {
    if (path.empty()) {
        setLayer(layer, bit, nullptr, false);
        return;
    }
    if (!layer) {
        layer = newPicture();
    }
    if (layer->path == path) {
        return;
    }
    layer->path = path;
    ResourceManager* resources = context->getResourceManager();
    takeResource(*layer, resources ? resources->load(path, &kImageOptions) : nullptr, true);
    layer->owned = true;
    panelFlags |= bit;
}

void InfoPanel::setLayerData(PictureSlot*& layer, uint32_t bit, const void* data, size_t byteCount) {
    if (!data || byteCount == 0) {
        setLayer(layer, bit, nullptr, false);
        return;
    }
    if (!layer) {
        layer = newPicture();
    }
    // Decoded here, so always the layer's to destroy.
    takeResource(*layer, decodePng(data, byteCount), true);
    layer->path.clear();
    panelFlags |= bit;
}

// The frame texture lives in `header`, while `frameLayer` holds the back texture.
void InfoPanel::setFrameTexture(Resource* resource, bool owned) {
    setLayer(header, FRAME_TEXTURE_CHANGED, resource, owned);
}

void InfoPanel::setFrameTextureFile(const std::string& path) {
    setLayerFile(header, FRAME_TEXTURE_CHANGED, path);
}

void InfoPanel::setFrameTextureData(const void* data, size_t byteCount, bool owned) {
    setLayerData(header, FRAME_TEXTURE_CHANGED, data, byteCount);
}

void InfoPanel::setBackTexture(Resource* resource, bool owned) {
    setLayer(frameLayer, BACK_TEXTURE_CHANGED, resource, owned);
}

void InfoPanel::setBackTextureFile(const std::string& path) {
    setLayerFile(frameLayer, BACK_TEXTURE_CHANGED, path);
}

void InfoPanel::setBackTextureData(const void* data, size_t byteCount, bool owned) {
    setLayerData(frameLayer, BACK_TEXTURE_CHANGED, data, byteCount);
}

void InfoPanel::setUseFrame(bool use) {
    if (use != useFrame) {
        useFrame = use;
        panelFlags |= USE_FRAME_CHANGED;
    }
}

void InfoPanel::setUseRoundedBorder(bool use) {
    if (use != useRoundedBorder) {
        useRoundedBorder = use;
        panelFlags |= ROUNDED_BORDER_CHANGED;
    }
}

// Offers the entity only while a renderable is built. The entity exists from the constructor on,
// so its presence alone does not mean there is something to draw.
const utils::Entity* InfoPanel::renderables() const {
    return built ? &drawable.entity : nullptr;
}

size_t InfoPanel::renderableCount() const {
    return built ? 1 : 0;
}

// The multiplier is odd, so different 32-bit revisions give different products even after
// wrapping. Revision 0 leaves the node's own checksum unchanged, and revision 1 flips the bits of
// 0x9E3779B9.
uint32_t InfoPanel::contentChecksum(uint32_t seed) {
    // A rebuild keeps the entity: the revision tells the window that the panel looks different.
    return Node::contentChecksum(seed) ^ (revision * 0x9E3779B9u);
}

// Releases just the geometry. The entity, its transform and the material instance stay for the
// next rebuild, and the panel is not taken off its frame's users here.
void InfoPanel::unregister() {
    // The renderable goes first: it must never draw from released buffers.
    if (built) {
        context->getRenderableManager()->destroy(drawable.entity);
        built = false;
    }
    drawable.release(RenderableBundle::VERTEX_BUFFER | RenderableBundle::INDEX_BUFFER);
    panelFlags &= ~REGISTERED;
}

void InfoPanel::registerWithFrame() {
    if (panelFlags & REGISTERED) {
        return;
    }
    InfoPanelSharedData* shared = InfoPanelSharedData::get(context);
    // Without a frame for this type the panel stays unregistered, so refresh skips the rebuild and
    // asks again on the next visit.
    InfoPanelSharedData::FrameImage* frame = shared->findFrame(type);
    if (!frame) {
        return;
    }
    // The frame image is decoded by the first panel that needs it and shared from then on. If
    // decoding fails the panel still registers, with a null texture, and the next registration
    // tries again.
    if (!frame->texture) {
        if (Resource* resource = decodePng(frame->data, frame->size)) {
            frame->texture = resource->texture();
            // Detaches the texture from the resource first, since the frame keeps it after the
            // resource is deleted.
            resource->releaseTexture();
            delete resource;
        } else {
            Logger::fatal("InfoPanel::registerWithFrame() -> frame image does not decode : {}", type);
        }
    }
    // Registering under another type leaves the frame drawn before.
    for (auto it = shared->frameImages.begin(); it != shared->frameImages.end(); ++it) {
        if (it.key() != type) {
            it.value().users.erase(this);
        }
    }
    frame->users.insert(this);
    panelFlags = (panelFlags & ~FRAME_CHANGED) | REGISTERED;
}

// Changes are gathered until the scene visit, so several setter calls between two visits cost a
// single rebuild.
void InfoPanel::accept(SceneVisitor&, float) {
    refresh();
}

// The order matters: a dirty panel loses its renderable and its REGISTERED bit, registers again
// under its current type, and is rebuilt only if that worked. If the new type has no frame, the
// panel shows nothing, as the old renderable is already gone.
void InfoPanel::refresh() {
    if ((panelFlags & REGISTERED) && (panelFlags & DIRTY)) {
        unregister();
    }
    if (!(panelFlags & REGISTERED)) {
        registerWithFrame();
    }
    if ((panelFlags & REGISTERED) && (panelFlags & DIRTY)) {
        rebuild();
    }
}

// Ends the running animation whatever the name is; an unknown name does nothing more. The two
// transitions run a tween, while "Looping" and "Idle" set a fixed scale at once.
void InfoPanel::play(const std::string& name, uint8_t mode) {
    stopAnimation();
    const bool appear = name == "Appearance";
    if (appear || name == "Disappearance") {
        TweenManager* tweens = context->getTweenManager();
        if (!tweens) {
            Logger::warn("InfoPanel::play() -> no tween manager : {}", name);
            return;
        }
        TweenComponent* tween = TweenComponent::Pool().acquire();
        tween->setWindow(0.0f, 0.8f);
        tween->easing = 0;
        InfoPanel* panel = this;
        if (appear) {
            tween->setCallback([panel](Base*, float p) {
                // Follows a quarter sine from 0 to 1, fast at first and slowing towards the end:
                // halfway, p = 0.5 gives about 0.71.
                panel->applyAnimationScale(std::sin(p * std::numbers::pi_v<float> / 2.0f));
            });
        } else {
            tween->setCallback([panel](Base*, float p) {
                // The same curve run backwards, from 1 at p = 0 down to 0 at p = 1.
                panel->applyAnimationScale(std::sin((1.0f - p) * std::numbers::pi_v<float> / 2.0f));
            });
        }
        // Bound to the parent, as the panel's owner places it; a panel without one is its own target.
        Base* target = getParent() ? static_cast<Base*>(getParent()) : static_cast<Base*>(this);
        animationId = tweens->createId();
        tweens->add(tween, animationId, 0, target);
        tween->setRepeatMode(mode);
        tween->setReleaseWhenFinished(false);
        tween->play();
        // Kept together with its id, because stopAnimation stops a tween only if the manager still
        // finds this pointer under that id.
        animation = tween;
    } else if (name == "Looping") {
        applyAnimationScale(1.0f);
    } else if (name == "Idle") {
        // Nearly zero rather than zero, which hides the panel in practice but keeps its matrix
        // invertible.
        applyAnimationScale(0.0001f);
    }
}

// Replaces the entity's whole local transform, so any translation or rotation set on it is lost.
// The scaling is about the panel's local origin.
void InfoPanel::applyAnimationScale(float s) {
    filament::TransformManager& transforms = *context->getTransformManager();
    transforms.setTransform(transforms.getInstance(drawable.entity),
                            filament::math::mat4f::scaling(filament::math::float3(s, s, s)));
}

// Replaces the contents of `names`. These strings must match the ones play compares with.
void InfoPanel::animationNames(std::vector<std::string>& names) {
    names = {"Idle", "Appearance", "Looping", "Disappearance"};
}

} // namespace Tulm::Carto
