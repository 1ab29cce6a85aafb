/*
 * Exercises vertex and index descriptors and the fixed-capacity vector that holds their elements,
 * from attribute tables to filled engine buffers. Data follows one path: reserve room, check the
 * element type, cast the untyped storage pointer to the matching vector, append, create the engine
 * buffer and upload. The order matters, because appending never makes room by itself and a
 * descriptor without positions yields no buffer. Only the buffer test uses an engine, taken from
 * the shared context; the others work on CPU memory.
 */
#include "Tulm/Resource/VertexBufferDescriptor.h"

#include "SharedContext.h"
#include "Tulm/Resource/FixedCapacityVector.h"
#include "Tulm/Resource/IndexBufferDescriptor.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/VertexBuffer.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Tulm::BufferComponent;
using Tulm::VertexBufferAttribute;
namespace math = filament::math;

namespace {

// One row of the attribute test: a descriptor type and the two UV encodings expected of it.
// Everything else the test checks must be the same for all rows.
struct Instance {
    const char* name;
    // Makes a new descriptor on each call, and the caller owns the result; the test puts it
    // straight into a unique_ptr.
    std::function<Tulm::VertexBufferDescriptor*()> make;
    BufferComponent uv0, uv1;
};

const Instance instances[] = {
    {"snorm snorm", [] { return new Tulm::VertexBufferDescriptorSnormSnorm(); }, BufferComponent::SHORT2,
     BufferComponent::SHORT2},
    {"snorm half", [] { return new Tulm::VertexBufferDescriptorSnormHalf(); }, BufferComponent::SHORT2,
     BufferComponent::HALF2},
    {"half snorm", [] { return new Tulm::VertexBufferDescriptorHalfSnorm(); }, BufferComponent::HALF2,
     BufferComponent::SHORT2},
    {"half half", [] { return new Tulm::VertexBufferDescriptorHalfHalf(); }, BufferComponent::HALF2,
     BufferComponent::HALF2},
};

} // namespace

// Asks the same questions through the generic calls, which take an attribute, and through the
// named ones such as uv0Normalized, so that the two routes cannot drift apart.
TEST(VertexBufferDescriptor, AttributesOfTheFourDescriptors) {
    for (const Instance& i : instances) {
        SCOPED_TRACE(i.name);
        std::unique_ptr<Tulm::VertexBufferDescriptor> d(i.make());
        ASSERT_EQ(d->attributeCount(), 4u);
        const VertexBufferAttribute order[] = {VertexBufferAttribute::POSITION, VertexBufferAttribute::TANGENTS,
                                               VertexBufferAttribute::UV0, VertexBufferAttribute::UV1};
        // The position in the list is part of the contract, not just membership: code that walks
        // attributeAt sees positions, tangents, UV0 and UV1 in that order.
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(d->attributeAt(k), order[k]);
        }
        // One past the last attribute answers 7, a value that the loop further down treats as an
        // attribute the descriptor does not carry.
        EXPECT_EQ(uint8_t(d->attributeAt(4)), 7u);
        EXPECT_EQ(d->bufferComponent(VertexBufferAttribute::POSITION), BufferComponent::FLOAT3);
        EXPECT_FALSE(d->normalized(VertexBufferAttribute::POSITION));
        EXPECT_EQ(d->bufferComponent(VertexBufferAttribute::TANGENTS), BufferComponent::SHORT4);
        EXPECT_TRUE(d->normalized(VertexBufferAttribute::TANGENTS));
        EXPECT_EQ(d->bufferComponent(VertexBufferAttribute::UV0), i.uv0);
        EXPECT_EQ(d->bufferComponent(VertexBufferAttribute::UV1), i.uv1);
        // Normalization follows the encoding: SHORT2 coordinates are normalized integers, while
        // HALF2 ones are already floating point and must not be scaled.
        EXPECT_EQ(d->uv0Normalized(), i.uv0 == BufferComponent::SHORT2);
        EXPECT_EQ(d->uv1Normalized(), i.uv1 == BufferComponent::SHORT2);
        // Both UV encodings store 16-bit words: the typed-access key is the same.
        EXPECT_EQ(d->uv0ElementType(), BufferComponent::USHORT2);
        // Sizes follow from the element types: two 16-bit words make 4 bytes, four 2-byte
        // components make a tangent, and three floats make 12 bytes.
        EXPECT_EQ(d->uv1ElementSize(), 4u);
        EXPECT_EQ(d->tangentsElementType(), BufferComponent::SHORT4);
        EXPECT_EQ(d->tangentsComponentCount(), 4u);
        EXPECT_EQ(d->tangentsComponentSize(), 2u);
        EXPECT_EQ(d->positionElementSize(), 12u);

        // Attributes it does not carry answer their defaults, one by one and by value.
        EXPECT_FALSE(d->colorPresent());
        EXPECT_EQ(d->colorElementType(), BufferComponent::NONE);
        EXPECT_EQ(d->colorCount(), 0u);
        EXPECT_EQ(d->colorStorage(), nullptr);
        EXPECT_EQ(d->boneWeightsReserve(10), 0u);
        EXPECT_EQ(d->custom3BufferComponent(), BufferComponent::NONE);
        // Raw byte values that name no carried attribute, up to the largest a byte can hold. Each
        // generic call must answer with zero, false or null for them instead of failing.
        for (uint8_t value : {7, 12, 255}) {
            const auto a = VertexBufferAttribute(value);
            EXPECT_EQ(d->reserve(a, 10), 0u) << int(value);
            EXPECT_EQ(uint8_t(d->bufferComponent(a)), 0u) << int(value);
            EXPECT_FALSE(d->normalized(a)) << int(value);
            EXPECT_EQ(d->data(a), nullptr) << int(value);
            EXPECT_EQ(d->byteSize(a), 0u) << int(value);
        }
    }
}

