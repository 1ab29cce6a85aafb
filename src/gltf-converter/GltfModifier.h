#pragma once

#include "gltf-converter/Base.h"
#include "gltf-converter/BufferView.h"
#include "gltf-converter/GltfData.h"
#include "gltf-converter/JsonRef.h"

#include <cstdint>

namespace g2g {

// The one way the conversion adds to a GltfData: components go to the end of their top-level array, byte blocks
// to the end of buffer 0 (each padded to 4 bytes), nodes into scenes, and the unlit-material extension into the
// extension lists. Failures throw GltfModifierFailure (or the JSON library's type error for a member of the
// wrong type) and leave the document and the buffer unchanged.
//
// A modifier is only a pointer: the GltfData must outlive it, and copies work on the same data.
class GltfModifier {
public:
    enum class Extension : int {
        KHR_materials_unlit = 0,
    };

    explicit GltfModifier(GltfData& data) : m_data(&data) {}

    // Appends the component to the array for its kind ("accessors", "animations", "bufferViews", "materials",
    // "meshes", "nodes", "cameras") and returns its index there. With move the component is left holding null.
    int Append(GltfComponent::Base& component, bool move);

    // Appends size bytes, then 0x20 bytes up to a multiple of 4, and returns a buffer view of the padded block
    // that is not yet in the document: the caller sets its target and stride, then appends it.
    GltfComponent::BufferView append(const void* data, std::int32_t size);

    // References stay valid until their array next grows.
    GltfComponent::JsonRef getAccessor(std::uint32_t index) const;
    GltfComponent::JsonRef getAnimation(std::uint32_t index) const;
    GltfComponent::JsonRef getBufferView(std::uint32_t index) const;
    GltfComponent::JsonRef getMesh(std::uint32_t index) const;
    GltfComponent::JsonRef getNode(std::uint32_t index) const;
    GltfComponent::JsonRef getMaterial(std::uint32_t index) const;

    // The count read before an Append is the index that Append returns.
    int getAccessorCount() const;
    int getAnimationCount() const;
    int getBufferViewCount() const;
    int getMeshCount() const;
    int getNodeCount() const;
    int getMaterialCount() const;

    // Adds the node to the scene's "nodes", creating scenes up to that one, and returns its position in the list.
    int addNodeToScene(int node, int scene);

    // Adds or removes the extension in both "extensionsUsed" and "extensionsRequired".
    void addExtension(Extension extension);
    void removeExtension(Extension extension);

private:
    GltfData* m_data;
};

} // namespace g2g
