/*
 * Turns per-attribute vertex arrays into a Filament vertex buffer and its contents. The
 * by-attribute accessors map a runtime attribute value to the matching group of virtual functions,
 * which lets the two buffer functions loop over whatever a descriptor carries. `createBuffer`
 * fixes the slot layout and the vertex count, and `upload` then fills the slots. Both walk the
 * attributes by the same index, so a buffer has to be filled from a descriptor with the same
 * attribute order.
 */
#include "Tulm/Resource/VertexBufferDescriptor.h"

#include <filament/Engine.h>
#include <filament/VertexBuffer.h>

#include <algorithm>

namespace Tulm {

// Runs `call(prefix)` with the operation group of `attribute`; `otherwise` for values without a group.
#define TULM_BY_ATTRIBUTE(attribute, call, otherwise)                                                                  \
    switch (attribute) {                                                                                               \
    case VertexBufferAttribute::POSITION:                                                                              \
        return call(position);                                                                                         \
    case VertexBufferAttribute::TANGENTS:                                                                              \
        return call(tangents);                                                                                         \
    case VertexBufferAttribute::COLOR:                                                                                 \
        return call(color);                                                                                            \
    case VertexBufferAttribute::UV0:                                                                                   \
        return call(uv0);                                                                                              \
    case VertexBufferAttribute::UV1:                                                                                   \
        return call(uv1);                                                                                              \
    case VertexBufferAttribute::BONE_INDICES:                                                                          \
        return call(boneIndices);                                                                                      \
    case VertexBufferAttribute::BONE_WEIGHTS:                                                                          \
        return call(boneWeights);                                                                                      \
    case VertexBufferAttribute::CUSTOM0:                                                                               \
        return call(custom0);                                                                                          \
    case VertexBufferAttribute::CUSTOM1:                                                                               \
        return call(custom1);                                                                                          \
    case VertexBufferAttribute::CUSTOM2:                                                                               \
        return call(custom2);                                                                                          \
    case VertexBufferAttribute::CUSTOM3:                                                                               \
        return call(custom3);                                                                                          \
    }                                                                                                                  \
    return otherwise;

// The macro pastes the group's prefix onto the operation name, so POSITION ends up in
// `positionReserve(n)`. A request above the array's element limit reserves nothing and answers the
// present capacity; for 12-byte positions that limit is 357,913,941 elements.
uint32_t VertexBufferDescriptor::reserve(VertexBufferAttribute attribute, const uint64_t& n){
#define TULM_CALL(p) p##Reserve(n)
    TULM_BY_ATTRIBUTE(attribute, TULM_CALL, 0u)
#undef TULM_CALL
}

// Two different answers mean that there is no component: a known attribute that is not carried
// gives NONE (255), whereas a value without a group, such as 7, gives 0.
BufferComponent VertexBufferDescriptor::bufferComponent(VertexBufferAttribute attribute) const {
#define TULM_CALL(p) p##BufferComponent()
    TULM_BY_ATTRIBUTE(attribute, TULM_CALL, BufferComponent(0))
#undef TULM_CALL
}

// Tells apart encodings that share a storage type: both UV variants store `ushort2`, but only the
// signed-integer one answers true.
bool VertexBufferDescriptor::normalized(VertexBufferAttribute attribute) const {
#define TULM_CALL(p) p##Normalized()
    TULM_BY_ATTRIBUTE(attribute, TULM_CALL, false)
#undef TULM_CALL
}

// Null for an attribute that is not carried. The pointer leads into the descriptor's own array,
// which keeps ownership.
void* VertexBufferDescriptor::data(VertexBufferAttribute attribute) {
#define TULM_CALL(p) p##Data()
    TULM_BY_ATTRIBUTE(attribute, TULM_CALL, nullptr)
#undef TULM_CALL
}

const void* VertexBufferDescriptor::data(VertexBufferAttribute attribute) const {
#define TULM_CALL(p) p##Data()
    TULM_BY_ATTRIBUTE(attribute, TULM_CALL, nullptr)
#undef TULM_CALL
}

// Covers the elements present, not the reserved capacity: 100 positions of 12 bytes give 1200.
uint32_t VertexBufferDescriptor::byteSize(VertexBufferAttribute attribute) const {
#define TULM_CALL(p) p##ByteSize()
    TULM_BY_ATTRIBUTE(attribute, TULM_CALL, 0u)
#undef TULM_CALL
}

uint32_t VertexBufferDescriptor::count(VertexBufferAttribute attribute) const {
#define TULM_CALL(p) p##Count()
    TULM_BY_ATTRIBUTE(attribute, TULM_CALL, 0u)
#undef TULM_CALL
}

#undef TULM_BY_ATTRIBUTE

filament::VertexBuffer* VertexBufferDescriptor::createBuffer(filament::Engine& engine) const {
    // Positions decide the vertex count, so without them there is nothing to size the buffer by.
    if (!positionPresent() || positionCount() == 0) {
        return nullptr;
    }
    filament::VertexBuffer::Builder builder;
    builder.bufferCount(attributeCount()).vertexCount(positionCount());
    for (uint8_t i = 0; i < attributeCount(); ++i) {
        const VertexBufferAttribute a = attributeAt(i);
        // The plain casts work because both enums carry Filament's own numbers; renumbering either
        // would select wrong attributes or types.
        const auto attribute = filament::VertexAttribute(a);
        // Each attribute has a slot to itself, so its offset is 0, and stride 0 makes Filament use
        // the element's own size, which fits tightly packed arrays.
        builder.attribute(attribute, i, filament::VertexBuffer::AttributeType(bufferComponent(a)), 0, 0);
        // With this flag the shader sees integers scaled to the unit range, so a signed 16-bit
        // 32767 is read as 1.0.
        if (normalized(a)) {
            builder.normalized(attribute);
        }
    }
    return builder.build(engine);
}

void VertexBufferDescriptor::upload(filament::Engine& engine, filament::VertexBuffer* buffer,
                                    BufferReleaseCallback callback, void* user) const {
    if (!buffer) {
        return;
    }
    // The limit comes from the buffer itself, not from this descriptor's positions, so it holds
    // even if the arrays have changed size since the buffer was made.
    const size_t vertices = buffer->getVertexCount();
    for (uint8_t i = 0; i < attributeCount(); ++i) {
        const VertexBufferAttribute a = attributeAt(i);
        // Filament sized the slot for the buffer's vertex count: more bytes would write past it.
        const size_t n = std::min<size_t>(count(a), vertices);
        const void* bytes = data(a);
        // Skipping also protects the division below from a zero count. The release callback is not
        // called for a skipped slot.
        if (n == 0 || !bytes) {
            continue;
        }
        // Dividing first gives the bytes per element. With 100 positions in 1200 bytes and room
        // for 80 vertices, this is 1200 / 100 * 80 = 960.
        const size_t size = size_t(byteSize(a)) / count(a) * n;
        // Each slot's descriptor carries the same callback and `user`, so a callback is run once
        // per uploaded slot, with that slot's array, and `user` must stay valid until the last of
        // them.
        buffer->setBufferAt(engine, i, filament::VertexBuffer::BufferDescriptor(bytes, size, callback, user));
    }
}

} // namespace Tulm
