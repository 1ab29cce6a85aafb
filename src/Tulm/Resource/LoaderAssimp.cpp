/*
 * Turns a path or a memory block into a converter request, runs the Assimp conversion inside the
 * call and hands back a resource that already owns the model. Both load overloads set the format
 * hint first, let applyOptions derive flags from it, then share convert. The resource counts as
 * unfinished until something asks for its progress; that first request drops the converter and
 * completes it.
 */
#include "Tulm/Resource/LoaderAssimp.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelResource.h"
#include "Tulm/Resource/ResourceManager.h"

#include <cctype>
#include <filesystem>

namespace Tulm {

struct LoaderAssimp::State {
    LoaderAssimp* owner = nullptr;
    Context* context = nullptr;
};

namespace {

// An Assimp model resource: the converter is kept from the conversion until the first progress request, which
// completes the resource.
class ResourceAssimp : public ModelResource {
public:
    static constexpr uint32_t CONVERTED = 0x2;

    explicit ResourceAssimp(std::unique_ptr<AssimpSceneConverter> converter)
        : ModelResource(nullptr), converter(std::move(converter)) {}

    // The model is taken out of the converter here, so progress can later destroy the converter
    // without losing it. After a false return the model is still unset, and convert discards the
    // resource.
    bool run(const AssimpSceneConverter::Request& request) {
        flags |= CONVERTED;
        if (!converter->convert(request)) {
            return false;
        }
        model = converter->takeAsset();
        return true;
    }

    float progress() override {
        if (flags & COMPLETE) {
            return 1.0f;
        }
        // Before run there is nothing to finish, so the answer is 0; after it, the first call
        // passes this test and goes straight to 1.
        if (!converter || !(flags & CONVERTED)) {
            return 0.0f;
        }
        flags &= ~CONVERTED;
        converter.reset();
        complete();
        return 1.0f;
    }
    float update() override { return progress(); }

private:
    std::unique_ptr<AssimpSceneConverter> converter;
};

} // namespace

LoaderAssimp::LoaderAssimp(Context* context) : state(std::make_unique<State>()) {
    state->owner = this;
    state->context = context;
}

LoaderAssimp::~LoaderAssimp() = default;

void LoaderAssimp::applyOptions(AssimpSceneConverter::Request& request, const Options* options) {
    if (request.formatHint == "obj") {
        request.pivotAtCentre = 1;
    } else if (request.formatHint == "dxf") {
        request.pivotAtCentre = 1;
        request.moveToOrigin = 1;
    }
    if (!options) {
        return;
    }
    // Codes not listed here, such as 2, which the memory load reads itself, are passed over. A DXF
    // request with option 32 ends with pivotAtCentre, moveToOrigin and forceUnlit all set.
    for (unsigned int code : *options) {
        switch (code) {
        case OPTION_UNLIT:
            request.forceUnlit = 1;
            break;
        case OPTION_KEEP_ALPHA:
            request.keepAlpha = 1;
            break;
        case OPTION_PIVOT_AT_CENTRE:
            request.pivotAtCentre = 1;
            break;
        case OPTION_MOVE_TO_ORIGIN:
            request.moveToOrigin = 1;
            break;
        default:
            break;
        }
    }
}

Resource* LoaderAssimp::convert(const AssimpSceneConverter::Request& request, const char* origin) {
    // The unique_ptr frees resource and converter when the import fails; on success release passes
    // ownership to the caller.
    auto resource = std::make_unique<ResourceAssimp>(std::make_unique<AssimpSceneConverter>(state->context));
    if (!resource->run(request)) {
        Logger::warn("LoaderAssimp::load() -> model not imported : {}", origin);
        return nullptr;
    }
    return resource.release();
}

Resource* LoaderAssimp::load(const std::string& path, const Options* options) {
    AssimpSceneConverter::Request request;
    request.path = std::filesystem::path(path).lexically_normal().string();
    request.formatHint = ResourceManager::lowerExtensionOf(path);
    applyOptions(request, options);
    return convert(request, path.c_str());
}

Resource* LoaderAssimp::load(const void* data, size_t size, const Options* options) {
    if (!data || size == 0) {
        return nullptr;
    }
    AssimpSceneConverter::Request request;
    request.data = data;
    request.size = size;
    request.formatHint = optionsHold(options, OPTION_OBJ) ? "obj" : "";
    applyOptions(request, options);
    return convert(request, "memory");
}

Resource* LoaderAssimp::loadAsync(const std::string& path, const Options* options) {
    return load(path, options);
}

} // namespace Tulm
