#pragma once

#include "Tulm/Core/SharedData.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstdint>

namespace filament {
class Texture;
}

namespace Tulm {
class Context;
class Font;
} // namespace Tulm

namespace Tulm::Carto {

class InfoPanel;

// What every info panel of a context shares: the font of all panel texts, the texture of image slots that have
// none, and the registry of frame images, each with the panels that draw with it. One per context, kept in the
// context's shared-data registry under "Carto::InfoPanelSharedData". Main thread only.
class InfoPanelSharedData : public SharedData {
public:
    static constexpr const char* KEY = "Carto::InfoPanelSharedData";

    // One frame image: its encoded PNG (not owned), the material's textureType for panels of this frame, the
    // texture decoded on first use (owned) and the panels drawing with it.
    struct FrameImage {
        int32_t id = 0;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        int32_t textureType = 0;
        filament::Texture* texture = nullptr;
        tsl::robin_set<InfoPanel*> users;
    };

    // The context's shared data, made and registered on first use.
    static InfoPanelSharedData* get(Context* context);

    explicit InfoPanelSharedData(Context* context);
    // Destroys the frame textures still decoded (the engine is still there: the context deletes its shared data
    // before the engine).
    ~InfoPanelSharedData() override;

    FrameImage* findFrame(int id);
    // Takes the users of `frame` off it: each is unregistered (its drawable taken down, to register and rebuild on
    // its next frame); then the frame's texture is destroyed. The user set is kept.
    void releaseUsers(FrameImage& frame);

    Context* context;
    Font* font = nullptr;
    filament::Texture* defaultTexture = nullptr;
    tsl::robin_map<int, FrameImage> frameImages;
};

} // namespace Tulm::Carto
