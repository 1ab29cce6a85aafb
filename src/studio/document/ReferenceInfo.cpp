#include "studio/document/ReferenceInfo.h"

#include "studio/document/Statable.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace Tulm::Studio::IntegrationUI {

ReferenceInfoRegistry::ReferenceInfoRegistry() : entries(16) {
    entries.max_load_factor(0.5f);
}

ReferenceInfoRegistry& ReferenceInfoRegistry::instance() {
    static ReferenceInfoRegistry registry;
    return registry;
}

ReferenceInfo* ReferenceInfoRegistry::next() {
    if (handedOut == capacity()) {
        // calloc leaves the zero pages untouched until a record is first used.
        auto* block = static_cast<ReferenceInfo*>(std::calloc(BlockSize, sizeof(ReferenceInfo)));
        if (!block) {
            throw std::bad_alloc();
        }
        blocks.emplace_back(block);
    }
    ReferenceInfo* info = &blocks[handedOut / BlockSize][handedOut % BlockSize];
    ++handedOut;
    return info;
}

ReferenceInfo* ReferenceInfo::acquire(const Statable* object) {
    if (ReferenceInfoRegistry::instance().suspended) {
        return nullptr;
    }
    return allocate(object);
}

ReferenceInfo* ReferenceInfo::allocate(const Statable* object) {
    auto& registry = ReferenceInfoRegistry::instance();
    ReferenceInfo* info = nullptr;
    auto& given = registry.given;
    // An object at the address a record came from never gets that record back: it could pass for the old one
    // with whoever kept the pointer without the generation.
    // A few of the newest are looked at; the memory allocator tends to hand back the address freed last.
    for (size_t k = 2; k <= given.size() && k <= 8 && given.back().second == object; ++k) {
        std::swap(given.back(), given[given.size() - k]);
    }
    if (!given.empty() && given.back().second != object) {
        const auto [record, previous] = given.back();
        given.pop_back();
        // The old address stops answering through this record: it would read as the new object's.
        auto it = registry.entries.find(previous);
        if (it != registry.entries.end() && it->second == record) {
            registry.entries.erase(it);
        }
        record->revision = 0;
        record->flags = 0;
        ++record->generation;
        info = record;
    } else {
        info = registry.next();
    }
    if (object) {
        registry.entries.insert_or_assign(object, info);
    }
    return info;
}

void ReferenceInfo::release(const Statable* object, ReferenceInfo* info) {
    if (!info) {
        return;
    }
    info->flags |= Disposed;
    ReferenceInfoRegistry::instance().given.emplace_back(info, object);
}

ReferenceInfo* ReferenceInfo::find(const Statable* object) {
    auto& entries = ReferenceInfoRegistry::instance().entries;
    auto it = entries.find(object);
    return it == entries.end() ? nullptr : it->second;
}

bool ReferenceInfo::hasEntry(const Statable* object) {
    return find(object) != nullptr;
}

bool ReferenceInfo::dispose(const Statable* object) {
    const ReferenceInfo* info = find(object);
    if (!info) {
        return false;
    }
    if (info->isDisposed()) {
        std::puts("ReferenceInfo::dispose() -> true");
        return false;
    }
    return true;
}

void ReferenceInfo::clear() {
    auto& registry = ReferenceInfoRegistry::instance();
    // A live object's record is about to be handed out again; detach the object so that its later touches and
    // its destruction cannot reach the record of whichever object gets it next. The map holds the newest record
    // of each address, and a record that is not disposed belongs to an object that still exists.
    for (const auto& [object, info] : registry.entries) {
        if (!info->isDisposed() && object->info == info) {
            const_cast<Statable*>(object)->info = nullptr;
        }
    }
    // Records past the count were never handed out and are still zero.
    size_t remaining = registry.handedOut;
    for (auto& block : registry.blocks) {
        const size_t used = remaining < ReferenceInfoRegistry::BlockSize ? remaining : ReferenceInfoRegistry::BlockSize;
        std::memset(static_cast<void*>(block.get()), 0, used * sizeof(ReferenceInfo));
        remaining -= used;
        if (remaining == 0) {
            break;
        }
    }
    registry.handedOut = 0;
    registry.entries.clear();
    registry.given.clear();
}

bool ReferenceInfo::suspend() {
    auto& registry = ReferenceInfoRegistry::instance();
    const bool was = registry.suspended;
    registry.suspended = true;
    return !was;
}

void ReferenceInfo::resume() {
    auto& registry = ReferenceInfoRegistry::instance();
    if (!registry.suspended) {
        return;
    }
    registry.suspended = false;
    clear();
}

bool ReferenceInfo::isSuspended() {
    return ReferenceInfoRegistry::instance().suspended;
}

} // namespace Tulm::Studio::IntegrationUI
