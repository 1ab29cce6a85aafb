#include "Tulm/Draw/Skybox.h"

#include "Tulm/Core/Context.h"

#include <filament/Engine.h>
#include <filament/Skybox.h>

#include <cmath>

namespace Tulm {

namespace {

float linear(float c) {
    return c <= 0.04045f ? c * 0.07739938f : std::pow(c * 0.94786733f + 0.052132703f, 2.4f);
}

} // namespace

Skybox::Skybox(Context* context) : SceneElement(context, SKYBOX) {}

Skybox::~Skybox() {
    if (skybox) {
        context->getEngine()->destroy(skybox);
    }
}

void Skybox::setColor(float r, float g, float b, float a) {
    const filament::math::float4 c{linear(r), linear(g), linear(b), a};
    if (skybox && c == color) {
        return;
    }
    color = c;
    if (!skybox) {
        skybox = filament::Skybox::Builder().color(c).build(*context->getEngine());
    } else {
        skybox->setColor(c);
    }
}

} // namespace Tulm
