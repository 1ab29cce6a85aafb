/*
 * Keeps one record per context for its info panels: get finds it in the context's registry or
 * makes it there, and the record owns the decoded frame textures. These are destroyed through the
 * context's engine, one at a time in releaseUsers and the rest when the record itself goes.
 */
#include "Tulm/Carto/InfoPanelSharedData.h"

#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Core/Context.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

namespace Tulm::Carto {

InfoPanelSharedData* InfoPanelSharedData::get(Context* context) {
    auto& registry = context->getSharedData();
    auto it = registry.find(KEY);
    if (it != registry.end()) {
        return static_cast<InfoPanelSharedData*>(it->second);
    }
    auto* data = new InfoPanelSharedData(context);
    registry.insert({KEY, data});
    return data;
}

InfoPanelSharedData::InfoPanelSharedData(Context* context) : context(context), frameImages(16) {
    frameImages.max_load_factor(0.5f);
}

InfoPanelSharedData::~InfoPanelSharedData() {
    for (auto& [id, frame] : frameImages) {
        if (frame.texture) {
            context->getEngine()->destroy(frame.texture);
        }
    }
}

InfoPanelSharedData::FrameImage* InfoPanelSharedData::findFrame(int id) {
    auto it = frameImages.find(id);
    // The pointer leads into the robin_map, whose entries move on a rehash, so it must not be held
    // across an insertion.
    return it == frameImages.end() ? nullptr : &it.value();
}

void InfoPanelSharedData::releaseUsers(FrameImage& frame) {
    for (InfoPanel* panel : frame.users) {
        panel->unregister();
        // Registering again (which clears the frame bit) alone would leave it without a mesh: its mesh is made
        // again as well.
        panel->panelFlags |= InfoPanel::FRAME_CHANGED | InfoPanel::SIZE_CHANGED;
    }
    if (frame.texture) {
        context->getEngine()->destroy(frame.texture);
        // Cleared so that the destructor does not destroy the texture a second time.
        frame.texture = nullptr;
    }
}

} // namespace Tulm::Carto
