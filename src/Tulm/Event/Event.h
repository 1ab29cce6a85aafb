#pragma once

#include <math/vec3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Tulm {

class Base;

// The payload interface of an event that carries a value inside itself.
class Parcel {
public:
    virtual ~Parcel() = default;
    // A small code naming the value type (16 for filament::math::double3, 0 for types without a code).
    virtual int kind() const = 0;
    virtual void* data() = 0;
    virtual Parcel* self() { return this; }
};

template <typename T>
struct ParcelKind {
    static constexpr int value = 0;
};
template <>
struct ParcelKind<filament::math::double3> {
    static constexpr int value = 16;
};

// One value of T carried as a parcel.
template <typename T>
class ParcelTemplate final : public Parcel {
public:
    explicit ParcelTemplate(T v) : value(std::move(v)) {}
    int kind() const override { return ParcelKind<T>::value; }
    void* data() override { return &value; }

private:
    T value;
};

// One pooled notification. A null target reaches every handler of its type; any other target only the handlers
// bound to it. Events are taken from `EventManager::EventPool`, posted, delivered at the next dispatch and returned
// to the pool at the dispatch after that.
struct Event {
    static constexpr uint16_t INLINE_PARCEL = 0x2;
    static constexpr uint16_t HAS_PAYLOAD = 0x4;
    static constexpr size_t kStorageSize = 96;

    alignas(std::max_align_t) unsigned char storage[kStorageSize];
    void* payload;
    Base* source;
    Base* target;
    uint16_t type;
    uint16_t priority;
    uint16_t flags;

    template <typename T>
    void setParcel(T value) {
        static_assert(sizeof(ParcelTemplate<T>) <= kStorageSize, "the parcel does not fit in an event");
        destroyParcel();
        new (storage) ParcelTemplate<T>(std::move(value));
        flags |= INLINE_PARCEL;
    }

    // The inline parcel, or null.
    Parcel* parcel() { return (flags & INLINE_PARCEL) ? std::launder(reinterpret_cast<Parcel*>(storage)) : nullptr; }

    void setPayload(void* p) {
        payload = p;
        flags |= HAS_PAYLOAD;
    }
    void* getPayload() const { return (flags & HAS_PAYLOAD) ? payload : nullptr; }

    void destroyParcel() {
        if (flags & INLINE_PARCEL) {
            std::destroy_at(parcel());
            flags &= static_cast<uint16_t>(~INLINE_PARCEL);
        }
        std::memset(storage, 0, sizeof(storage));
    }
};

} // namespace Tulm
