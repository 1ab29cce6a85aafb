/*
 * Edits a GltfData in place: components go into top-level arrays, raw bytes into buffer 0, node
 * indices into scenes, and the unlit extension's name into two lists. For binary data, append
 * grows the buffer and returns a view describing the new block, which the caller then passes to
 * Append to place it in the document. Arrays are created on first use by the adding calls, while
 * the getters and counts only look them up and create nothing. Arguments are checked before the
 * buffer or an array grows.
 */
#include "gltf-converter/GltfModifier.h"

#include "gltf-converter/GltfModifierFailure.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace g2g {

namespace {

using nlohmann::json;

// Named std::string objects rather than literals, because arrayKey returns their addresses and the
// extension loops iterate over pointers to them.
const std::string AccessorsKey = "accessors";
const std::string AnimationsKey = "animations";
const std::string BufferViewsKey = "bufferViews";
const std::string BuffersKey = "buffers";
const std::string ByteLengthKey = "byteLength";
const std::string CamerasKey = "cameras";
const std::string ExtensionsRequiredKey = "extensionsRequired";
const std::string ExtensionsUsedKey = "extensionsUsed";
const std::string MaterialsKey = "materials";
const std::string MeshesKey = "meshes";
const std::string NodesKey = "nodes";
const std::string ScenesKey = "scenes";
const std::string UnlitName = "KHR_materials_unlit";

// Offsets and lengths are handed to the buffer view as 32-bit signed values, so the whole buffer
// has to stay within that range.
constexpr std::int64_t MaxBufferLength = std::numeric_limits<std::int32_t>::max();

// The document's array for a kind that may stand at the top level; nested kinds have none.
const std::string* arrayKey(GltfComponent::ComponentType type) {
    using GltfComponent::ComponentType;
    switch (type) {
    case ComponentType::Accessor:
        return &AccessorsKey;
    case ComponentType::Animation:
        return &AnimationsKey;
    case ComponentType::BufferView:
        return &BufferViewsKey;
    case ComponentType::Material:
        return &MaterialsKey;
    case ComponentType::Mesh:
        return &MeshesKey;
    case ComponentType::Node:
        return &NodesKey;
    case ComponentType::Camera:
        return &CamerasKey;
    default:
        // Append takes null as the sign to refuse the component.
        return nullptr;
    }
}

// The member's array, or null when it is absent or null; any other type is the JSON library's type error.
json::array_t* arrayMember(json& document, const std::string& key) {
    const auto it = document.find(key);
    if (it == document.end() || it->is_null()) {
        return nullptr;
    }
    return &it->get_ref<json::array_t&>();
}

// Goes through the const document and find, since operator[] on a mutable one would insert the
// missing member just by asking. The getters and counts therefore treat an absent array and a null
// one alike, as having no entries.
int entryCount(const GltfData& data, const std::string& key) {
    const json& document = data.document();
    const auto it = document.find(key);
    if (it == document.end() || it->is_null()) {
        return 0;
    }
    return static_cast<int>(it->get_ref<const json::array_t&>().size());
}

// The index is unsigned, so a negative int passed by a caller arrives as a huge value and fails
// the bounds test. The getter's name serves only the error text.
GltfComponent::JsonRef entry(GltfData& data, const std::string& key, std::uint32_t index, const char* getter) {
    json::array_t* array = arrayMember(data.document(), key);
    if (!array || index >= array->size()) {
        throw GltfModifierFailure(std::string("Index Out of Bound at ") + getter + "()");
    }
    return GltfComponent::JsonRef(&(*array)[index]);
}

} // namespace

// The returned index is the array's size before the push, which is how glTF objects refer to each
// other. The first mesh appended to an empty document gets 0, the next 1.
int GltfModifier::Append(GltfComponent::Base& component, bool move) {
    const std::string* key = arrayKey(component.typeCode());
    if (!key) {
        throw GltfModifierFailure("GltfModifier::Append was called with unsupported GltfComponent Type");
    }
    // operator[] inserts a null member when the key is missing, and the test below turns that into
    // an array.
    json& member = m_data->document()[*key];
    if (member.is_null()) {
        member = json::array();
    }
    // Throws the library's type error if the member is something other than an array, before the
    // component is moved from.
    auto& array = member.get_ref<json::array_t&>();
    const int index = static_cast<int>(array.size());
    if (move) {
        array.push_back(std::move(*component.json()));
    } else {
        array.push_back(std::as_const(component).json());
    }
    return index;
}

