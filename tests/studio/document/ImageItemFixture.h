#pragma once

// Image items over the engine's real figures and image loader, in a project of the given engine context.
#include "DocumentTreeObjects.h"
#include "studio/document/Asset.h"
#include "studio/document/FigureNodeMaker.h"
#include "studio/document/ImageItem.h"

#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/LoaderImage.h"
#include "Tulm/Resource/ResourceManager.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace DocumentTree {

// A real PNG of Debian's assimp-testmodels (640 x 480, RGBA): grey and black quadrants, a red bar, transparent
// margins.
inline constexpr const char* kReferencePng =
    "/usr/share/assimp/models/ReferenceImages/UVTransform/UVTransform_Normal.png";

// The size a PNG file's header gives (IHDR, big-endian, bytes 16 to 23); false for anything else.
inline bool pngSize(const std::string& path, uint32_t& width, uint32_t& height) {
    unsigned char head[24] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof(head)) || head[1] != 'P' || head[12] != 'I') {
        return false;
    }
    auto be = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    width = be(16);
    height = be(20);
    return true;
}

inline Tulm::Context*& imageContextSlot() {
    static Tulm::Context* context = nullptr;
    return context;
}

// The test executable's own context on `backend` (1 OpenGL, 4 no-op), with every manager and the real image and
// glTF loaders: the shared context may hold fakes under the same extensions. Null when the back end has no engine.
inline Tulm::Context* imageContext(uint8_t backend) {
    Tulm::Context*& context = imageContextSlot();
    if (!context) {
        context = new Tulm::Context(nullptr, backend);
        if (!context->getEngine()) {
            delete context;
            context = nullptr;
            return nullptr;
        }
        Tulm::ContextFactory::install(*context);
        Tulm::ResourceManager* resources = context->getResourceManager();
        resources->addLoader(std::make_unique<Tulm::LoaderImage>(context), {"jpg", "jpeg", "png"});
        resources->addLoader(std::make_unique<Tulm::LoaderGLTF>(context), {"gltf", "glb"});
    }
    return context;
}

class ImageContextEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete imageContextSlot();
        imageContextSlot() = nullptr;
    }
};

[[maybe_unused]] inline ::testing::Environment* const imageContextEnvironment =
    ::testing::AddGlobalTestEnvironment(new ImageContextEnvironment);

class ImageItemFixture : public TreeFixture {
protected:
    // Without an engine on `backend` the project lives in the shared context and `drawing` is null.
    explicit ImageItemFixture(uint8_t backend)
        : TreeFixture(imageContext(backend) ? imageContext(backend) : sharedContext()),
          drawing(imageContext(backend)) {
        FigureMaker::install(&maker);
        layer = addLayer(addStage(), LayerType::Object);
    }
    ~ImageItemFixture() override { FigureMaker::install(nullptr); }

    // An image item over a new texture asset of `path`, after one frame.
    ImageItem* show(const std::string& path) {
        auto* asset = project->create<Asset>(std::filesystem::path(path).filename().string());
        asset->assetType = Asset::Texture;
        asset->setFilePath(path, true);
        project->assets.push_back(asset);
        auto* item = addItem<ImageItem>(layer);
        item->asset.set(asset);
        frame();
        return item;
    }

    Tulm::Context* drawing;
    FigureNodeMaker maker;
    Layer* layer = nullptr;
};

} // namespace DocumentTree
