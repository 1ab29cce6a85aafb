#pragma once

namespace GltfComponent {

// Kind numbers of the glTF components; the gaps (0, 3, 4, 5) name no kind. The modifier picks the document's
// top-level array by this number.
enum class ComponentType : int {
    Accessor = 1,
    Animation = 2,
    BufferView = 6,
    Material = 7,
    MaterialPbrMetallicRoughness = 8,
    MaterialNormalTextureInfo = 9,
    MaterialOcclusionTextureInfo = 10,
    Mesh = 11,
    MeshPrimitive = 12,
    MeshAttributes = 13,
    Node = 14,
    TextureInfo = 15,
    Camera = 16,
};

} // namespace GltfComponent
