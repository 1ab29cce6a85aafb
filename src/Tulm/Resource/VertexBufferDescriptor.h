#pragma once

#include "Tulm/Resource/FixedCapacityVector.h"

#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstddef>
#include <cstdint>

namespace filament {
class Engine;
class VertexBuffer;
} // namespace filament

namespace Tulm {

// Filament's vertex attribute numbers, handed to it unchanged (7 is no attribute).
enum class VertexBufferAttribute : uint8_t {
    POSITION = 0,
    TANGENTS = 1,
    COLOR = 2,
    UV0 = 3,
    UV1 = 4,
    BONE_INDICES = 5,
    BONE_WEIGHTS = 6,
    CUSTOM0 = 8,
    CUSTOM1 = 9,
    CUSTOM2 = 10,
    CUSTOM3 = 11,
};

// Filament's element-type numbers (the same for vertex attributes and indices), handed to it unchanged.
enum class BufferComponent : uint8_t {
    SHORT2 = 9,
    SHORT4 = 11,
    USHORT2 = 13,
    UINT = 17,
    FLOAT3 = 20,
    HALF2 = 23,
    NONE = 255,
};

// The buffer-release callback of Filament's buffer descriptors.
using BufferReleaseCallback = void (*)(void* buffer, size_t size, void* user);

// Declares the thirteen operations of one attribute, each answering "not carried".
// clang-format off
#define TULM_VERTEX_ATTRIBUTE_GROUP(p)                                                                                 \
    virtual void* p##Storage() { return nullptr; }                                                                     \
    virtual void* p##Data() { return nullptr; }                                                                        \
    virtual const void* p##Data() const { return nullptr; }                                                            \
    virtual uint32_t p##Count() const { return 0; }                                                                    \
    virtual uint32_t p##ByteSize() const { return 0; }                                                                 \
    virtual uint32_t p##ComponentCount() const { return 0; }                                                           \
    virtual uint32_t p##ComponentSize() const { return 0; }                                                            \
    virtual uint32_t p##ElementSize() const { return 0; }                                                              \
    virtual BufferComponent p##ElementType() const { return BufferComponent::NONE; }                                   \
    virtual BufferComponent p##BufferComponent() const { return BufferComponent::NONE; }                               \
    virtual uint32_t p##Reserve(uint64_t count) { return 0; }                                                          \
    virtual bool p##Normalized() const { return false; }                                                               \
    virtual bool p##Present() const { return false; }
// clang-format on

// CPU-side vertex data of a model, one tightly packed array per attribute (not interleaved), each uploaded to its
// own Filament buffer slot. Every attribute answers its own set of operations; the components a concrete
// descriptor is assembled from override their attribute's set. Code that fills a descriptor asks an attribute's
// `ElementType` and uses its `Storage` as the FixedCapacityVector of that type only when the answer matches.
class VertexBufferDescriptor {
public:
    virtual ~VertexBufferDescriptor() = default;

    TULM_VERTEX_ATTRIBUTE_GROUP(position)
    TULM_VERTEX_ATTRIBUTE_GROUP(tangents)
    TULM_VERTEX_ATTRIBUTE_GROUP(color)
    TULM_VERTEX_ATTRIBUTE_GROUP(uv0)
    TULM_VERTEX_ATTRIBUTE_GROUP(uv1)
    TULM_VERTEX_ATTRIBUTE_GROUP(boneIndices)
    TULM_VERTEX_ATTRIBUTE_GROUP(boneWeights)
    TULM_VERTEX_ATTRIBUTE_GROUP(custom0)
    TULM_VERTEX_ATTRIBUTE_GROUP(custom1)
    TULM_VERTEX_ATTRIBUTE_GROUP(custom2)
    TULM_VERTEX_ATTRIBUTE_GROUP(custom3)

    // The attributes carried, in the order of their buffer slots.
    virtual uint8_t attributeCount() const = 0;
    // The attribute in slot `index`; an index past the last answers 7 (no attribute).
    virtual VertexBufferAttribute attributeAt(size_t index) const = 0;

