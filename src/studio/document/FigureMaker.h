#pragma once

#include <cstdint>

namespace Tulm {
class Context;
class Node;
class Resource;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// What an image item asks of the engine's picture nodes and textures: a flat picture node, binding a loaded
// image's texture to it, and its opacity. The drawing subsystem installs its implementation at start-up; without
// one, image items show nothing. Main thread only.
class FigureMaker {
public:
    virtual ~FigureMaker() = default;

    // A picture node without a texture (Tulm::Figure::create), owned by the context.
    virtual Tulm::Node* createFigure(Tulm::Context& context) = 0;
    // Binds the resource's texture to the figure material's "baseColor" and gives the texture's size in pixels at
    // level 0; false when the resource holds no texture.
    virtual bool bindTexture(Tulm::Node& figure, Tulm::Resource& resource, uint32_t& width, uint32_t& height) = 0;
    // The figure material's "opacity".
    virtual void setOpacity(Tulm::Node& figure, float opacity) = 0;

    static void install(FigureMaker* maker);
    static FigureMaker* installed();
};

} // namespace Tulm::Studio::IntegrationUI
