/*
 * Brings up Filament with a default view, fallback textures and two built-in materials, keeps the
 * set of live engine objects, and takes everything down again in dependency order. Objects enter
 * and leave the set through the constructor and destructor of their root class, and each deletion
 * is first announced to the installed managers. The set has a non-recursive mutex that those
 * destructors also take, so no object may be deleted while it is held. Managers sit in numbered
 * slots; the first one installed in a slot stays until teardown releases it.
 */
#include "Tulm/Core/Context.h"

#include "Tulm/Core/Base.h"
#include "Tulm/Core/GraphicsEnvironment.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/SharedData.h"

#include "EmbeddedResources.h"

#include <filament/Camera.h>
#include <filament/ColorGrading.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/IndirectLight.h>
#include <filament/LightManager.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <cstring>

namespace Tulm {

namespace {

// Null for an id without a name here; the registry dump then prints "unknown-" and the number. A
// new type id needs a case to be dumped by name.
const char* typeName(uint8_t type) {
    switch (type) {
    case BASE: return "Tulm::Base";
    case SCREEN: return "Tulm::Screen";
    case NODE: return "Tulm::Node";
    case MODEL: return "Tulm::Model";
    case PROTOTYPE: return "Tulm::Prototype";
    case TEXT: return "Tulm::Text";
    case GIZMO: return "Tulm::Gizmo";
    case DRAW_LIST: return "Tulm::DrawList";
    case LIGHT: return "Tulm::Light";
    case IBL_TYPE: return "Tulm::IBL";
    case SKYBOX: return "Tulm::SkyBox";
    case SHADOW_PLANE: return "Tulm::ShadowPlane";
    default: return nullptr;
    }
}

// Matches the `::operator new` in copyForUpload; a buffer allocated any other way must not be
// given this callback.
void freeBuffer(void* buffer, size_t, void*) {
    ::operator delete(buffer);
}

// Heap copy of `bytes` that Filament frees once the upload is done.
void* copyForUpload(const void* bytes, size_t size) {
    // The upload may run after the caller has returned, and makeTexel passes an array on its own
    // stack, so the descriptor needs memory that outlives the call.
    void* copy = ::operator new(size);
    std::memcpy(copy, bytes, size);
    return copy;
}

// Makes a one-pixel texture of a single colour. A cube map needs an image for each of its six
// faces, so the colour is repeated and uploaded as one buffer with a byte offset per face.
filament::Texture* makeTexel(filament::Engine& engine, const uint8_t rgba[4], bool cubemap) {
    using filament::Texture;
    Texture* texture = Texture::Builder()
                           .width(1)
                           .height(1)
                           .levels(1)
                           .sampler(cubemap ? Texture::Sampler::SAMPLER_CUBEMAP : Texture::Sampler::SAMPLER_2D)
                           .format(Texture::InternalFormat::RGBA8)
                           .build(engine);
    if (!cubemap) {
        texture->setImage(engine, 0,
                          Texture::PixelBufferDescriptor(copyForUpload(rgba, 4), 4, Texture::Format::RGBA,
                                                         Texture::Type::UBYTE, freeBuffer));
        return texture;
    }
    uint8_t faces[24];
    for (int f = 0; f < 6; ++f) {
        std::memcpy(faces + 4 * f, rgba, 4);
    }
    Texture::FaceOffsets offsets;
    for (size_t f = 0; f < 6; ++f) {
        // Each face is one RGBA pixel of 4 bytes, so face 2 starts at byte 8 and the last, face 5,
        // at byte 20.
        offsets[f] = 4 * f;
    }
    texture->setImage(engine, 0,
                      Texture::PixelBufferDescriptor(copyForUpload(faces, sizeof(faces)), sizeof(faces),
                                                     Texture::Format::RGBA, Texture::Type::UBYTE, freeBuffer),
                      offsets);
    return texture;
}

// A missing package is logged and gives null rather than stopping start-up; callers test the
// result before setting parameters, and the material then stays unregistered.
filament::Material* buildMaterial(filament::Engine& engine, const char* package) {
    auto bytes = EmbeddedResources::find(package);
    if (bytes.empty()) {
        Logger::warn("Context::Context() -> missing material package : {}", package);
        return nullptr;
    }
    return filament::Material::Builder().package(bytes.data(), bytes.size()).build(engine);
}

} // namespace

Context::Context(void* nativeWindow, uint8_t backend) : nativeWindow(nativeWindow), backend(backend), liveObjects(16) {
    // Keeps at least half of the buckets free, trading memory for shorter probes on the lookups
    // made by every registration, removal and live test.
    liveObjects.max_load_factor(0.5f);
    prepareGraphicsEnvironment();
    engine = filament::Engine::create(static_cast<filament::Engine::Backend>(backend));

    entityManager = &utils::EntityManager::get();
    nameManager = std::make_unique<utils::NameComponentManager>(*entityManager);
    transformManager = &engine->getTransformManager();
    renderableManager = &engine->getRenderableManager();
    lightManager = &engine->getLightManager();

    // Filament 1.9 keeps single-precision transforms only: double precision stays on the node side.
    defaultView = engine->createView();
    // No member keeps this scene or the camera entity below: the destructor gets both back through
    // the view, so replacing either on the default view changes what is destroyed there.
    defaultView->setScene(engine->createScene());
    utils::Entity cameraEntity = entityManager->create();
    defaultView->setCamera(engine->createCamera(cameraEntity));
    defaultView->setViewport(filament::Viewport(0, 0, 1, 1));
    defaultView->setPostProcessingEnabled(false);

    // Must come before the materials, as "::unlit" takes the white texture as its base colour.
    createDefaultResources();
    registerBuiltInMaterials();
}

// When the slot is taken, the newcomer is still owned by the parameter and is deleted on return,
// and the caller gets the earlier manager. The typed pointer is stored beside the base pointer
// because a `void*` may only be cast back to the type it came from, and the two addresses can
// differ.
void* Context::adopt(Slot slot, std::unique_ptr<ContextService> service, void* typedService) {
    if (!services[slot] && service) {
        services[slot] = std::move(service);
        typed[slot] = typedService;
    }
    return typed[slot];
}

void Context::release(Slot slot) {
    // The accessor still answers while the manager is being deleted, as the objects it deletes may ask for it.
    std::unique_ptr<ContextService> service = std::move(services[slot]);
    // The slot itself is already empty at this point, so releaseTarget skips this manager while
    // objects it owns are being destroyed. For a slot that was never filled this does nothing.
    service.reset();
    typed[slot] = nullptr;
}

// Runs from the destructor of each engine object, including during teardown, when some slots have
// already been emptied; hence the test.
void Context::releaseTarget(Base* object) {
    for (const std::unique_ptr<ContextService>& service : services) {
        if (service) {
            service->releaseTarget(object);
        }
    }
}

void Context::createDefaultResources() {
    static const uint8_t white[4] = {255, 255, 255, 255};
    static const uint8_t black[4] = {0, 0, 0, 0};
    // With the usual unpacking, 128 / 255 * 2 - 1 is about 0 and 255 gives 1, so this is the
    // unperturbed normal (0, 0, 1).
    static const uint8_t normal[4] = {128, 128, 255, 255};
    whiteTexture = makeTexel(*engine, white, false);
    blackTexture = makeTexel(*engine, black, false);
    normalTexture = makeTexel(*engine, normal, false);
    whiteCubemap = makeTexel(*engine, white, true);

    // Two triangles over four vertices, sharing the edge between 1 and 2. The first runs along it
    // from 1 to 2 and the second from 2 to 1, which gives both the same winding.
    static const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    quadIndexBuffer = filament::IndexBuffer::Builder()
                          .indexCount(6)
                          .bufferType(filament::IndexBuffer::IndexType::UINT)
                          .build(*engine);
    quadIndexBuffer->setBuffer(*engine,
                               filament::IndexBuffer::BufferDescriptor(copyForUpload(quad, sizeof(quad)),
                                                                       sizeof(quad), freeBuffer));

    defaultColorGrading =
        filament::ColorGrading::Builder().toneMapping(filament::ColorGrading::ToneMapping::LINEAR).build(*engine);

    // Three bands of spherical harmonics take 1 + 3 + 5 = 9 coefficients, one RGB triple each; the
    // count of 3 passed to irradiance below is the number of bands, not of entries.
    static const filament::math::float3 sh[9] = {
        {1.75f, 1.5f, 1.0f},    {0.9f, 0.8f, 0.55f}, {1.35f, 1.15f, 0.75f},
        {-1.0f, -0.8f, -0.5f},  {-0.15f, -0.1f, -0.1f}, {0.2f, 0.15f, 0.1f},
        {0.0f, 0.0f, 0.0f},     {-0.2f, -0.15f, -0.1f}, {0.0f, 0.0f, 0.0f},
    };
    defaultIndirectLight = filament::IndirectLight::Builder()
                               .reflections(whiteCubemap)
                               .irradiance(3, sh)
                               .intensity(30000.0f)
                               .build(*engine);
}

// Looks each name up before building, because registerMaterial ignores a name already present and
// the freshly built material would be left without an entry.
void Context::registerBuiltInMaterials() {
    if (!findMaterial("::lit")) {
        if (filament::Material* lit = buildMaterial(*engine, "materials/lit.filamat")) {
            // Set on the default instance before the material is registered, so whoever finds it
            // by name starts from a fully opaque one.
            lit->getDefaultInstance()->setParameter("opacity", 1.0f);
            registerMaterial("::lit", lit);
        }
    }
    if (findMaterial("::unlit")) {
        return;
    }
    if (filament::Material* unlit = buildMaterial(*engine, "materials/unlit.filamat")) {
        filament::MaterialInstance* instance = unlit->getDefaultInstance();
        instance->setParameter("baseColor", whiteTexture, filament::TextureSampler());
        instance->setParameter("tint", filament::math::float4(1.0f, 1.0f, 1.0f, 1.0f));
        instance->setParameter("opacity", 1.0f);
        registerMaterial("::unlit", unlit);
    }
}

Context::~Context() {
    // The window manager goes first: windows own their input manager, swap chain and renderer, and window nodes
    // own their screens, which they destroy through the safe path; only then is the rest deleted.
    release(WINDOW_MANAGER_SLOT);
    // Clears the pointers to the window objects just deleted, so destructors that run from here on
    // read null instead of a stale address.
    setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);

