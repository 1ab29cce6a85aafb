// Application::setup: turning an engine configuration into live engine objects.
#include "Tulm/Runtime/Application.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/IBL.h"
#include "Tulm/Draw/Light.h"
#include "Tulm/Draw/ShadowPlane.h"
#include "Tulm/Draw/Skybox.h"
#include "Tulm/Input/GestureLock.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Runtime/ApplicationConfig.h"
#include "Tulm/Runtime/ApplicationConfigProvider.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/ColorGrading.h>
#include <filament/Engine.h>
#include <filament/LightManager.h>
#include <filament/View.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace Tulm {

using namespace filament::math;

namespace {

// Half width and half height at the near plane for a field of view spanning the chosen extent.
void halfExtents(const std::string& direction, double h, double aspect, double& r, double& t) {
    // `h` is the half extent along the axis that `direction` names, and the other one follows from
    // aspect = width / height. ADAPTIVE gives the field of view to the longer side: at aspect 0.5
    // the height gets `h` and the width h / 2, at aspect 2 the width gets `h` and the height h /
    // 2.
    if (direction == "VERTICAL" || (direction == "ADAPTIVE" && aspect <= 1.0)) {
        t = h;
        r = h * aspect;
    } else if (direction == "DIAGONAL") {
        // Here `h` is half the diagonal, so r² + t² must equal h². With aspect 4/3, d is 5/3,
        // giving r = 0.8h and t = 0.6h.
        const double d = std::sqrt(1.0 + aspect * aspect);
        r = h * aspect / d;
        t = h / d;
    } else {
        r = h;
        t = h / aspect;
    }
}

// Computes a symmetric perspective projection from the configured field of view and the screen's
// current viewport, so the viewport has to be set before this is called. Parameters that give no
// usable matrix leave the camera's projection as it was.
void project(Screen* screen, const ApplicationConfig::Screen& s, uint32_t W, uint32_t H) {
    std::string direction = s.fovDirection;
    // The comparison is case-sensitive, so "vertical" also ends up as HORIZONTAL, although the
    // configuration's default is VERTICAL.
    if (direction != "HORIZONTAL" && direction != "VERTICAL" && direction != "DIAGONAL" && direction != "ADAPTIVE") {
        Logger::info("Application::setup() -> camera fov direction \"{}\" is not supported.", direction);
        direction = "HORIZONTAL";
    }
    float left, bottom, width, height;
    screen->getViewport(left, bottom, width, height);
    // A viewport that is still empty has no aspect: take the output's until the real one arrives.
    double aspect = 1.0;
    if (width > 0.0f && height > 0.0f) {
        aspect = double(width) / double(height);
    } else if (W > 0 && H > 0) {
        aspect = double(W) / double(H);
    }
    const double n = s.zNear, f = s.zFar;
    // Dividing by 360 rather than 180 halves the angle while converting it to radians. A field of
    // view of 60 with near 1 gives tan(30°), about 0.577.
    const double h = n * std::tan(s.fov * M_PI / 360.0);
    double r = 0.0, t = 0.0;
    halfExtents(direction, h, aspect, r, t);
    // Guards the divisions below: a zero near plane or field of view makes `r` and `t` zero, and
    // equal near and far planes would make f - n zero. Testing for finite values also stops NaN,
    // which would pass the `!=` tests.
    if (!(std::isfinite(r) && std::isfinite(t) && r != 0.0 && t != 0.0 && std::isfinite(n) && std::isfinite(f) &&
          f != n)) {
        Logger::warn("Application::setup() -> projection not set, fov : {}, near : {}, far : {}", s.fov, n, f);
        return;
    }
    // The first index is the column. With near 1 and far 100, M[2][2] is about -1.0202 and M[3][2]
    // about -2.0202, so after division by w = -z the near plane lands on -1 and the far plane on
    // 1.
    mat4 M(0.0);
    M[0][0] = n / r;
    M[1][1] = n / t;
    M[2][2] = -(f + n) / (f - n);
    M[2][3] = -1.0;
    M[3][2] = -2.0 * f * n / (f - n);
    screen->getCamera()->setCustomProjection(M, n, f);
}

// The scene receives the entity, not the local `LightInstance`, and receives it last, once all the
// light's properties are set.
void light(Context* context, Screen* screen, const ApplicationConfig::Screen& s) {
    utils::Entity entity;
    createLight(entity, context, s.isSun, s.isShadowCaster, s.castLight);
    LightInstance light(context, entity);
    light.setDirection({s.lightDirection[0], s.lightDirection[1], s.lightDirection[2]});
    light.setColor({s.lightColor[0], s.lightColor[1], s.lightColor[2]});
    light.setIntensity(s.lightIntensity);
    light.setShadowCaster(s.isShadowCaster);
    light.setShadowMapSize(s.shadowQuality);
    light.setSunAngularRadius(s.sunAngularRadius);
    light.setSunHaloSize(s.sunHaloSize);
    light.setSunHaloFalloff(s.sunHaloFalloff);
    screen->getScene()->setDirectionalLight(entity);
}

// Zero means the name has no code, and callers use it to skip the entry. The accepted names differ
// from those of the recognizers: "DRAG" has no code here, while "MULTIPLE_TAP" has one.
uint16_t gestureCode(const std::string& name) {
    if (name == "TAP") return 2;
    if (name == "MULTIPLE_TAP") return 3;
    if (name == "LONG_PRESS") return 4;
    return 0;
}

} // namespace

