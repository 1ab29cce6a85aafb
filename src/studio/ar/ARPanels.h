#pragma once

namespace Tulm::Studio::IntegrationUI {

// Enters the seventeen property panels of the AR classes in the inspector's registries, single and
// multi-selection panel of a class one after the other: the model appendix, the stage, project and custom-range
// appendices, the four configurations, the tour and the course, then video, audio and info-panel items. A class
// that has a panel keeps it.
void registerARPanels();

} // namespace Tulm::Studio::IntegrationUI