GltfComponent::BufferView GltfModifier::append(const void* data, std::int32_t size) {
    if (size <= 0) {
        throw GltfModifierFailure(
            "GltfModifier::append(char* data, int size): bytes appended to buffer must have size > 0");
    }
    if (!data) {
        throw GltfModifierFailure("GltfModifier::append(char* data, int size): data is null");
    }
    std::vector<std::uint8_t>& buffer = m_data->buffer();
    // Rounds up to a multiple of 4: 5 gives (4 & ~3) + 4 = 8, and 4 gives (3 & ~3) + 4 = 4. The
    // sum is done in 64 bits because a size near the 32-bit limit would overflow when rounded up;
    // the limit test below then refuses it.
    const std::int64_t padded = ((std::int64_t(size) - 1) & ~std::int64_t(3)) + 4;
    const std::int64_t offset = static_cast<std::int64_t>(buffer.size());
    if (offset + padded > MaxBufferLength) {
        throw GltfModifierFailure("GltfModifier::append(char* data, int size): buffer would grow past " +
                                  std::to_string(MaxBufferLength) + " bytes");
    }
    // Looked up before the buffer grows: a member of the wrong type fails here with nothing changed yet.
    json& byteLength = m_data->document()[BuffersKey][std::size_t(0)][ByteLengthKey];

    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> aside;
    // std::less orders pointers into unrelated blocks consistently, which the built-in < does not
    // promise.
    const std::less<const std::uint8_t*> before;
    // The caller may pass bytes that already lie in this buffer, for instance to repeat an earlier
    // block. If the capacity suffices, resize leaves them where they are and no copy aside is
    // needed.
    const bool fromBuffer = !before(bytes, buffer.data()) && before(bytes, buffer.data() + buffer.size());
    if (fromBuffer && buffer.capacity() < std::size_t(offset + padded)) {
        // Growing would move the block being copied.
        aside.assign(bytes, bytes + size);
        bytes = aside.data();
    }
    buffer.resize(std::size_t(offset + padded));
    std::memcpy(buffer.data() + offset, bytes, std::size_t(size));
    // Fills the gap with a fixed value: a block of 5 bytes gets 3 of them.
    std::memset(buffer.data() + offset + size, 0x20, std::size_t(padded - size));
    // Set only once the buffer has grown, so a failed allocation leaves the old length in place.
    // The reference is still valid because the document has not been touched since it was taken.
    byteLength = offset + padded;

    // The view covers the padding too, so a 5-byte block yields a byteLength of 8. Both casts fit
    // because offset + padded passed the limit test.
    return GltfComponent::BufferView::BufferViewBuilder()
        .setBuffer(0)
        .setByteLength(static_cast<std::int32_t>(padded))
        .setByteOffset(static_cast<std::int32_t>(offset))
        .build(true);
}

// Const applies only to the modifier's pointer, so these getters can hand out references into a
// document that stays modifiable.
GltfComponent::JsonRef GltfModifier::getAccessor(std::uint32_t index) const {
    return entry(*m_data, AccessorsKey, index, "getAccessor");
}

GltfComponent::JsonRef GltfModifier::getAnimation(std::uint32_t index) const {
    return entry(*m_data, AnimationsKey, index, "getAnimation");
}

GltfComponent::JsonRef GltfModifier::getBufferView(std::uint32_t index) const {
    return entry(*m_data, BufferViewsKey, index, "getBufferView");
}

GltfComponent::JsonRef GltfModifier::getMesh(std::uint32_t index) const {
    return entry(*m_data, MeshesKey, index, "getMesh");
}

