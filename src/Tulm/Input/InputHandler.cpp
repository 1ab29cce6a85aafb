/*
 * Keeps the handler's extra receivers in a locked registration list and hands out copies, so
 * callers walk them without the lock.
 */
#include "Tulm/Input/InputHandler.h"

#include <algorithm>

namespace Tulm {

InputHandler::~InputHandler() = default;

void InputHandler::addReceiver(InputReceiver* receiver) {
    std::lock_guard lock(receiverMutex);
    receivers.push_back(receiver);
    receiversChanged = true;
}

// A receiver registered twice stays registered once after this; an unknown one changes nothing.
void InputHandler::removeReceiver(InputReceiver* receiver) {
    std::lock_guard lock(receiverMutex);
    auto it = std::find(receivers.begin(), receivers.end(), receiver);
    if (it != receivers.end()) {
        receivers.erase(it);
        receiversChanged = true;
    }
}

void InputHandler::copyReceivers(std::vector<InputReceiver*>& out) {
    std::lock_guard lock(receiverMutex);
    if (receiversChanged) {
        workingReceivers = receivers;
        receiversChanged = false;
    }
    out.assign(workingReceivers.begin(), workingReceivers.end());
}

} // namespace Tulm
