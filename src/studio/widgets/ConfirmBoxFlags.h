#pragma once

#include <cstdint>

namespace Tulm::Studio {

// Bits of a confirm box's flag word: what the manager draws and whether the box outlives its closing.
enum ConfirmBoxFlags : uint32_t {
    KeepOnClose = 0x1,
    NoCancel = 0x2,
    NoConfirm = 0x4,
    NoButtons = 0x10,
    Narrow = 0x100, // body 240 wide; wins over Wide
    Wide = 0x200,   // body 480 wide; 320 without either
    OpenRequest = 0x80000000u,
};

// What a box's `resolveResult` writes and its `onClose` receives; every value but 0 closes the box.
enum ConfirmBoxResult : int {
    ConfirmBoxOpen = 0,
    ConfirmBoxCancelled = 1,
    ConfirmBoxConfirmed = 2,
    ConfirmBoxFailed = 3,
};

} // namespace Tulm::Studio
