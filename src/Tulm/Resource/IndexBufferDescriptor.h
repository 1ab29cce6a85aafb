#pragma once

#include "Tulm/Resource/FixedCapacityVector.h"
#include "Tulm/Resource/VertexBufferDescriptor.h"

#include <cstddef>
#include <cstdint>

namespace filament {
class Engine;
class IndexBuffer;
} // namespace filament

namespace Tulm {

// CPU-side index data of a model: one array of 32-bit indices, gathered before the Filament index buffer is made
// from it. Filling code checks `indexType` (UINT) before it takes `storage` as a FixedCapacityVector<uint32_t>.
class IndexBufferDescriptor {
public:
    virtual ~IndexBufferDescriptor() = default;

    virtual void* data() = 0;
    virtual const void* data() const = 0;
    virtual uint32_t count() const = 0;
    virtual uint32_t byteSize() const = 0;
    virtual uint32_t elementSize() const = 0;
    virtual BufferComponent indexType() const = 0;
    virtual void* storage() = 0;
    // Grows the capacity to exactly `count` when it is smaller; never shrinks.
    virtual void reserve(uint64_t count) = 0;

    // Null without indices.
    filament::IndexBuffer* createBuffer(filament::Engine& engine) const;
    // Sets the whole buffer from the array; without a callback the array must outlive the upload. An array longer
    // than the buffer is cut to its index count.
    void upload(filament::Engine& engine, filament::IndexBuffer* buffer, BufferReleaseCallback callback,
                void* user) const;
};

template <typename T> class IndexBufferDescriptorImpl;

template <> class IndexBufferDescriptorImpl<unsigned int> final : public IndexBufferDescriptor {
public:
    void* data() override { return indices.data(); }
    const void* data() const override { return indices.data(); }
    uint32_t count() const override { return indices.size(); }
    uint32_t byteSize() const override { return indices.size() * 4; }
    uint32_t elementSize() const override { return 4; }
    BufferComponent indexType() const override { return BufferComponent::UINT; }
    void* storage() override { return &indices; }
    // Larger arrays would overflow a 32-bit byte size.
    void reserve(uint64_t n) override {
        if (n <= UINT32_MAX / 4) {
            indices.reserve(n);
        }
    }

private:
    FixedCapacityVector<unsigned int> indices;
};

} // namespace Tulm
