// The copies the AR factories make when items are duplicated.
#include "studio/ar/ARReferences.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/VideoARItem.h"
#include "studio/document/Asset.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/editing/AssetPlacement.h"
#include "studio/editing/ItemAction.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// With every bit set, a fresh copy has each change pending whatever bits its class uses. The
// clones need this because they assign fields directly, which raises no bit by itself.
constexpr uint32_t kAllPending = 0xFFFFFFFFu;

// The target is shared: both references name the same object afterwards, and that object is not
// duplicated.
void copyReference(Reference& to, const Reference& from) {
    to.set(from.target());
}

// The copy goes field by field, so a setting added to ObjectConfigAR must be added here too, or
// duplicates keep the value they were created with.
void copyObjectConfig(ObjectConfigAR& to, const ObjectConfigAR& from) {
    to.visibility = from.visibility;
    to.renderingRange = from.renderingRange;
    to.actionRange = from.actionRange;
    copyReference(to.customRange, from.customRange);
}

// A media item made again from the source's asset in the target layer (the source's when none), as placing the
// asset makes it, then named and placed as the source. Null when the asset is gone or removed, or the layer does
// not take it. The selection is left alone: the duplication walks it.
template <typename T> T* remakeFromAsset(const Item* source, Layer* target, const std::string& name) {
    const auto* media = dynamic_cast<const T*>(source);
    Layer* layer = target ? target : (source ? source->layer() : nullptr);
    // A null source or one of another class leaves `media` null, which leaves `asset` null, so the
    // single test below covers those cases as well as a missing asset.
    Asset* asset = media ? liveAssetOf(media->asset) : nullptr;
    if (!layer || !asset || !asset->isPresent()) {
        return nullptr;
    }
    // The class of the new item is decided by CreateForAsset, not by T, hence the checked cast
    // before any field of T is touched.
    auto* copy = dynamic_cast<T*>(ItemAction::CreateForAsset(asset, layer));
    if (!copy) {
        return nullptr;
    }
    copy->pendingFlags = kAllPending;
    // The first non-empty name wins. With no requested name and a source called "Intro" the copy
    // is "Intro"; if the source has no name either, it takes the asset's.
    copy->name = !name.empty() ? name : !media->name.empty() ? media->name : asset->name;
    copy->setTransform(media->getTransformF());
    copy->audioConfig = media->audioConfig;
    copyObjectConfig(copy->objectConfig, media->objectConfig);
    return copy;
}

} // namespace

// Returns null for a null source or an appendix of another class. The cast of create() is
// unchecked, so this factory's create() must keep making an AppendixARModel. The copy is not
// attached to an owner here; that is left to the caller.
Appendix* AppendixARModelTypeFactory::cloneAppendix(const Appendix* source) const {
    const auto* model = dynamic_cast<const AppendixARModel*>(source);
    if (!model) {
        return nullptr;
    }
    auto* copy = static_cast<AppendixARModel*>(create());
    copy->pendingFlags = kAllPending;
    copy->classId = model->classId;
    copyObjectConfig(copy->objectConfig, model->objectConfig);
    copy->fsm = model->fsm;
    return copy;
}

Item* VideoARItemTypeFactory::cloneItem(const Item* source, Layer* target, const std::string& name) const {
    VideoARItem* copy = remakeFromAsset<VideoARItem>(source, target, name);
    if (!copy) {
        return nullptr;
    }
    // This cast needs no check: remakeFromAsset gives a copy only when the source is a
    // VideoARItem.
    const auto& video = static_cast<const VideoARItem&>(*source);
    copy->autoRotate = video.autoRotate;
    // The size, fit and picture fields overwrite whatever creation from the asset set, so a video
    // resized by hand keeps its size when duplicated.
    copy->width = video.width;
    copy->height = video.height;
    copy->fit = video.fit;
    copy->isVideoContainsAlphaMask = video.isVideoContainsAlphaMask;
    copy->useBackface = video.useBackface;
    copy->isInteractable = video.isInteractable;
    copy->anchor = video.anchor;
    copy->pictureWidth = video.pictureWidth;
    copy->pictureHeight = video.pictureHeight;
    copy->lockAspectRatio = video.lockAspectRatio;
    return copy;
}

// An audio item has nothing to carry over beyond what remakeFromAsset already copies.
Item* AudioARItemTypeFactory::cloneItem(const Item* source, Layer* target, const std::string& name) const {
    return remakeFromAsset<AudioARItem>(source, target, name);
}

Item* InfoPanelARItemTypeFactory::cloneItem(const Item* source, Layer* target, const std::string& name) const {
    const auto* panel = dynamic_cast<const InfoPanelARItem*>(source);
    Layer* layer = target ? target : (panel ? panel->layer() : nullptr);
    if (!layer) {
        return nullptr;
    }
    // An info panel is not made from an asset, so it is created by class and its fields are
    // carried over here. The unchecked cast relies on the type id and the ItemType passed together
    // naming InfoPanelARItem.
    auto* copy = static_cast<InfoPanelARItem*>(
        ItemAction::CreateItem(layer, typeid(InfoPanelARItem), ItemType::InfoPanel, name, true));
    if (!copy) {
        return nullptr;
    }
    copy->pendingFlags = kAllPending;
    copy->setTransform(panel->getTransformF());
    copy->autoRotate = panel->autoRotate;
    copy->infoPanelType = panel->infoPanelType;
    copy->text1 = panel->text1;
    copyReference(copy->image1, panel->image1);
    copy->useFrame = panel->useFrame;
    copy->useRoundedBorder = panel->useRoundedBorder;
    copy->isInteractable = panel->isInteractable;
    copyObjectConfig(copy->objectConfig, panel->objectConfig);
    copy->fsm = panel->fsm;
    return copy;
}

} // namespace Tulm::Studio::IntegrationUI
