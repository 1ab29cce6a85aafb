// The registry of frame images and the built-in styles.
#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Carto/InfoPanelSharedData.h"
#include "Tulm/Carto/InfoPanelStyle.h"
#include "Tulm/Core/Logger.h"

#include <string_view>

namespace Tulm::Carto {

// Keeps each context's table of frame images, keyed by the id that a panel looks up with its type
// when it rebuilds. Loading sends the packaged pictures through the ordinary registration call and
// then passes the style sheet's text to the style table. Wherever an entry's picture is replaced
// or the entry is dropped, the panels using it are released first, while the entry is still
// intact.
void InfoPanel::loadStyles(Context* context) {
    // The frame images go to the context passed, every time: a context bound at the first call could be gone by
    // a later one.
    struct Frame {
        int32_t id;
        uint32_t entry;
        int32_t textureType;
    };
    static const Frame frames[] = {
        {200, CartoPackage::FRAME_200, 1},        {201, CartoPackage::FRAME_NINE_SLICE, 2},
        {202, CartoPackage::FRAME_202, 3},        {203, CartoPackage::FRAME_203, 4},
        {204, CartoPackage::FRAME_204, 5},        {205, CartoPackage::FRAME_NINE_SLICE, 6},
        {206, CartoPackage::FRAME_NINE_SLICE, 6}, {207, CartoPackage::FRAME_NINE_SLICE, 6},
    };
    for (const Frame& f : frames) {
        const std::span<const uint8_t> png = CartoPackage::entry(f.entry);
        if (png.empty()) {
            Logger::fatal("InfoPanel::loadStyles() -> missing frame image : {}", f.id);
            // A missing picture costs only its own id, and the loop goes on with the others. A
            // panel of that type then finds no frame and its rebuild returns early.
            continue;
        }
        registerFrameImage(context, {f.id, png.data(), uint32_t(png.size()), f.textureType});
    }
    const std::span<const uint8_t> sheet = CartoPackage::entry(CartoPackage::INFO_PANEL_STYLES);
    if (sheet.empty()) {
        Logger::fatal("InfoPanel::loadStyles() -> missing style sheet");
        return;
    }
    InfoPanelStyle::insertSheet(std::string_view(reinterpret_cast<const char*>(sheet.data()), sheet.size()));
}

void InfoPanel::registerFrameImage(Context* context, const FrameImageDescriptor& d) {
    InfoPanelSharedData* shared = InfoPanelSharedData::get(context);
    if (InfoPanelSharedData::FrameImage* frame = shared->findFrame(d.id)) {
        // The data pointer alone decides whether an image is new. The same pointer again leaves
        // the entry, its size and its texture type as they are, and no panel is disturbed.
        if (frame->data == d.data) {
            return;
        }
        shared->releaseUsers(*frame);
        frame->data = d.data;
        frame->size = d.size;
        frame->textureType = d.textureType;
        return;
    }
    InfoPanelSharedData::FrameImage frame;
    frame.id = d.id;
    // Only the pointer is stored, so the bytes must outlive the entry.
    frame.data = d.data;
    frame.size = d.size;
    frame.textureType = d.textureType;
    shared->frameImages.insert({d.id, std::move(frame)});
}

void InfoPanel::unregisterFrameImage(Context* context, int id) {
    InfoPanelSharedData* shared = InfoPanelSharedData::get(context);
    if (InfoPanelSharedData::FrameImage* frame = shared->findFrame(id)) {
        // This must precede the erase, because `frame` points into the table.
        shared->releaseUsers(*frame);
        shared->frameImages.erase(id);
    }
}

void InfoPanel::clearFrameImages(Context* context) {
    InfoPanelSharedData* shared = InfoPanelSharedData::get(context);
    for (auto it = shared->frameImages.begin(); it != shared->frameImages.end(); ++it) {
        shared->releaseUsers(it.value());
    }
    shared->frameImages.clear();
}

} // namespace Tulm::Carto