    // In batches: taking the set's first entry again after every deletion scans the emptied buckets each time,
    // which is quadratic in the number of objects.
    std::vector<Base*> batch;
    // Goes round again until the set is empty, which also catches objects registered while a batch
    // was being deleted. The lock covers only the copy, since each destructor takes the same mutex
    // to unregister.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(registryMutex);
            if (liveObjects.empty()) {
                break;
            }
            batch.assign(liveObjects.begin(), liveObjects.end());
        }
        for (Base* object : batch) {
            // Its destructor leaves the set, as do the objects it deletes in turn: skip those already gone.
            if (isLive(object)) {
                delete object;
            }
        }
    }
    globalDrawList = nullptr;
    createDrawList = nullptr;

    // Shared data outlives the objects that use it and goes before the fonts and the engine it may refer to.
    for (auto& [name, data] : sharedData) {
        delete data;
    }
    sharedData.clear();

    // Registered fonts hold textures and material instances of the engine: they go before it.
    for (Slot slot : {NODE_MANAGER_SLOT, RESOURCE_MANAGER_SLOT, EVENT_MANAGER_SLOT, TWEEN_MANAGER_SLOT, FONT_REGISTRY_SLOT}) {
        release(slot);
    }

    // Read before the view is destroyed, as the view is the only way to the camera and the scene.
    utils::Entity cameraEntity = defaultView->getCamera().getEntity();
    engine->destroy(defaultView->getScene());
    engine->destroy(defaultView);
    engine->destroyCameraComponent(cameraEntity);
    // The engine gave up only the camera component; the entity belongs to the process-wide entity
    // manager, which outlives the engine, and has to be returned separately.
    entityManager->destroy(cameraEntity);
    nameManager.reset();
    // Filament's shutdown does not reclaim every kind of object (indirect lights leak): the defaults go
    // explicitly, the light before the cube map it reflects. Materials and their instances go with the engine.
    engine->destroy(defaultIndirectLight);
    engine->destroy(defaultColorGrading);
    engine->destroy(quadIndexBuffer);
    for (filament::Texture* texture : {whiteTexture, blackTexture, normalTexture, whiteCubemap}) {
        engine->destroy(texture);
    }
    defaultIndirectLight = nullptr;
    defaultColorGrading = nullptr;
    quadIndexBuffer = nullptr;
    whiteTexture = blackTexture = normalTexture = whiteCubemap = nullptr;
    // Last, because all the destroy calls above go through the engine. Filament also sets the
    // pointer to null.
    filament::Engine::destroy(&engine);
}

