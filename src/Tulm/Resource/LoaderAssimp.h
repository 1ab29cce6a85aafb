#pragma once

#include "Tulm/Resource/AssimpSceneConverter.h"
#include "Tulm/Resource/Resource.h"

#include <memory>

namespace Tulm {

class Context;

// The loader of Wavefront OBJ and DXF models, read through Assimp into a model resource. It is registered for
// "obj", "dae", "fbx", "3ds" and "dxf", but only OBJ and DXF import; the others fail. Loading is synchronous:
// the resource is complete at its first progress, update or instance request, and `loadAsync` is the path load.
//
// OBJ models are re-centred on their box and turned Y-up in place; DXF models are scaled from millimetres to
// metres, re-centred and turned Y-up at the origin. Options: 2 memory holds OBJ text, 32 unlit, 33 keep alpha,
// 64 re-centre, 65 leave at the origin. Main thread only.
class LoaderAssimp : public ResourceLoader {
public:
    static constexpr unsigned int OPTION_OBJ = 2;
    static constexpr unsigned int OPTION_UNLIT = 32;
    static constexpr unsigned int OPTION_KEEP_ALPHA = 33;
    static constexpr unsigned int OPTION_PIVOT_AT_CENTRE = 64;
    static constexpr unsigned int OPTION_MOVE_TO_ORIGIN = 65;

    explicit LoaderAssimp(Context* context);
    ~LoaderAssimp() override;

    Resource* load(const std::string& path, const Options* options) override;
    Resource* load(const void* data, size_t size, const Options* options) override;
    Resource* loadAsync(const std::string& path, const Options* options) override;

    // The format hint's own flags ("obj" re-centres, "dxf" also leaves at the origin), then the options'; options
    // never clear a flag.
    static void applyOptions(AssimpSceneConverter::Request& request, const Options* options);

    struct State;

private:
    Resource* convert(const AssimpSceneConverter::Request& request, const char* origin);

    std::unique_ptr<State> state;
};

} // namespace Tulm