TEST(VertexBufferDescriptor, ReserveThenAppendThroughTypedStorage) {
    Tulm::VertexBufferDescriptorSnormHalf d;
    EXPECT_EQ(d.reserve(VertexBufferAttribute::POSITION, 3), 3u);
    // The return value is the capacity after the call, not the amount asked for, so asking for 2
    // when there is room for 3 gives 3.
    EXPECT_EQ(d.positionReserve(2), 3u) << "never shrinks";
    // Storage is handed out as an untyped pointer, so the element type has to be confirmed before
    // the cast; a mismatch must end the test here.
    ASSERT_EQ(d.positionElementType(), BufferComponent::FLOAT3);
    // This refers to the vector object inside the descriptor, not to its elements, so it stays
    // usable after the later reserve even if that moves the elements.
    auto& positions = *static_cast<Tulm::FixedCapacityVector<math::float3>*>(d.positionStorage());
    EXPECT_TRUE(positions.push_back({1, 2, 3}));
    EXPECT_TRUE(positions.push_back({4, 5, 6}));
    EXPECT_EQ(d.positionReserve(5), 5u);
    EXPECT_EQ(positions.size(), 2u) << "elements are kept";
    EXPECT_EQ(positions[1], (math::float3{4, 5, 6}));
    EXPECT_TRUE(positions.push_back({7, 8, 9}));
    EXPECT_EQ(d.positionCount(), 3u);
    // Counts what was appended, not what was reserved: 3 elements of 12 bytes are 36, although
    // there is room for 5.
    EXPECT_EQ(d.positionByteSize(), 36u);
    EXPECT_EQ(d.data(VertexBufferAttribute::POSITION), positions.data());

    ASSERT_EQ(d.uv1ElementType(), BufferComponent::USHORT2);
    auto& uv1 = *static_cast<Tulm::FixedCapacityVector<math::ushort2>*>(d.uv1Storage());
    EXPECT_FALSE(uv1.push_back({1, 2})) << "appending needs room reserved first";
    // The count is 4294967296, whose low 32 bits are all zero. The refusal reports 0 and leaves
    // the array usable, as the next reserve shows.
    EXPECT_EQ(d.uv1Reserve(uint64_t(UINT32_MAX) + 1), 0u) << "a size past 32 bits is refused";
    EXPECT_EQ(d.reserve(VertexBufferAttribute::UV1, 2), 2u);
    EXPECT_TRUE(uv1.push_back({1, 2}));
    // One element of two 16-bit words is 4 bytes, half of the room reserved.
    EXPECT_EQ(d.byteSize(VertexBufferAttribute::UV1), 4u);
}