    // By attribute value; 7 and values above 11 answer 0, null or false and change nothing.
    uint32_t reserve(VertexBufferAttribute attribute, const uint64_t& count);
    BufferComponent bufferComponent(VertexBufferAttribute attribute) const;
    bool normalized(VertexBufferAttribute attribute) const;
    void* data(VertexBufferAttribute attribute);
    const void* data(VertexBufferAttribute attribute) const;
    uint32_t byteSize(VertexBufferAttribute attribute) const;
    uint32_t count(VertexBufferAttribute attribute) const;

    // A vertex buffer with one slot per carried attribute and as many vertices as positions; null without
    // positions.
    filament::VertexBuffer* createBuffer(filament::Engine& engine) const;
    // Sets every slot from its array. Without a callback the arrays must outlive the upload (the model asset keeps
    // such descriptors). An array longer than the positions is cut to their count; an empty one is skipped.
    void upload(filament::Engine& engine, filament::VertexBuffer* buffer, BufferReleaseCallback callback,
                void* user) const;
};

#undef TULM_VERTEX_ATTRIBUTE_GROUP

// Sizes of the element types descriptors carry, and the element type that is the key of typed access.
template <typename T> struct VertexElementTraits;
template <> struct VertexElementTraits<filament::math::float3> {
    static constexpr uint32_t componentCount = 3, componentSize = 4;
    static constexpr BufferComponent elementType = BufferComponent::FLOAT3;
};
template <> struct VertexElementTraits<filament::math::short4> {
    static constexpr uint32_t componentCount = 4, componentSize = 2;
    static constexpr BufferComponent elementType = BufferComponent::SHORT4;
};
template <> struct VertexElementTraits<filament::math::ushort2> {
    static constexpr uint32_t componentCount = 2, componentSize = 2;
    static constexpr BufferComponent elementType = BufferComponent::USHORT2;
};

// The element array of one attribute component.
template <typename T> struct VertexComponentArray {
    using Traits = VertexElementTraits<T>;
    static constexpr uint32_t elementSize = Traits::componentCount * Traits::componentSize;
    // Larger arrays would overflow a 32-bit byte size.
    static constexpr uint64_t maxElements = UINT32_MAX / elementSize;

    uint32_t reserveElements(uint64_t n) { return n > maxElements ? elements.capacity() : elements.reserve(n); }
    uint32_t byteSize() const { return elements.size() * elementSize; }

    FixedCapacityVector<T> elements;
};

// One attribute of a descriptor: attribute, element type, whether Filament reads integers normalised, and the
// element type handed to Filament. Specialised per attribute below, so that each overrides its own group.
template <VertexBufferAttribute A, typename T, bool Normalized, BufferComponent Component>
class VertexBufferComponentDescriptor;

#define TULM_VERTEX_COMPONENT(p, ATTRIBUTE)                                                                            \
    template <typename T, bool Norm, BufferComponent Component>                                                        \
    class VertexBufferComponentDescriptor<VertexBufferAttribute::ATTRIBUTE, T, Norm, Component>                        \
        : public virtual VertexBufferDescriptor {                                                                      \
        using Array = VertexComponentArray<T>;                                                                         \
                                                                                                                       \
    public:                                                                                                            \
        static constexpr VertexBufferAttribute attribute = VertexBufferAttribute::ATTRIBUTE;                           \
        void* p##Storage() override { return &array.elements; }                                                        \
        void* p##Data() override { return array.elements.data(); }                                                     \
        const void* p##Data() const override { return array.elements.data(); }                                         \
        uint32_t p##Count() const override { return array.elements.size(); }                                           \
        uint32_t p##ByteSize() const override { return array.byteSize(); }                                             \
        uint32_t p##ComponentCount() const override { return Array::Traits::componentCount; }                          \
        uint32_t p##ComponentSize() const override { return Array::Traits::componentSize; }                            \
        uint32_t p##ElementSize() const override { return Array::elementSize; }                                        \
        BufferComponent p##ElementType() const override { return Array::Traits::elementType; }                         \
        BufferComponent p##BufferComponent() const override { return Component; }                                      \
        uint32_t p##Reserve(uint64_t count) override { return array.reserveElements(count); }                          \
        bool p##Normalized() const override { return Norm; }                                                           \
        bool p##Present() const override { return true; }                                                              \
                                                                                                                       \
    private:                                                                                                           \
        Array array;                                                                                                   \
    };

TULM_VERTEX_COMPONENT(position, POSITION)
TULM_VERTEX_COMPONENT(tangents, TANGENTS)
TULM_VERTEX_COMPONENT(color, COLOR)
TULM_VERTEX_COMPONENT(uv0, UV0)
TULM_VERTEX_COMPONENT(uv1, UV1)
TULM_VERTEX_COMPONENT(boneIndices, BONE_INDICES)
TULM_VERTEX_COMPONENT(boneWeights, BONE_WEIGHTS)
TULM_VERTEX_COMPONENT(custom0, CUSTOM0)
TULM_VERTEX_COMPONENT(custom1, CUSTOM1)
TULM_VERTEX_COMPONENT(custom2, CUSTOM2)
TULM_VERTEX_COMPONENT(custom3, CUSTOM3)

#undef TULM_VERTEX_COMPONENT

// A concrete descriptor: the listed components, in slot order. Destroying it through the interface frees every
// array.
template <typename... Components> class VertexBufferDescriptorImpl final : public Components... {
public:
    uint8_t attributeCount() const override { return uint8_t(sizeof...(Components)); }
    VertexBufferAttribute attributeAt(size_t index) const override {
        static constexpr VertexBufferAttribute table[] = {Components::attribute...};
        return index < sizeof...(Components) ? table[index] : VertexBufferAttribute(7);
    }
};

// The components in use: positions as floats, tangent-frame quaternions as normalised shorts, and each UV set
// either as normalised signed 16-bit integers or as half floats (both stored as 16-bit words).
using PositionComponent = VertexBufferComponentDescriptor<VertexBufferAttribute::POSITION, filament::math::float3,
                                                          false, BufferComponent::FLOAT3>;
using TangentsComponent = VertexBufferComponentDescriptor<VertexBufferAttribute::TANGENTS, filament::math::short4, true,
                                                          BufferComponent::SHORT4>;
using Uv0SnormComponent =
    VertexBufferComponentDescriptor<VertexBufferAttribute::UV0, filament::math::ushort2, true, BufferComponent::SHORT2>;
using Uv0HalfComponent =
    VertexBufferComponentDescriptor<VertexBufferAttribute::UV0, filament::math::ushort2, false, BufferComponent::HALF2>;
using Uv1SnormComponent =
    VertexBufferComponentDescriptor<VertexBufferAttribute::UV1, filament::math::ushort2, true, BufferComponent::SHORT2>;
using Uv1HalfComponent =
    VertexBufferComponentDescriptor<VertexBufferAttribute::UV1, filament::math::ushort2, false, BufferComponent::HALF2>;

// The four descriptors of converted models, named after their UV0 and UV1 encodings.
using VertexBufferDescriptorSnormSnorm =
    VertexBufferDescriptorImpl<PositionComponent, TangentsComponent, Uv0SnormComponent, Uv1SnormComponent>;
using VertexBufferDescriptorSnormHalf =
    VertexBufferDescriptorImpl<PositionComponent, TangentsComponent, Uv0SnormComponent, Uv1HalfComponent>;
using VertexBufferDescriptorHalfSnorm =
    VertexBufferDescriptorImpl<PositionComponent, TangentsComponent, Uv0HalfComponent, Uv1SnormComponent>;
using VertexBufferDescriptorHalfHalf =
    VertexBufferDescriptorImpl<PositionComponent, TangentsComponent, Uv0HalfComponent, Uv1HalfComponent>;

} // namespace Tulm
