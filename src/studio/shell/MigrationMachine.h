#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The window migrator's per-frame states over what the frame saw of the mouse and of the window being moved. It
// decides only: the migrator reads the inputs and carries out the returned steps between frames.
class MigrationMachine {
public:
    enum State : int { None = 0, Moving = 1, InIn0 = 2, InOut0 = 3, OutOut0 = 4, OutIn0 = 5 };

    // What one `render` of a window node saw.
    struct Input {
        // The UI library moves one of the windows drawn in this node (a title bar or a tab held).
        bool movingListed = false;
        // The drag is over: in a native drag the global left button is up, otherwise nothing is moved.
        bool dragEnded = false;
        // The global left button is up.
        bool buttonUp = false;
        // This node is a temporary window that hosts only the moving window.
        bool soleWindowOfTemporary = false;
        // The mouse is more than the tear-off distance outside this node's window.
        bool farOutside = false;
        // The node under the mouse shows a host screen other than this one.
        bool overHost = false;
        // A host window under the mouse that can take the natively dragged one.
        bool dropTarget = false;
    };

    // Steps to carry out, as bits.
    static constexpr uint32_t StartMoving = 0x1;
    static constexpr uint32_t StopCapture = 0x2;
    static constexpr uint32_t EndMoving = 0x4;
    static constexpr uint32_t MoveToHost = 0x8;
    static constexpr uint32_t TearOff = 0x10;
    static constexpr uint32_t DropFinished = 0x20;
    static constexpr uint32_t DropOnHost = 0x40;

    static const char* stateName(int state);

    // Runs states until one returns; the steps taken, as bits.
    uint32_t run(const Input& input);

    int state() const { return state_; }
    bool capturing() const { return capture_; }
    void setState(int state) { state_ = state; }
    void reset() {
        state_ = None;
        capture_ = false;
    }

private:
    int state_ = None;
    bool capture_ = false;
};

} // namespace Tulm::Studio::IntegrationUI