TEST(VertexBufferDescriptor, BuffersFromDescriptors) {
    filament::Engine& engine = *sharedContext()->getEngine();
    Tulm::VertexBufferDescriptorHalfHalf empty;
    EXPECT_EQ(empty.createBuffer(engine), nullptr) << "no positions, no vertex buffer";
    Tulm::IndexBufferDescriptorImpl<unsigned int> noIndices;
    EXPECT_EQ(noIndices.createBuffer(engine), nullptr);

    Tulm::VertexBufferDescriptorHalfHalf d;
    // Room is made for all four attributes, but only positions and tangents are filled below,
    // which leaves the UV arrays reserved yet empty for the upload.
    for (size_t k = 0; k < d.attributeCount(); ++k) {
        d.reserve(d.attributeAt(k), 3);
    }
    auto& positions = *static_cast<Tulm::FixedCapacityVector<math::float3>*>(d.positionStorage());
    auto& tangents = *static_cast<Tulm::FixedCapacityVector<math::short4>*>(d.tangentsStorage());
    for (int k = 0; k < 3; ++k) {
        positions.push_back({float(k), 0, 0});
        // Tangents are normalized shorts, so 32767 reads as 1.0 and the four values form the
        // identity quaternion (0, 0, 0, 1).
        tangents.push_back({0, 0, 0, 32767});
    }
    filament::VertexBuffer* vb = d.createBuffer(engine);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->getVertexCount(), 3u);
    d.upload(engine, vb, nullptr, nullptr); // the empty UV arrays are left out

    Tulm::IndexBufferDescriptorImpl<unsigned int> indices;
    ASSERT_EQ(indices.indexType(), BufferComponent::UINT);
    indices.reserve(3);
    auto& list = *static_cast<Tulm::FixedCapacityVector<unsigned int>*>(indices.storage());
    for (unsigned int k : {0u, 1u, 2u}) {
        list.push_back(k);
    }
    EXPECT_EQ(indices.byteSize(), 12u);
    filament::IndexBuffer* ib = indices.createBuffer(engine);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(ib->getIndexCount(), 3u);
    int released = 0;
    // The release callback adds the byte count to the integer passed as user data, so the total
    // shows both that it ran and for how much: 3 indices * 4 bytes = 12.
    indices.upload(
        engine, ib, [](void*, size_t size, void* user) { *static_cast<int*>(user) += int(size); }, &released);
    // The release may come after upload has returned, so the engine is drained before the total is
    // read and before `released` leaves scope.
    engine.flushAndWait();
    EXPECT_EQ(released, 12);
    // The engine is shared with other tests, so this one has to destroy the buffers it created.
    engine.destroy(vb);
    engine.destroy(ib);
}

// A full vector refuses push_back and keeps its contents, so callers must check the result or
// reserve enough beforehand.
TEST(FixedCapacityVector, GrowsOnlyWhenAsked) {
    Tulm::FixedCapacityVector<int> v;
    EXPECT_FALSE(v.push_back(1));
    EXPECT_EQ(v.reserve(2), 2u);
    EXPECT_TRUE(v.push_back(1));
    EXPECT_TRUE(v.push_back(2));
    EXPECT_FALSE(v.push_back(3));
    EXPECT_EQ(v.size(), 2u);
    // The unchanged pointer proves that a smaller reserve does not reallocate, so element pointers
    // remain valid across it.
    const int* before = v.data();
    EXPECT_EQ(v.reserve(1), 2u);
    EXPECT_EQ(v.data(), before);
    Tulm::FixedCapacityVector<int> moved(std::move(v));
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[1], 2);
    // Reading the source after the move is deliberate: it must be left empty, not still counting
    // elements that now belong to the other vector.
    EXPECT_EQ(v.size(), 0u);
}
