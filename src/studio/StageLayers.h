#pragma once

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class Layer;
class Stage;

// New layers of a stage, made the way the upgrade and the new-layer popup make them. Main thread only.
class StageLayers {
public:
    // A new layer in the stage's project, named ("Layer #n" when empty), with the next stage colour, at the index
    // of the stage's layers (-1 or past the end: last), added at once. `record` asks for the addition to enter the
    // undo history; until the layer commands exist it is added without a history entry either way.
    static Layer* createLayer(Stage* stage, const std::string& name, int32_t index, bool record);
    // Empties the map editor's undo history.
    static void clearHistory();
};

} // namespace Tulm::Studio::IntegrationUI
