#pragma once

// The state of one Assimp conversion, shared by the geometry and the material halves of the converter.

#include "Tulm/Resource/AssimpSceneConverter.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <string>

namespace Tulm {

struct AssimpSceneConverter::State {
    uint8_t uv0Normalized = 0;
    uint8_t uv1Normalized = 0;
    // The scene came through Assimp's OBJ importer: its materials are generated, not "::ai_default".
    uint8_t generatedMaterials = 0;
    // The model file's absolute folder; empty for memory, which then reads no texture files.
    std::string directory;
    uint8_t forceUnlit = 0;
    uint8_t keepAlpha = 0;
    const aiScene* scene = nullptr;
    // One instance per Assimp material, shared by every mesh that uses it.
    tsl::robin_map<const aiMaterial*, filament::MaterialInstance*> materials{16};
};

} // namespace Tulm
