/*
 * Makes a Filament index buffer sized from the gathered array, then fills it in a separate call,
 * so creation has to come first.
 */
#include "Tulm/Resource/IndexBufferDescriptor.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>

#include <algorithm>

namespace Tulm {

filament::IndexBuffer* IndexBufferDescriptor::createBuffer(filament::Engine& engine) const {
    if (count() == 0) {
        return nullptr;
    }
    return filament::IndexBuffer::Builder()
        .indexCount(count())
        .bufferType(filament::IndexBuffer::IndexType(indexType()))
        .build(engine);
}

void IndexBufferDescriptor::upload(filament::Engine& engine, filament::IndexBuffer* buffer,
                                   BufferReleaseCallback callback, void* user) const {
    // The smaller count wins: 12 indices into a buffer of 9 upload 9 * 4 = 36 bytes. A null buffer
    // counts as 0 and returns before the callback is handed over.
    const size_t n = buffer ? std::min<size_t>(count(), buffer->getIndexCount()) : 0;
    if (n == 0 || !data()) {
        return;
    }
    buffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(data(), n * elementSize(), callback, user), 0);
}

} // namespace Tulm
