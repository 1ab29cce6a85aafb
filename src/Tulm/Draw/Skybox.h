#pragma once

#include "Tulm/Scene/SceneElement.h"

#include <math/vec4.h>

namespace filament {
class Skybox;
}

namespace Tulm {

// The background a scene shows where nothing is drawn: here a plain colour. A scene shows it through
// `Scene::setSkybox`.
class Skybox : public SceneElement {
public:
    explicit Skybox(Context* context);
    ~Skybox() override;

    // sRGB components; the renderer's sky box is made on the first call and recoloured on later ones.
    void setColor(float r, float g, float b, float a);

    filament::Skybox* getSkybox() const override { return skybox; }
    // The linear colour last set.
    const filament::math::float4& getColor() const { return color; }

private:
    filament::Skybox* skybox = nullptr;
    filament::math::float4 color{0.0f};
};

} // namespace Tulm
