/*
 * Turns the selected capture frame's photograph into a texture and sets up an off-screen view that
 * draws with the camera that took it. prepareTexture fills the image's texture and pixel size, and
 * attachOverlay needs that size, so it comes second. Both keep their results in the Frame, which
 * lets later calls reuse them. The destructor releases these GPU resources through the context's
 * engine.
 */
#include "studio/panels/StreetView.h"

#include "studio/document/StreetViewItem.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/Offscreen.h"
#include "Tulm/Resource/TextureFunctions.h"
#include "Tulm/Scene/Camera.h"

#include <filament/Engine.h>
#include <filament/Texture.h>
#include <stb/stb_image.h>

#include <cstdlib>

namespace Tulm::Studio {

StreetView::StreetView(Context* context) : Tulm::Node(context) {}

StreetView::~StreetView() {
    filament::Engine* engine = getContext() ? getContext()->getEngine() : nullptr;
    for (auto& frame : frames) {
        // The off-screen view goes first, while the engine and the photograph's texture still
        // exist. Without an engine the texture is not destroyed here.
        frame->offscreen.reset();
        if (engine && frame->image.texture) {
            engine->destroy(frame->image.texture);
        }
    }
}

StreetView::Frame* StreetView::currentFrame() {
    for (auto& frame : frames) {
        if (frame->selected) {
            return frame.get();
        }
    }
    return nullptr;
}

const StreetView::Dataset* StreetView::dataset() const {
    return datasets.empty() ? nullptr : &datasets.front();
}

// A null item, an item without a node and a node of another type all give null.
StreetView* StreetView::of(const IntegrationUI::StreetViewItem* item) {
    return item ? dynamic_cast<StreetView*>(item->streetView) : nullptr;
}

bool StreetView::attachOverlay(Frame& frame, const utils::Entity& entity) {
    Context* context = getContext();
    if (!frame.hasCamera || !context || !context->getEngine() || frame.image.width == 0 || frame.image.height == 0) {
        return false;
    }
    // Built on the first call with that call's entity and size; later calls only refresh the
    // camera below.
    if (!frame.offscreen) {
        // Photograph and target hold the bytes as they are, as every texture the UI draws does.
        frame.offscreen.reset(Tulm::Offscreen::create(context, &entity, 1, frame.image.width, frame.image.height, false,
                                                      0.0f, 0.0f, 0.0f, 1.0f));
        if (!frame.offscreen) {
            return false;
        }
    }
    Tulm::Camera* camera = frame.offscreen->getCamera();
    camera->setCustomProjection(frame.projection, frame.near, frame.far);
    camera->setModelMatrix(frame.cameraModel);
    return true;
}

bool StreetView::Object::prepareTexture(StreetView& view) {
    Frame* frame = view.currentFrame();
    if (!frame) {
        return false;
    }
    if (frame->image.texture) {
        return true;
    }
    Context* context = view.getContext();
    if (!context || !context->getEngine() || frame->image.path.empty()) {
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The last argument makes stb deliver four channels whatever the file holds, which the size
    // below relies on: 2000 by 1000 pixels make 8,000,000 bytes.
    stbi_uc* pixels = stbi_load(frame->image.path.c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        Tulm::Logger::warn("StreetView::Object::prepareTexture() -> image cannot be read : {}", frame->image.path);
        return false;
    }
    filament::Texture* texture = createTexture2D(context, uint32_t(width), uint32_t(height), 4, 1, false);
    if (!texture) {
        stbi_image_free(pixels);
        return false;
    }
    const size_t size = size_t(width) * size_t(height) * 4;
    // The pixels now belong to the upload, whose callback frees them, so they must not be freed
    // here as on the failure path above.
    uploadTexture(context, texture, pixels, size, [](void* data, size_t) { stbi_image_free(data); }, false);
    frame->image.texture = texture;
    frame->image.width = uint32_t(width);
    frame->image.height = uint32_t(height);
    return true;
}

} // namespace Tulm::Studio
