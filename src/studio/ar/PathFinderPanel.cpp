// The path finder's tool panel: the client, the connection type, the remote service, the two ends and the search.
#include "studio/ar/ARWidgets.h"
#include "studio/ar/PathFinderContext.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/document/Stage.h"
#include "studio/widgets/RenderFinder.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The position in this list is the ClientType value written to clientType, so the order must
// follow that enum.
constexpr const char* kClientTypes[] = {"Local", "Remote"};
// The position in this list is passed on as the connection type. The count of 4 given to the combo
// must match its length.
constexpr const char* kConnectionTypes[] = {"Any", "Escalator Only", "Elevator Only", "Stair Only"};

// The first slot of the key this frame is a key-down: a held key does not repeat.
bool keyWentDown(const Tulm::InputState& input, int code) {
    for (const Tulm::KeySlot& slot : input.keys) {
        if (slot.inUse() && slot.code == code) {
            return slot.phase() == Tulm::KeySlot::PRESSED;
        }
    }
    return false;
}

} // namespace

// Draws one end's stage, position and pick button. The index is both the ImGui ID, which keeps the
// equal labels of the two rows apart, and the PickTarget value the button selects.
void PathFinderContext::renderEndpointRow(PathEndpoint& endpoint, int index) {
    ImGui::PushID(index);
    const ImGuiStyle& style = ImGui::GetStyle();
    Tulm::Widgets::GroupPanel::begin(ImVec2(style.FramePadding.x, style.FramePadding.y));
    // Edits a copy, because setStart() and setEnd() compare the new value with the stored one.
    // Writing into `endpoint` directly would make them see no change and keep a route found for
    // the old end.
    PathEndpoint edited = endpoint;
    Stage* chosen = nullptr;
    if (StageCombo(TranslatedLabel("Stage"), edited.stage, &chosen, nullptr, "-")) {
        edited.stage = chosen;
    }
    double position[3] = {edited.x, edited.y, edited.z};
    if (Tulm::Widgets::DragDouble3(TranslatedLabel("Position"), position, "%.3f", 0, 0.1f)) {
        edited.x = position[0];
        edited.y = position[1];
        edited.z = position[2];
    }
    const bool picking = pickTarget == index;
    const ImVec4 active = index == PickEnd ? ImVec4(1.0f, 0.25f, 0.25f, 1.0f) : ImVec4(0.25f, 0.25f, 1.0f, 1.0f);
    const ImVec4 button = picking ? active : ImVec4(0, 0, 0, 0);
    // The same colour serves the normal, hovered and pressed states, so the button shows only
    // whether it is the active pick target. The four pushes here are matched by PopStyleColor(4).
    ImGui::PushStyleColor(ImGuiCol_Button, button);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, button);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, button);
    ImGui::PushStyleColor(ImGuiCol_Text, picking ? ImVec4(1, 1, 1, 1) : ImGui::ColorConvertU32ToFloat4(0x7fffffffu));
    char pick[32];
    // ImGui takes the ID from the part starting at the three hashes, so the icon does not affect
    // the button's identity.
    std::snprintf(pick, sizeof pick, "%s###button.pick", Icons::RouteEndpoint);
    if (ImGui::Button(pick)) {
        pickTarget = index;
    }
    ImGui::PopStyleColor(4);
    Tulm::Widgets::GroupPanel::end(ImVec4(0, 0, 0, 0), 0, style.FrameRounding);
    ImGui::PopID();
    if (index == PickStart) {
        setStart(edited);
    } else {
        setEnd(edited);
    }
}

void PathFinderContext::findPathAndReport() {
    if (findPath()) {
        return;
    }
    // The endpoints are checked again only to choose the message, as findPath() returns the same
    // false for both failures.
    const char* why =
        hasValidEndpoints() ? "No route between the start and the end" : "Set the start and the end on a stage first";
    Notification::post(Notification::WARNING, TranslatedText("Find Path"), TranslatedText(why));
}

// Keys are handled at the end of this function, so a collapsed section returns early and SPACE and
// RETURN do nothing there.
void PathFinderContext::renderPanel() {
    if (!TranslatedCollapsingHeader("Path Finder", true)) {
        return;
    }
    RenderNameCombo(TranslatedLabel("Client Type"), kClientTypes, 2, clientType);
    if (TranslatedCollapsingHeader("Properties", true)) {
        // Works on a copy so that a choice goes through setConnectionType(), which also hands it
        // to the remote client.
        int32_t type = localClient->connectionType();
        if (RenderNameCombo(TranslatedLabel("Connection Type"), kConnectionTypes, 4, type)) {
            setConnectionType(type);
        }
        if (clientType == Remote) {
            std::string url = remoteClient->url;
            if (Tulm::Widgets::InputText(TranslatedLabel("URL"), &url)) {
                setRemoteUrl(url);
            }
            double tolerance = remoteClient->tolerance;
            if (Tulm::Widgets::DragDouble(TranslatedLabel("Simplification Tolerance"), &tolerance, "%.3f", 0, 0.1f)) {
                setRemoteTolerance(tolerance);
            }
        }
    }
    renderEndpointRow(start, PickStart);
    renderEndpointRow(end, PickEnd);
    char label[128];
    std::snprintf(label, sizeof label, "%s %s###button.find.path", Icons::PathFindingMode, TranslatedText("Find Path"));
    // Disabling affects the button only. RETURN still reaches findPathAndReport() without valid
    // ends, and that is when the message asking for them appears.
    ImGui::BeginDisabled(!hasValidEndpoints());
    const bool pressed = ImGui::Button(label, ImVec2(-1.0f, 0.0f));
    ImGui::EndDisabled();
    if (pressed) {
        findPathAndReport();
    }
    // Typing into "URL" must neither cycle the ends nor send a request.
    const GlobalContext* global = GlobalContext::Instance();
    const Tulm::InputManager* input = global->context ? global->context->getInputManager() : nullptr;
    if (!input || ImGui::GetIO().WantTextInput) {
        return;
    }
    if (keyWentDown(input->getState(), Tulm::KeyCode::kSpace)) {
        // Steps from start (0) to end (1) to nothing (2) and back to 0.
        pickTarget = (pickTarget + 1) % 3;
    } else if (keyWentDown(input->getState(), Tulm::KeyCode::kEnter)) {
        findPathAndReport();
    }
}

} // namespace Tulm::Studio::IntegrationUI
