#pragma once

#include "Tulm/Input/InputRecord.h"
#include "Tulm/Window/WindowEventHandler.h"

#include <vector>

namespace Tulm::Studio {

class Subwindow;

// The event handler of a studio sub-window: the input records of the main window's handler, the text input
// composer fed (its flush stays with the main window's handler), and a close of the window hides it instead of
// destroying it, so that the editor window it hosts can come back.
class WindowEventHandlerSubwindow : public Tulm::WindowEventHandler {
public:
    explicit WindowEventHandlerSubwindow(Subwindow* owner) : owner(owner) {}

    void handle(Tulm::Window* window) override;

    Subwindow* getOwner() const { return owner; }

private:
    Subwindow* owner;
    std::vector<Tulm::InputRecord> records;
};

} // namespace Tulm::Studio