// Creates a new `Screen` for each configured one and reuses none, so a second call builds another
// set. Provider results are ignored: an unknown name is skipped and the rest is still built. With
// a null provider, the parts chosen by name are left out, while viewport, projection, lighting and
// view options still apply.
void Application::setup(const ApplicationConfig& config, uint32_t W, uint32_t H) {
    if (!context) {
        Logger::warn("Application::setup() -> no context : {}", "nothing built");
        return;
    }
    setResolution(int(W), int(H), false);
    ApplicationConfigProvider* provider = config.getProvider();
    // Loaders are registered before any screen is built, so they are in place when image-based
    // lighting and sky boxes are created from their data paths below.
    for (const std::string& name : config.loaders) {
        if (provider) {
            provider->addResourceLoader(name, context);
        }
    }
    if (config.clearEnabled) {
        const auto& c = config.clearColor;
        setClearOptions({c[0], c[1], c[2], c[3]}, config.clear, config.discard);
    }

    for (const ApplicationConfig::Screen& s : config.screens) {
        Screen* screen = nullptr;
        {
            Screen* made = new Screen(context);
            // The screen is fetched back from the context's list by its own index, and the mutex
            // guards that list during the lookup. The lock is taken after construction and
            // released at the end of this block, so the rest of the setup runs without it.
            std::lock_guard<std::mutex> lock(context->screenListMutex);
            screen = context->screens.at(size_t(made->contextIndex));
        }

        const auto& v = s.viewport;
        // A zero width or height means no viewport was configured, and the screen keeps the one it
        // has.
        if (v[2] != 0.0f && v[3] != 0.0f) {
            float left = v[0], bottom = v[1], width = v[2], height = v[3];
            // If none of the four values exceeds 1 they are fractions of the output: {0.5, 0, 0.5,
            // 1} on 1920 x 1080 becomes 960, 0, 960, 1080. A single value above 1 makes all four
            // count as pixels.
            if (left <= 1.0f && bottom <= 1.0f && width <= 1.0f && height <= 1.0f) {
                left *= float(W);
                width *= float(W);
                bottom *= float(H);
                height *= float(H);
            }
            screen->setViewport(left, bottom, width, height);
        }

        if (!s.manipulatorType.empty() && provider) {
            provider->setCameraManipulator(s.manipulatorType, screen);
            // The screen is asked for its manipulator instead of relying on the provider's answer,
            // so the parameters go to whichever manipulator is installed now, and to none if there
            // is none.
            if (CameraManipulator* m = screen->getCameraManipulator()) {
                for (const ApplicationConfig::ManipulatorParameter& p : s.manipulatorParameters) {
                    // `kind` tells which union member is valid: `b` for BOOL, otherwise the first
                    // one, two or three elements of `f`. It is a plain integer, so other values
                    // can occur, and those parameters are skipped.
                    switch (p.kind) {
                    case ApplicationConfig::ManipulatorParameter::BOOL: m->setParameter(p.name, p.value.b); break;
                    case ApplicationConfig::ManipulatorParameter::FLOAT:
                        m->setParameter(p.name, double(p.value.f[0]));
                        break;
                    case ApplicationConfig::ManipulatorParameter::FLOAT2:
                        m->setParameter(p.name, double2(p.value.f[0], p.value.f[1]));
                        break;
                    case ApplicationConfig::ManipulatorParameter::FLOAT3:
                        m->setParameter(p.name, double3(p.value.f[0], p.value.f[1], p.value.f[2]));
                        break;
                    default: break;
                    }
                }
            }
        }

        // Must follow `setViewport`, since `project` reads the aspect ratio back from the screen.
        project(screen, s, W, H);

        if (s.iblEnabled && !s.iblData.empty()) {
            // A path that does not load as a texture gives none: the scene keeps the context's default light.
            screen->getScene()->setIBL(IBL::create(context, s.iblData));
        }
        if (s.skyboxEnabled) {
            Skybox* skybox = nullptr;
            // Sky box data takes precedence; the colour is used only when no data is named.
            if (!s.skyboxData.empty()) {
                skybox = Skybox::create(context, s.skyboxData);
            } else {
                const auto& c = s.skyboxColor;
                skybox = Skybox::create(context, c[0], c[1], c[2], c[3]);
            }
            screen->getScene()->setSkybox(skybox);
        }
        if (s.lightEnabled) {
            light(context, screen, s);
        }
        if (s.shadowPlaneEnabled) {
            ShadowPlane* plane = ShadowPlane::create(context);
            // The change bit is raised only when a value really differs from the plane's own, and
            // both fields are written before the single `update()` call that follows.
            if (plane->offset != s.shadowPlaneOffset) {
                plane->offset = s.shadowPlaneOffset;
                plane->changes |= ShadowPlane::PLACEMENT_CHANGED;
            }
            if (plane->orientation != s.shadowPlaneOrientation) {
                plane->orientation = s.shadowPlaneOrientation;
                plane->changes |= ShadowPlane::PLACEMENT_CHANGED;
            }
            plane->update();
            screen->getScene()->setShadowPlane(plane);
        }
        for (const std::string& name : s.recognizers) {
            if (provider) {
                provider->addGestureRecognizer(name, screen->getGestureHandler());
            }
        }
        // When view options are disabled, none of these settings is touched and the screen keeps
        // its own.
        if (s.viewEnabled) {
            screen->setPostProcessing(true);
            screen->setSampleCount(uint8_t(s.sampleCount));
            screen->setShadowing(s.isEnableShadow);
            // Without tone mapping: the context's linear grading (a LINEAR tone mapper, all else default).
            screen->getView()->setColorGrading(s.isEnableToneMapping ? nullptr : context->defaultColorGrading);
        }
        if (s.postProcessorEnabled && provider) {
            provider->setPostProcessor(s.postProcessorType, screen);
        }
        for (const std::string& name : s.lockGestures) {
            // Names without a code give 0 and are passed over, so an unknown gesture does not stop
            // the remaining ones.
            if (const uint16_t code = gestureCode(name)) {
                screen->getGestureLock()->mark(code, GestureLock::LOCKS);
            }
        }
        for (const std::string& name : s.unlockGestures) {
            if (const uint16_t code = gestureCode(name)) {
                screen->getGestureLock()->mark(code, GestureLock::UNLOCKS);
            }
        }
        // The bit is set or cleared explicitly, so the result does not depend on the flags the
        // screen was constructed with.
        if (s.isInteractable) {
            screen->Base::flags |= Base::INPUT_ENABLED;
        } else {
            screen->Base::flags &= ~Base::INPUT_ENABLED;
        }
    }
}

} // namespace Tulm