// Called while the root part of the object is being constructed, before any derived constructor
// has run, so the pointer serves only as a key here.
void Context::registerObject(Base* object) {
    std::lock_guard<std::mutex> lock(registryMutex);
    liveObjects.insert(object);
}

void Context::unregisterObject(Base* object) {
    std::lock_guard<std::mutex> lock(registryMutex);
    liveObjects.erase(object);
}

// Compares addresses and never reads through the pointer, so it may be called with one whose
// object is gone. The cast only matches the key type of the set.
bool Context::isLive(const Base* object) const {
    std::lock_guard<std::mutex> lock(registryMutex);
    return liveObjects.count(const_cast<Base*>(object)) != 0;
}

size_t Context::liveCount() const {
    std::lock_guard<std::mutex> lock(registryMutex);
    return liveObjects.size();
}

void Context::destroy(Base* object) {
    if (!object) {
        return;
    }
    {
        // Released before deleting: the destructor takes the same mutex.
        std::lock_guard<std::mutex> lock(registryMutex);
        if (!liveObjects.count(object)) {
            return;
        }
    }
    // The root destructor takes the object out of the set, so a second call with the same pointer
    // ends at the test above.
    delete object;
}

// Skips the lock and the lookup, but the destructor still unregisters the object, so the set stays
// correct. Null does nothing; a pointer already deleted is not caught.
void Context::destroyUnchecked(Base* object) {
    delete object;
}

