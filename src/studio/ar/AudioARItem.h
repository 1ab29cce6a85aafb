#pragma once

#include "studio/ar/AudioConfigAR.h"
#include "studio/ar/ObjectConfigAR.h"
#include "studio/document/ItemAssetable.h"

namespace Tulm::Studio::IntegrationUI {

// An mp3 sound source placed in the scene (item type 101), where an audio asset is dropped into an object layer.
// It has no body: it shows as a mark at its position (with a line down to the floor while selected and raised)
// and is picked by a screen-space test around that position, not by a box. Main thread only.
class AudioARItem : public ItemAssetable {
public:
    AudioARItem();

    const std::type_info& typeInfo() const override { return typeid(AudioARItem); }
    const char* typeName() const override { return "AudioARItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "AudioARItem"; }

    void initialize() override;
    // Follows the asset.
    void update() override;
    void renderOverlay(Tulm::SceneVisitor* visitor, float seconds) override;
    bool isGizmoTarget() const override { return true; }
    bool isPlacedOnDrop() const override { return true; }
    // A 0.1 x 0.1 square of normalised device coordinates about the projected position.
    Tulm::Node::ScreenRect screenBounds(const mat4& viewProjection, const mat4* box) const override;
    // Within eight pick radii of the position on the screen.
    bool pick(Tulm::PickQuery& query, const mat4* box, float* distance) override;

    AudioConfigAR audioConfig;
    ObjectConfigAR objectConfig;
};

} // namespace Tulm::Studio::IntegrationUI
