#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include "gltf-converter/ConvertOptions.h"

#include "Tulm/UI/Icons.h"

#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Stage;

// One layer's row of the 3D export: whether it is written, its style and its linear colour.
using G2GLayerSetting = g2g::ConvertOptions::Layer;

// The stage, the converter settings and the layer table of one confirmed 3D export; it writes the GLB once the
// save dialog has answered. Main thread only.
class G2GExporter {
public:
    // Writes the stage as GLB at the first path with its extension replaced by ".glb", when the dialog accepted.
    // False, with a line saying why and no file left, when the target is a folder or cannot be written.
    bool exportFile(int dialogResult, const std::vector<std::string>& paths);

    Stage* stage = nullptr;
    g2g::ConvertOptions settings;
};

// The "3D Format" export box: one stage, which of its shape layers are written in which polygon style, the distance
// between layers and the colour saturation. Confirm asks for the output file. Main thread only.
class ConfirmBoxDelegatorG2G : public ConfirmBoxDelegatorBase {
public:
    ConfirmBoxDelegatorG2G(int32_t id, uint32_t flags);

    void onRender() override;
    // On Confirm, posts the save request whose answer runs a copy of the export.
    void onClose(int result) override;
    bool isConfirmable() override;
    const char* title() override { return "Export A Stage As 3D Format"; }
    const char* icon() override { return Icons::Model; }

    // Takes the stage and builds its layer table afresh.
    void chooseStage(Stage* chosen);
    // The sRGB component in linear light.
    static float LinearFromSRGB(float c);

    g2g::ConvertOptions settings;
    Stage* stage = nullptr;

private:
    bool stageChosen = false;
};

// The "Export" menu's "3D Format" entry.
void OpenStageExportG2G();

} // namespace Tulm::Studio::IntegrationUI
