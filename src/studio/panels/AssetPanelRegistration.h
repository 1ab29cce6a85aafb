#pragma once

namespace Tulm::Studio::IntegrationUI {

// Registers the inspector panels of layers, geometries, annotations, assets and the asset items (models, images,
// vector maps, and several models at once). Once at start-up; later calls change nothing.
void RegisterAssetPanels();

} // namespace Tulm::Studio::IntegrationUI
