#include "studio/commands/CommandPool.h"

#include <cstdlib>
#include <cstring>

namespace Tulm::Studio {

namespace {

// Room for the 64-byte alignment and the stored raw address in front of the block.
constexpr size_t kRawBlockSize = CommandPool::kBlockSize + 64 + 8 - 1;

void freeBlock(std::byte* aligned) {
    void* raw = nullptr;
    std::memcpy(&raw, aligned - 8, sizeof raw);
    std::free(raw);
}

} // namespace

CommandPool::~CommandPool() {
    for (const Block& block : blocks) {
        freeBlock(block.aligned);
    }
}

void CommandPool::grow() {
    void* raw = std::malloc(kRawBlockSize);
    if (!raw) {
        throw std::bad_alloc(); // as any other allocation of the editor that cannot be met
    }
    auto address = reinterpret_cast<uintptr_t>(raw);
    auto aligned = reinterpret_cast<std::byte*>((address + 8 + 63) & ~uintptr_t(63));
    std::memcpy(aligned - 8, &raw, sizeof raw);
    blocks.push_back(Block{aligned});
    freeSlots.reserve(kSlotsPerBlock * blocks.size());
    live.reserve(kSlotsPerBlock * blocks.size());
    for (size_t i = 0; i < kSlotsPerBlock; ++i) {
        freeSlots.push_back(aligned + kSlotSize * i);
    }
}

void* CommandPool::take() {
    if (freeSlots.empty()) {
        grow();
    }
    void* slot = freeSlots.back();
    freeSlots.pop_back();
    live.emplace(slot, nextGeneration++);
    return slot;
}

uint64_t CommandPool::generation(const CommandBase* command) const {
    auto found = live.find(const_cast<CommandBase*>(command));
    return found == live.end() ? 0 : found->second;
}

void CommandPool::release(CommandBase* command) {
    auto found = live.find(command);
    if (found == live.end()) {
        return;
    }
    live.erase(found);
    command->~CommandBase();
    // The type information and the flags: a stale pointer to the slot no longer looks like a command.
    std::memset(static_cast<void*>(command), 0, sizeof(CommandBase));
    freeSlots.push_back(command);
}

void CommandPool::releaseAll() {
    for (const auto& [slot, generation] : live) {
        static_cast<CommandBase*>(slot)->~CommandBase();
        std::memset(slot, 0, kSlotSize);
        freeSlots.push_back(slot);
    }
    live.clear();
}

} // namespace Tulm::Studio
