#pragma once

#include "studio/ar/AudioConfigAR.h"
#include "studio/ar/ObjectConfigAR.h"
#include "studio/document/ItemAssetable.h"

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// An mp4 video on a rectangle standing in the scene (item type 100), placed where a video asset is dropped into an
// object layer. With the aspect lock on, its height follows the width by the picture's proportions, which are read
// from the file whenever the asset reference changes; a picture with an alpha mask in its lower half counts half
// its height. Main thread only.
class VideoARItem : public ItemAssetable {
public:
    // Pending-update bits: recompute the height; the alpha-mask flag changed.
    static constexpr uint32_t HeightChanged = 0x10;
    static constexpr uint32_t AlphaMaskChanged = 0x100;
    // The anchor point of the rectangle's box the item stands on: the bottom centre.
    static constexpr uint8_t kBottomCentre = 22;
    enum AutoRotate : int32_t { None = 0, YAxis = 1, ZAxis = 2, Camera = 3 };
    enum Fit : int32_t { Fill = 0, Contain = 1, Cover = 2 };

    VideoARItem();

    const std::type_info& typeInfo() const override { return typeid(VideoARItem); }
    const char* typeName() const override { return "VideoARItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "VideoARItem"; }

    void initialize() override;
    void update() override;
    void renderOverlay(Tulm::SceneVisitor* visitor, float seconds) override;
    bool isGizmoTarget() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isPlacedOnDrop() const override { return true; }
    // The rectangle's box, (width/2, height/2, 0.15) about (0, height/2, 0): its bottom centre is the origin.
    Box contentBounds() const override;

    // The first track's picture size of an mp4 (ISO base media) file: the track header's size, else the first
    // sample entry's. False for a file that cannot be read, a damaged box structure or a track without a size.
    static bool probeVideoSize(const std::string& path, uint32_t& width, uint32_t& height);

    int32_t autoRotate = None;
    float width = 2.0f;
    float height = 2.0f;
    int32_t fit = Fill;
    bool isVideoContainsAlphaMask = false;
    bool useBackface = true;
    bool isInteractable = false;
    AudioConfigAR audioConfig;
    ObjectConfigAR objectConfig;
    uint8_t anchor = kBottomCentre;
    uint32_t pictureWidth = 0; // 0 until read
    uint32_t pictureHeight = 0;
    bool lockAspectRatio = true;
};

} // namespace Tulm::Studio::IntegrationUI