GltfComponent::JsonRef GltfModifier::getNode(std::uint32_t index) const {
    return entry(*m_data, NodesKey, index, "getNode");
}

GltfComponent::JsonRef GltfModifier::getMaterial(std::uint32_t index) const {
    return entry(*m_data, MaterialsKey, index, "getMaterial");
}

int GltfModifier::getAccessorCount() const {
    return entryCount(*m_data, AccessorsKey);
}

int GltfModifier::getAnimationCount() const {
    return entryCount(*m_data, AnimationsKey);
}

int GltfModifier::getBufferViewCount() const {
    return entryCount(*m_data, BufferViewsKey);
}

int GltfModifier::getMeshCount() const {
    return entryCount(*m_data, MeshesKey);
}

int GltfModifier::getNodeCount() const {
    return entryCount(*m_data, NodesKey);
}

int GltfModifier::getMaterialCount() const {
    return entryCount(*m_data, MaterialsKey);
}

// Both arguments are checked before any scene is created. The node's index is not compared with
// the "nodes" array, and a node added twice is listed twice.
int GltfModifier::addNodeToScene(int node, int scene) {
    if (scene < 0) {
        throw GltfModifierFailure("GltfModifier::addNodeToScene(int node, int scene): scene must not be negative");
    }
    // glTF node indices are never negative; such an entry would make the document invalid.
    if (node < 0) {
        throw GltfModifierFailure("GltfModifier::addNodeToScene(int node, int scene): node must not be negative");
    }
    json& scenes = m_data->document()[ScenesKey];
    if (scenes.is_null()) {
        scenes = json::array();
    }
    auto& list = scenes.get_ref<json::array_t&>();
    // Fills every gap up to the requested scene: asking for scene 2 in an empty document creates
    // scenes 0, 1 and 2. Those that receive no node keep an empty list, which WriteGlb drops on
    // output.
    while (list.size() <= std::size_t(scene)) {
        // The nested braces make an object with one "nodes" member, not an array.
        list.push_back(json{{NodesKey, json::array()}});
    }
    json& nodes = list[std::size_t(scene)][NodesKey];
    // A scene that was already there may lack the member, in which case operator[] has just
    // inserted a null.
    if (nodes.is_null()) {
        nodes = json::array();
    }
    nodes.push_back(node);
    return static_cast<int>(nodes.size() - 1);
}

void GltfModifier::addExtension(Extension extension) {
    if (extension != Extension::KHR_materials_unlit) {
        return;
    }
    json& document = m_data->document();
    // Both lists are checked before either changes, so a refusal leaves the document as it was.
    for (const std::string* key : {&ExtensionsUsedKey, &ExtensionsRequiredKey}) {
        const auto it = document.find(*key);
        if (it != document.end() && !it->is_null() && !it->is_array()) {
            throw GltfModifierFailure("Extension was added to non-array, non-null object");
        }
    }
    // The name goes into both lists because glTF demands that every required extension also be
    // listed as used.
    for (const std::string* key : {&ExtensionsUsedKey, &ExtensionsRequiredKey}) {
        json& list = document[*key];
        if (list.is_null()) {
            list = json::array({UnlitName});
        } else if (std::find(list.begin(), list.end(), UnlitName) == list.end()) {
            // Reached only if the name is not yet listed, so repeated calls keep a single entry.
            list.push_back(UnlitName);
        }
    }
}

// Unlike addExtension, this passes over a list that is absent or not an array, and creates
// nothing.
void GltfModifier::removeExtension(Extension extension) {
    if (extension != Extension::KHR_materials_unlit) {
        return;
    }
    json& document = m_data->document();
    for (const std::string* key : {&ExtensionsUsedKey, &ExtensionsRequiredKey}) {
        const auto it = document.find(*key);
        if (it != document.end() && it->is_array()) {
            auto& list = it->get_ref<json::array_t&>();
            // Removes every occurrence and keeps the order of the other names. A list emptied this
            // way stays in the document as [], and WriteGlb leaves it out.
            list.erase(std::remove(list.begin(), list.end(), UnlitName), list.end());
        }
    }
}

} // namespace g2g
