#pragma once

#include <array>

namespace Tulm {
class CameraManipulator;
}

namespace Tulm::Studio::IntegrationUI {

// The camera manipulators of the main screen's four sub-views and which of them is the main one, as the focus of a
// street view needs them. It stands in for the editor's global context, which will fill it once it exists; empty
// slots are skipped. Main thread only.
struct MainViews {
    std::array<Tulm::CameraManipulator*, 4> views{};
    Tulm::CameraManipulator* main = nullptr;

    static MainViews& current();
};

} // namespace Tulm::Studio::IntegrationUI
