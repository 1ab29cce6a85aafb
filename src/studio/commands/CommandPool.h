#pragma once

#include "studio/commands/CommandBase.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Tulm::Studio {

// A command type that can live in a pool slot.
template <typename T>
concept PooledCommand = std::derived_from<T, CommandBase> && sizeof(T) <= 512 && alignof(T) <= 64;

// Fixed 512-byte slots in 64 KiB blocks for every command, so that editing never allocates a command on its own.
// Released slots are reused last in, first out. Blocks stay until the pool goes. Each slot's liveness is its
// generation, kept beside the block's slots, so handing out and giving back touch no table. Main thread only.
class CommandPool {
public:
    static constexpr size_t kSlotSize = 512;
    static constexpr size_t kSlotsPerBlock = 128;
    static constexpr size_t kBlockSize = kSlotSize * kSlotsPerBlock;

    CommandPool() = default;
    // Frees the blocks without running the destructors of commands still live.
    ~CommandPool();
    CommandPool(const CommandPool&) = delete;
    CommandPool& operator=(const CommandPool&) = delete;

    // Adds one block, whose last slot is handed out first.
    void grow();

    template <PooledCommand T, typename... Args> T* create(Args&&... args) {
        void* slot = take();
        T* command = new (slot) T(std::forward<Args>(args)...);
        if constexpr (KeepsBaseReleaseOf<T>) {
            command->flags |= CommandBase::KeepsBaseRelease;
        }
        return command;
    }

    // Runs the destructor and frees the slot; an object that is not live is left alone.
    void release(CommandBase* command) {
        uint64_t* generation = slotGeneration(command);
        if (!generation || *generation == 0) {
            return;
        }
        *generation = 0;
        --live;
        command->~CommandBase();
        // The type information and the flags: a stale pointer to the slot no longer looks like a command.
        std::memset(static_cast<void*>(command), 0, sizeof(CommandBase));
        freeSlots.push_back(command);
    }
    // Frees every slot (zeroed). Only sound when no manager refers to a live command.
    void releaseAll();

    bool isLive(const CommandBase* command) const { return generation(command) != 0; }
    // A number that changes every time a slot is handed out: 0 when the command is not live. A holder that keeps a
    // command across frames compares it to tell its own command from a later one in the same slot.
    uint64_t generation(const CommandBase* command) const;

    size_t blockCount() const { return blocks.size(); }
    const std::byte* block(size_t index) const { return blocks[index].aligned; }
    size_t freeCount() const { return freeSlots.size(); }
    size_t freeCapacity() const { return freeSlots.capacity(); }
    size_t liveCount() const { return live; }

private:
    struct Block {
        std::byte* aligned = nullptr; // the raw address is stored in the 8 bytes before it
        // Per slot: the generation it was handed out with, 0 while it is free.
        std::unique_ptr<uint64_t[]> generations;
    };

    // Inline, as the pool's part of every command's life: the last block found answers most calls.
    void* take() {
        if (freeSlots.empty()) {
            grow();
        }
        void* slot = freeSlots.back();
        freeSlots.pop_back();
        *slotGeneration(slot) = nextGeneration++;
        ++live;
        return slot;
    }
    // The generation word of the slot that starts at `address`; null for any other address.
    uint64_t* slotGeneration(const void* address) const {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(lastSlots);
        if (lastSlots && offset < kBlockSize) {
            return offset % kSlotSize == 0 ? lastGenerations + offset / kSlotSize : nullptr;
        }
        return findSlotGeneration(address);
    }
    // The same through the blocks in address order; remembers the block found.
    uint64_t* findSlotGeneration(const void* address) const;

    std::vector<Block> blocks;
    // Block numbers in address order, for finding the block of an address.
    std::vector<uint32_t> byAddress;
    // The block last found: slots come and go in runs from one block.
    mutable const std::byte* lastSlots = nullptr;
    mutable uint64_t* lastGenerations = nullptr;
    std::vector<void*> freeSlots;
    size_t live = 0;
    uint64_t nextGeneration = 1;
};

} // namespace Tulm::Studio
