/*
 * Turns what one frame saw of a window drag into a mask of steps, keeping only the state and a
 * capture flag between calls. Some states pass straight on to the next within one call while
 * others end it, so a single run can start a move and also hand the window to a host. A torn-off
 * window then waits, call by call, for a drop target or the end of the drag.
 */
#include "studio/shell/MigrationMachine.h"

namespace Tulm::Studio::IntegrationUI {

const char* MigrationMachine::stateName(int state) {
    static constexpr const char* kNames[] = {"None", "Moving", "InIn0", "InOut0", "OutOut0", "OutIn0"};
    // The table is indexed by State value, so its order must follow the enum.
    return state >= 0 && state <= OutIn0 ? kNames[state] : "Unknown";
}

uint32_t MigrationMachine::run(const Input& input) {
    uint32_t steps = 0;
    for (;;) {
        switch (state_) {
        case None:
            if (!input.movingListed) {
                return steps;
            }
            steps |= StartMoving;
            state_ = Moving;
            break;
        case Moving:
            if (capture_ && input.buttonUp) {
                steps |= StopCapture;
                capture_ = false;
            }
            if (input.dragEnded) {
                steps |= EndMoving;
                state_ = None;
                return steps;
            }
            if (input.soleWindowOfTemporary) {
                // The whole temporary window follows the mouse from the next frame on.
                state_ = InOut0;
                return steps;
            }
            if (!input.farOutside) {
                return steps;
            }
            state_ = input.overHost ? InIn0 : InOut0;
            break;
        case InIn0:
            steps |= MoveToHost;
            state_ = None;
            return steps;
        case InOut0:
            steps |= TearOff;
            state_ = OutOut0;
            return steps;
        case OutOut0:
            // Tested before the drop target: letting go over one gives DropFinished, not
            // DropOnHost.
            if (input.dragEnded) {
                steps |= DropFinished | StopCapture;
                capture_ = false;
                state_ = None;
                return steps;
            }
            if (!input.dropTarget) {
                return steps;
            }
            state_ = OutIn0;
            break;
        case OutIn0:
            steps |= DropOnHost;
            // Outlasts the return to None; a later Moving pass with the button up turns it into
            // StopCapture.
            capture_ = true;
            state_ = None;
            return steps;
        default:
            state_ = None;
            return steps;
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
