/*
 * Shows an image asset as a textured figure below the item's node. When the asset reference
 * reports a change, update() detaches the figure, loads the resource if the asset has none yet,
 * binds it as a texture and scales the figure to the pixel size. The figure is made once and then
 * reused for later assets.
 */
#include "studio/document/ImageItem.h"

#include "studio/document/Asset.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/FigureMaker.h"
#include "studio/document/ItemType.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/ResourceManager.h"

#include <memory>

namespace Tulm::Studio::IntegrationUI {

ImageItem::ImageItem() {
    itemType = ItemType::Image;
}

ImageItem::~ImageItem() {
    // The figure is released through destroy(), not delete, because the engine context owns its
    // memory.
    if (figure) {
        figure->destroy();
    }
}

TypeFactoryBase* ImageItem::typeFactory() const {
    return &ImageItemTypeFactory::instance();
}

void ImageItem::initialize() {
    createInteractiveNode();
}

void ImageItem::update() {
    FigureMaker* maker = FigureMaker::installed();
    if (asset.update()) {
        Tulm::Context* context = engineContext();
        if (!figure && maker && context) {
            figure = maker->createFigure(*context);
        }
        Asset* target = usableAsset();
        if (figure) {
            // Taken off before the new asset is tried, so a missing asset or a failed load does
            // not leave the old picture showing.
            figure->setParent(nullptr);
        }
        bound = false;
        if (target && figure && context) {
            // The loaded resource is stored on the asset, so it is not loaded again while the
            // asset holds it.
            if (!target->resource()) {
                Tulm::Resource* loaded = context->getResourceManager()->load(target->filePath(), nullptr);
                if (loaded) {
                    target->setResource(std::unique_ptr<Tulm::Resource>(loaded));
                } else {
                    Tulm::Logger::warn("ImageItem::update() -> failed to load : {}", target->filePath());
                    target->state |= Asset::LoadFailed;
                }
            }
            uint32_t width = 0;
            uint32_t height = 0;
            if (Tulm::Resource* resource = target->resource();
                resource && maker->bindTexture(*figure, *resource, width, height)) {
                mat4 scale;
                // A texture of 400 by 300 pixels scales x by 4 and z by 3.
                scale[0][0] = width * MetresPerPixel;
                scale[2][2] = height * MetresPerPixel;
                figure->setTransform(scale);
                figure->setParent(node.get());
                bound = true;
                // The opacity has to be set again after a new texture is bound; raising the bit
                // here makes the block below do so in the same update.
                pendingFlags |= OpacityChanged;
            }
        }
    }
    if (bound) {
        attachWhilePresent(figure, node.get());
    }
    // The bit stays pending until there is both a figure and a maker, so an opacity set early is
    // not lost.
    if (figure && maker && (pendingFlags & OpacityChanged)) {
        pendingFlags &= ~OpacityChanged;
        maker->setOpacity(*figure, opacity);
    }
}

Box ImageItem::contentBounds() const {
    if (!figure) {
        return {};
    }
    Box box = boundsOf(figure);
    const mat4& m = figure->getTransform();
    // Uses just the diagonal, which suffices for the pure scale that update() sets; a rotation in
    // the figure's transform would not be covered.
    box.halfExtent *= double3(m[0][0], m[1][1], m[2][2]);
    return box;
}

} // namespace Tulm::Studio::IntegrationUI
