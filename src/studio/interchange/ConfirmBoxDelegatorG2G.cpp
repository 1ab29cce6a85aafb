/*
 * Exports one stage as a GLB file by writing it as GeoJSON in memory and passing that to the glTF
 * converter. The box fills a settings row per layer when a stage is chosen, and the table and
 * sliders then edit those settings in place. Confirming copies the stage pointer and settings into
 * a G2GExporter and requests a save dialog. The dialog's answer runs exportFile, which checks the
 * target and the stage again before converting.
 */
#include "studio/interchange/ConfirmBoxDelegatorG2G.h"

#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/ExporterGeoJSON.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/files/FileSystem.h"

#include "gltf-converter/Convert.h"

#include "Tulm/Core/Logger.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* StyleColumns[] = {"Fill", "Stroke", "Wall", "Volume"};

bool isLiveStage(const Stage* stage, const Project* project) {
    return stage && project && !stage->isRemoved() &&
           std::find(project->stages.begin(), project->stages.end(), stage) != project->stages.end();
}

} // namespace

// The standard sRGB curve for a component from 0 to 1: a straight line near black and a power
// curve above it. For example 0.02 becomes about 0.0015 and 0.5 becomes about 0.214.
float ConfirmBoxDelegatorG2G::LinearFromSRGB(float c) {
    return c < 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

ConfirmBoxDelegatorG2G::ConfirmBoxDelegatorG2G(int32_t id, uint32_t flags) : ConfirmBoxDelegatorBase(id, flags) {}

void ConfirmBoxDelegatorG2G::chooseStage(Stage* chosen) {
    stage = chosen;
    stageChosen = true;
    // The rows belong to the previous stage, so they are dropped even when the new stage is null.
    settings.layers.clear();
    if (!stage) {
        return;
    }
    for (const Layer* layer : stage->layers) {
        if (!layer) {
            continue;
        }
        G2GLayerSetting row;
        row.isShapeLayer = layer->layerType == LayerType::Shape;
        // Only the lowest bit of usage excludes a layer: usage 3 starts unticked, usage 2 starts
        // ticked if it is a shape layer. The user can still tick an excluded layer in the table.
        row.excluded = (layer->usage & 1) != 0;
        row.enabled = row.isShapeLayer && !row.excluded;
        row.layerIndex = layer->orderNumber;
        row.ordinal = -1;
        // Styles count from 1 in the order of StyleColumns, so every row starts as "Fill".
        row.styleKind = 1;
        row.color = {LinearFromSRGB(layer->color.x), LinearFromSRGB(layer->color.y), LinearFromSRGB(layer->color.z)};
        settings.layers.push_back(row);
    }
}

// Without a stage there are no rows, so the box cannot be confirmed then either.
bool ConfirmBoxDelegatorG2G::isConfirmable() {
    return std::any_of(settings.layers.begin(), settings.layers.end(),
                       [](const G2GLayerSetting& row) { return row.enabled; });
}

void ConfirmBoxDelegatorG2G::onRender() {
    Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return;
    }
    // Takes the current stage on the first frame and again when the chosen one is no longer live.
    // The flag stops this from repeating every frame when there is no current stage.
    if (!stageChosen || (stage && !isLiveStage(stage, project))) {
        chooseStage(project->selection().currentStage());
    }
    ImGui::PushItemWidth(-FLT_MIN);
    ImGui::Text(" %s", TranslatedText("Export Target"));
    if (ImGui::BeginCombo(TranslatedLabel("Stage"), stage ? stage->displayName() : "")) {
        for (Stage* each : project->stages) {
            if (!each || each->isRemoved()) {
                continue;
            }
            ImGui::PushID(each->id);
            // Choosing the stage that is already shown must not rebuild the table, as that would
            // discard the ticks and styles set so far.
            if (ImGui::Selectable(each->displayName(), each == stage) && each != stage) {
                chooseStage(each);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (stage && ImGui::BeginTable("##g2g.table", 5, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("Layer", ImGuiTableColumnFlags_WidthStretch, 4.0f, 0);
        for (int k = 0; k < 4; ++k) {
            ImGui::TableSetupColumn(StyleColumns[k], ImGuiTableColumnFlags_WidthFixed, 40.0f, ImGuiID(k + 1));
        }
        ImGui::TableHeadersRow();
        // The smaller size bounds the loop, because the stage may have gained or lost layers since
        // the rows were built.
        const size_t rows = std::min(stage->layers.size(), settings.layers.size());
        for (size_t j = rows; j-- > 0;) {
            Layer* layer = stage->layers[j];
            G2GLayerSetting& row = settings.layers[j];
            if (!layer || !row.isShapeLayer) {
                continue;
            }
            ImGui::PushID(layer->id);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            char label[256];
            std::snprintf(label, sizeof label, "%s   %s", "", layer->displayName());
            ImGui::Checkbox(label, &row.enabled);
            for (int k = 1; k <= 4; ++k) {
                ImGui::TableSetColumnIndex(k);
                // The radio buttons of an unticked layer are only dimmed, not disabled, so the
                // click itself is also tested against row.enabled below. Nothing between the push
                // and the pop changes that flag, which keeps the two paired.
                if (!row.enabled) {
                    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.2f);
                }
                char radio[48];
                // Row and column make each button's id unique, and the leading ## hides it from
                // display.
                std::snprintf(radio, sizeof radio, "##g2g.table.%d.%d", int(j), k);
                if (ImGui::RadioButton(radio, row.styleKind == k) && row.enabled) {
                    row.styleKind = k;
                }
                if (!row.enabled) {
                    ImGui::PopStyleVar();
                }
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Text(" %s", TranslatedText("Layer Distance (Meter)"));
    // The slider moves the exponent, giving small distances as much travel as large ones: 0.01 m
    // sits at -2, and -1.5 gives about 0.032 m. The clamp keeps the logarithm away from zero and
    // negative values.
    float exponent = std::log10(std::clamp(settings.depthDiff, 0.001f, 1.0f));
    char shown[32];
    // Passed to the slider as its format string, so it shows the distance in metres instead of the
    // exponent. It holds just digits and a decimal mark, with nothing for the slider to
    // substitute.
    std::snprintf(shown, sizeof shown, "%.3f", double(settings.depthDiff));
    if (ImGui::SliderFloat("###g2g.slider.depth", &exponent, -3.0f, 0.0f, shown)) {
        settings.depthDiff = std::pow(10.0f, std::clamp(exponent, -3.0f, 0.0f));
    }
    ImGui::Text(" %s", TranslatedText("Saturation"));
    ImGui::SliderFloat("###g2g.slider.saturation", &settings.saturation, 0.0f, 1.0f, "%.3f");
    ImGui::PopItemWidth();
}

void ConfirmBoxDelegatorG2G::onClose(int result) {
    if (result != 2) {
        return;
    }
    // The dialog's answer works on this copy, held by the lambda, so it depends neither on the box
    // still existing nor on later edits to its settings.
    auto exporter = std::make_shared<G2GExporter>();
    exporter->stage = stage;
    exporter->settings = settings;
    NFD::FileBrowser::Options dialog;
    dialog.message = TranslatedText(title());
    dialog.filterList = "glb";
    dialog.flags = 1;
    NFD::FileBrowser::instance().request(
        NFD::FileBrowser::SAVE, dialog,
        [exporter](NFD::FileBrowser::Result answer, const std::vector<const char*>& paths) {
            // Null entries are dropped and the rest copied into strings, the form exportFile
            // takes.
            std::vector<std::string> copied;
            for (const char* path : paths) {
                if (path) {
                    copied.emplace_back(path);
                }
            }
            exporter->exportFile(answer, copied);
        });
}

void OpenStageExportG2G() {
    ConfirmBoxManager::instance().open<ConfirmBoxDelegatorG2G>();
}

bool G2GExporter::exportFile(int dialogResult, const std::vector<std::string>& paths) {
    if (dialogResult != 1 || paths.empty()) {
        return false;
    }
    std::filesystem::path path(paths.front());
    // Whatever follows the last dot of the file name is replaced, so "plan.v2" becomes "plan.glb"
    // and "plan" gains the extension.
    path.replace_extension(".glb");
    const std::string shown = FileSystem::normalizeUTF8(path.string());
    std::error_code error;
    // With an error code the query does not throw; a path that does not exist yet simply gives
    // false and the export goes on.
    if (std::filesystem::is_directory(path, error)) {
        Tulm::Logger::fatal("G2GExporter::export() -> is_directory() == true, {}", shown);
        return false;
    }
    // The user may have removed the stage or switched projects while the dialog was open.
    if (!isLiveStage(stage, GlobalContext::Instance()->project)) {
        Tulm::Logger::fatal("G2GExporter::export() -> the stage is gone, {}", shown);
        return false;
    }
    ExporterGeoJSON writer;
    writer.targets.push_back(stage);
    writer.options.annotationPolygonType = 0;
    writer.options.identifierType = 1;
    nlohmann::ordered_json ordered;
    if (!writer.write(ordered)) {
        Tulm::Logger::fatal("G2GExporter::export() -> the stage does not write as GeoJSON, {}", shown);
        return false;
    }
    // Names that are not UTF-8 (projects of other tools) are passed on with replacement characters: dump would
    // throw on them.
    nlohmann::json document = nlohmann::json::parse(
        ordered.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), nullptr, false);
    // The parse above runs with exceptions off, so a failure arrives as a discarded value. Reading
    // the text back also turns the ordered document into the plain json type the converter is
    // given.
    if (document.is_discarded()) {
        Tulm::Logger::fatal("G2GExporter::export() -> the stage's GeoJSON does not read back, {}", shown);
        return false;
    }
    std::string reason;
    // The document is moved into the converter and must not be used after this call.
    if (!g2g::ConvertToFile(std::move(document), settings, path.string(), &reason)) {
        Tulm::Logger::fatal("G2GExporter::export() -> not written : {}, {}", reason, shown);
        return false;
    }
    Tulm::Logger::info("G2GExporter::export() -> {}", shown);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