// Blocks the calling thread until the queue is drained, so it is costly inside a frame. The result
// is always 0.
int Context::flush() {
    // Filament 1.9 has no plain flush; callers flush where queued work must be done, such as before a window
    // and its swap chain go.
    engine->flushAndWait();
    return 0;
}

// Stores the pointers without taking ownership and overwrites all five together, so a caller must
// pass the complete set for the window, or nulls when there is none.
void Context::setCurrentWindowSlots(void* native, filament::SwapChain* chain, filament::Renderer* r,
                                    InputManager* input, LayoutTree* layout) {
    nativeWindow = native;
    swapChain = chain;
    renderer = r;
    inputManager = input;
    layoutTree = layout;
}

filament::Material* Context::findMaterial(const std::string& name) const {
    auto it = materials.find(name);
    return it == materials.end() ? nullptr : it->second;
}

// The first material under a name wins: a null or a repeated name is ignored without notice, and
// pointers handed out earlier by findMaterial stay the current ones.
void Context::registerMaterial(const std::string& name, filament::Material* material) {
    if (material && !materials.count(name)) {
        materials[name] = material;
    }
}

std::string Context::dumpRegistry(bool listObjects, int indent) const {
    // Clamped before the cast, as a negative indent would turn into a huge length: -3 gives no
    // spaces, 40 gives 15.
    const std::string I(static_cast<size_t>(std::clamp(indent, 0, 15)), ' ');
    std::string out = "{\n";
    // Held to the end, so the count and the list agree and no listed object can finish its
    // destructor while it is read. Calling isLive or liveCount from here would lock the same mutex
    // twice.
    std::lock_guard<std::mutex> lock(registryMutex);
    out += I + "\"frame\" : " + std::to_string(frameCount) + ",\n";
    out += I + "\"summary\" : {\n";
    out += I + I + "\"base.count\" : " + std::to_string(liveObjects.size()) + ",\n";
    out += I + "},\n";
    if (listObjects) {
        out += I + "\"base\" : [\n";
        for (Base* object : liveObjects) {
            const char* name = typeName(object->getType());
            out += I + I + "{ \"hint\" : " +
                   (name ? std::string(name) : "unknown-" + std::to_string(object->getType())) +
                   ", isActive : " + (object->isActive() ? "1" : "0") + " },\n";
        }
        if (!liveObjects.empty()) {
            // Cuts the ",\n" after the last entry, which is why an empty set must skip this: it
            // would eat into the opening bracket's line instead.
            out.resize(out.size() - 2);
            out += I + "\n";
        }
        out += I + "]\n";
    }
    out += "}";
    return out;
}

} // namespace Tulm
