#pragma once

// Support for the Assimp loader's tests: a scratch folder for model files written by the tests, the samples of
// Debian's assimp-testmodels, and read-back of what a conversion put into its ModelAsset.

#include "GltfSamples.h"
#include "SharedContext.h"

#include "Tulm/Resource/IndexBufferDescriptor.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/VertexBufferDescriptor.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fixture {

// A private folder under /tmp, removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/velmora-assimp-XXXXXX";
        if (mkdtemp(name)) {
            folder = name;
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!folder.empty()) {
            std::filesystem::remove_all(folder, ec);
        }
    }
    // Writes `text` to the relative path and answers the full path.
    std::string write(const std::string& relative, const std::string& text) const {
        const std::string path = folder + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    const std::string& path() const { return folder; }

private:
    std::string folder;
};

// An OBJ box of one group per entry: each `o` object spans [lo, hi] on all axes shifted by its own offset.
inline std::string boxObj(const std::vector<filament::math::double3>& lows, double size, const std::string& header = "",
                          const std::vector<std::string>& materials = {}) {
    std::string text = header;
    int base = 0;
    for (size_t b = 0; b < lows.size(); ++b) {
        text += "o part" + std::to_string(b) + "\n";
        if (b < materials.size()) {
            text += "usemtl " + materials[b] + "\n";
        }
        for (int i = 0; i < 8; ++i) {
            const filament::math::double3 p =
                lows[b] + filament::math::double3((i & 1) ? size : 0, (i & 2) ? size : 0, (i & 4) ? size : 0);
            text += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
        }
        static const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                                        {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
        for (const auto& f : faces) {
            text += "f";
            for (int k : f) {
                text += " " + std::to_string(base + k);
            }
            text += "\n";
        }
        base += 8;
    }
    return text;
}

inline std::vector<filament::math::float3> positionsOf(const Tulm::ModelAsset& asset) {
    const Tulm::VertexBufferDescriptor* vd = asset.vertexDescriptors.at(0);
    const auto* p = static_cast<const filament::math::float3*>(vd->data(Tulm::VertexBufferAttribute::POSITION));
    return std::vector<filament::math::float3>(p, p + vd->count(Tulm::VertexBufferAttribute::POSITION));
}

inline filament::math::mat4f localOf(Tulm::Context* context, utils::Entity e) {
    filament::TransformManager& tm = context->getEngine()->getTransformManager();
    return tm.getTransform(tm.getInstance(e));
}

// The asset's box as its two corners.
inline void corners(const Tulm::ModelAsset& asset, filament::math::double3& lo, filament::math::double3& hi) {
    for (int i = 0; i < 3; ++i) {
        lo[i] = asset.bounds[i] - asset.bounds[3 + i];
        hi[i] = asset.bounds[i] + asset.bounds[3 + i];
    }
}

} // namespace fixture
