/*
 * Puts the image items' pictures on screen through `Tulm::Figure` nodes and their filament
 * material instances. A node comes from `createFigure` and goes back in to `bindTexture` and
 * `setOpacity`, which find the figure again by a dynamic cast.
 */
#include "studio/document/FigureNodeMaker.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/Figure.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/Resource.h"

#include <filament/Texture.h>

namespace Tulm::Studio::IntegrationUI {

using namespace filament::math;

Tulm::Node* FigureNodeMaker::createFigure(Tulm::Context& context) {
    Tulm::Figure* figure = Tulm::Figure::create(&context, nullptr, {0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 1, 0});
    // The picture is the texture times "tint" and "opacity"; a new instance need not start from the material's
    // defaults.
    if (filament::MaterialInstance* mi = figure->getMaterialInstance()) {
        Tulm::MaterialParams::set(mi, "tint", float4(1.0f));
        Tulm::MaterialParams::set(mi, "opacity", 1.0f);
    }
    return figure;
}

bool FigureNodeMaker::bindTexture(Tulm::Node& node, Tulm::Resource& resource, uint32_t& width, uint32_t& height) {
    auto* figure = dynamic_cast<Tulm::Figure*>(&node);
    const filament::Texture* texture = resource.texture();
    // A node that is no figure and a resource without a texture end in the same warning. On any
    // failure `width` and `height` stay unwritten.
    if (!figure || !texture) {
        Tulm::Logger::warn("FigureNodeMaker::bindTexture() -> no texture to show : resource type {}",
                           resource.type());
        return false;
    }
    if (!figure->setTexture(texture)) {
        return false;
    }
    width = uint32_t(texture->getWidth(0));
    height = uint32_t(texture->getHeight(0));
    return true;
}

void FigureNodeMaker::setOpacity(Tulm::Node& node, float opacity) {
    auto* figure = dynamic_cast<Tulm::Figure*>(&node);
    // A node of another class, or a figure without a material instance, is passed over silently.
    if (filament::MaterialInstance* mi = figure ? figure->getMaterialInstance() : nullptr) {
        Tulm::MaterialParams::set(mi, "opacity", opacity);
    }
}

} // namespace Tulm::Studio::IntegrationUI
