#pragma once

#include "studio/document/FigureMaker.h"

namespace Tulm::Studio::IntegrationUI {

// The image items' road to the engine: each picture is a `Tulm::Figure`, a 2 by 2 quad in the x-z plane facing
// +y whose "::unlit" material shows the bound texture, white-tinted, at the item's opacity. Installed once at
// start-up (`FigureMaker::install`); main thread only.
class FigureNodeMaker : public FigureMaker {
public:
    Tulm::Node* createFigure(Tulm::Context& context) override;
    bool bindTexture(Tulm::Node& figure, Tulm::Resource& resource, uint32_t& width, uint32_t& height) override;
    void setOpacity(Tulm::Node& figure, float opacity) override;
};

} // namespace Tulm::Studio::IntegrationUI
