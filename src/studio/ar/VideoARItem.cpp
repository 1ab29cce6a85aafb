/*
 * Keeps a video rectangle's height in step with its picture and draws its overlay. A changed asset
 * reference or alpha-mask flag ends in the pending height bit, which update() handles last, so one
 * call carries a change through to the new height.
 */
#include "studio/ar/VideoARItem.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/ViewDrawList.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/Asset.h"
#include "studio/document/ItemType.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/UI/Icons.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

VideoARItem::VideoARItem() {
    itemType = ItemType::Video;
}

TypeFactoryBase* VideoARItem::typeFactory() const {
    return &VideoARItemTypeFactory::instance();
}

void VideoARItem::initialize() {
    createInteractiveNode();
}

void VideoARItem::update() {
    if (asset.update()) {
        // The old size is dropped first, so a reference without a live asset leaves 0 by 0 and the
        // height stays as it is.
        pictureWidth = 0;
        pictureHeight = 0;
        if (const Asset* video = liveAssetOf(asset)) {
            // The file's own bytes: a name stored decomposed must still open on a byte-comparing file system.
            if (probeVideoSize(video->filePath(), pictureWidth, pictureHeight)) {
                pendingFlags |= HeightChanged;
            } else {
                // An unreadable size also switches off the mask and the aspect lock, leaving the
                // height free of the picture.
                pictureWidth = 0;
                pictureHeight = 0;
                isVideoContainsAlphaMask = false;
                lockAspectRatio = false;
            }
        }
    }
    // Must come before the height test below, which then picks up the bit set here in the same
    // update.
    if (pendingFlags & AlphaMaskChanged) {
        pendingFlags &= ~AlphaMaskChanged;
        touch();
        pendingFlags |= HeightChanged;
    }
    if (pendingFlags & HeightChanged) {
        pendingFlags &= ~HeightChanged;
        touch();
        // The zero test also guards the division. A width of 2 with a 1920 by 1080 picture gives a
        // height of 1.125, or 0.5625 with an alpha mask.
        if (pictureWidth && pictureHeight && lockAspectRatio) {
            height = width * (float(pictureHeight) / float(pictureWidth)) * (isVideoContainsAlphaMask ? 0.5f : 1.0f);
        }
    }
}

Box VideoARItem::contentBounds() const {
    return Box{double3(0.0, height * 0.5, 0.0), double3(width * 0.5, height * 0.5, 0.15)};
}

void VideoARItem::renderOverlay(Tulm::SceneVisitor* visitor, float) {
    using Style = Tulm::DrawListStyle;
    if (!node) {
        return;
    }
    ViewDrawList view(visitor);
    if (!view) {
        return;
    }
    Tulm::DrawList& list = *view.get();
    // Selected items draw at full strength, others at half: the icon and outline get alpha 255 or
    // 127, the black fill 127 or 63.
    const float f = (state & Selected) ? 1.0f : 0.5f;
    const uint32_t alpha = uint32_t(std::clamp(f * 255.0f, 0.0f, 255.0f));
    const mat4 box = node->worldBox();
    const double3 foot = boxAnchorPoint(box, anchor);
    addIconMark(list, Tulm::Icons::Video, foot, 16.0f, 0x00FFFFFFu | alpha << 24);
    Tulm::DrawList::Scope scope = list.scope();
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, 0);
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, Style::DRAW_FILL);
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, Style::DRAW_FILL | Style::DRAW_OUTLINE);
    scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 0.5f);
    scope.styles += list.pushStyleColor(Style::FILL_COLOR, uint32_t(f * 0.5f * 255.0f) << 24);
    scope.styles += list.pushStyleColor(Style::LINE_COLOR, 0x00FFFFFFu | alpha << 24);
    // The picture's rectangle over the front of the box, which stands on the anchor point.
    list.addQuad(box[3].xyz, box[0].xyz, box[1].xyz);
}

} // namespace Tulm::Studio::IntegrationUI
