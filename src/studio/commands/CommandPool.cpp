/*
 * Provides fixed-size slots for commands, cut from 64-byte aligned blocks. Each slot has a
 * generation number, and 0 marks it as free. Blocks stay in the order they were made, while
 * byAddress lists their numbers sorted by address, so a pointer can be traced to its slot by
 * binary search.
 */
#include "studio/commands/CommandPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Tulm::Studio {

namespace {

// Room for the 64-byte alignment and the stored raw address in front of the block.
constexpr size_t kRawBlockSize = CommandPool::kBlockSize + 64 + 8 - 1;

// The pointer that malloc returned lies in the 8 bytes before the aligned start; free needs that
// one.
void freeBlock(std::byte* aligned) {
    void* raw = nullptr;
    std::memcpy(&raw, aligned - 8, sizeof raw);
    std::free(raw);
}

} // namespace

// Frees memory only and runs no command destructors, so commands have to be released before the
// pool goes.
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
    // Leaves at least 8 bytes in front for the raw pointer. A raw address of 1040 gives 1111,
    // rounded down to 1088, with the pointer stored at 1080.
    auto aligned = reinterpret_cast<std::byte*>((address + 8 + 63) & ~uintptr_t(63));
    std::memcpy(aligned - 8, &raw, sizeof raw);
    // make_unique zeroes the generations, so the new slots start out free.
    blocks.push_back(Block{aligned, std::make_unique<uint64_t[]>(kSlotsPerBlock)});
    const auto number = uint32_t(blocks.size() - 1);
    byAddress.insert(std::upper_bound(byAddress.begin(), byAddress.end(), aligned,
                                      [this](const std::byte* a, uint32_t b) { return a < blocks[b].aligned; }),
                     number);
    // Reserves for the slots of all blocks, so handing slots back later needs no allocation.
    freeSlots.reserve(kSlotsPerBlock * blocks.size());
    for (size_t i = 0; i < kSlotsPerBlock; ++i) {
        freeSlots.push_back(aligned + kSlotSize * i);
    }
}

uint64_t* CommandPool::findSlotGeneration(const void* address) const {
    const auto at = reinterpret_cast<uintptr_t>(address);
    // The last block starting at or before the address.
    auto after = std::upper_bound(byAddress.begin(), byAddress.end(), at, [this](uintptr_t a, uint32_t b) {
        return a < reinterpret_cast<uintptr_t>(blocks[b].aligned);
    });
    if (after == byAddress.begin()) {
        return nullptr;
    }
    const Block& block = blocks[*(after - 1)];
    const uintptr_t inBlock = at - reinterpret_cast<uintptr_t>(block.aligned);
    // Blocks need not be adjacent, so an address after this block's start may still lie beyond its
    // end.
    if (inBlock >= kBlockSize) {
        return nullptr;
    }
    // Remembered even if the address turns out not to be the start of a slot, for which null is
    // returned.
    lastSlots = block.aligned;
    lastGenerations = block.generations.get();
    return inBlock % kSlotSize == 0 ? lastGenerations + inBlock / kSlotSize : nullptr;
}

uint64_t CommandPool::generation(const CommandBase* command) const {
    const uint64_t* generation = slotGeneration(command);
    // Gives 0 for a free slot as well as for an address that is not a slot of this pool.
    return generation ? *generation : 0;
}

void CommandPool::releaseAll() {
    for (Block& block : blocks) {
        for (size_t i = 0; i < kSlotsPerBlock; ++i) {
            if (block.generations[i] == 0) {
                continue;
            }
            std::byte* slot = block.aligned + kSlotSize * i;
            // The destructor must run before the slot is zeroed, since the virtual call reads the
            // object. The blocks themselves are kept for reuse.
            reinterpret_cast<CommandBase*>(slot)->~CommandBase();
            std::memset(slot, 0, kSlotSize);
            freeSlots.push_back(slot);
            block.generations[i] = 0;
        }
    }
    live = 0;
}

} // namespace Tulm::Studio
