#include "studio/shell/SceneBackdrop.h"

#include "studio/editing/AssetPlacement.h"
#include "studio/core/DockLayout.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/PickRayPlane.h"
#include "studio/document/Asset.h"
#include "studio/document/Item.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"

#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/PickRay.h"
#include "Tulm/Scene/Screen.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kPayload = "asset.deploy";
// Only the first two views take drops: the other two are the plan and the side views of the four-view layout.
constexpr size_t kDropViews = 2;

Asset* payloadAsset(const ImGuiPayload* payload) {
    if (!payload || !payload->IsDataType(kPayload) || payload->DataSize != sizeof(Asset*)) {
        return nullptr;
    }
    Asset* asset = nullptr;
    std::memcpy(&asset, payload->Data, sizeof(Asset*));
    return Statable::checkAlive(asset) ? asset : nullptr;
}

Tulm::Screen* subScreen(Tulm::Screen* main, size_t index) {
    if (!main || index >= main->groupScreens().size()) {
        return nullptr;
    }
    return main->getSubScreen(index);
}

} // namespace

SceneRect GetSceneRect() {
    GlobalContext* global = GlobalContext::Instance();
    if (global->dockLayout) {
        const DockLayout::Rect centre = global->dockLayout->region(DockLayout::CENTER);
        // Before the layer's first frame the centre is empty; the views then take the display.
        if (centre.width() > 0.0f && centre.height() > 0.0f) {
            return {centre.x0, centre.y0, centre.width(), centre.height()};
        }
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    return {0.0f, 0.0f, display.x, display.y};
}

Item* DeployAssetAndSelect(Asset* asset, Layer* layer) {
    Item* item = ItemAction::CreateForAsset(asset, layer);
    if (item && item->project()) {
        item->project()->selection().SelectOnly(item);
    }
    return item;
}

namespace SceneBackdrop {

void render(AssetDropState& state) {
    GlobalContext* global = GlobalContext::Instance();
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    if (global->interactionMode != 0 || !payload || !payload->IsDataType(kPayload)) {
        state.reset();
        return;
    }
    const SceneRect rect = GetSceneRect();
    ImGui::SetNextWindowPos(ImVec2(rect.x, rect.y), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(rect.width, rect.height), ImGuiCond_Always);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoNav;
    ImGui::Begin("##window.center.backdrop", nullptr, flags);
    ImGui::Dummy(ImGui::GetContentRegionAvail());
    // The UI library delivers a drop only to a target that took the payload in an earlier frame: on a slow frame
    // rate a quick drag reaches the scene and is let go in the next frame, before this window was ever hovered.
    // The drop is taken here instead, in the frame that sees the button up over the scene, whatever came before.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const ImGuiWindow* under = g.HoveredWindow;
    const bool inside = mouse.x >= rect.x && mouse.x < rect.x + rect.width && mouse.y >= rect.y &&
                        mouse.y < rect.y + rect.height;
    const bool overScene = inside && (!under || under == ImGui::GetCurrentWindow());
    if (overScene) {
        // Marks the payload taken, so that the source shows it.
        if (ImGui::BeginDragDropTarget()) {
            ImGui::AcceptDragDropPayload(kPayload, ImGuiDragDropFlags_AcceptBeforeDelivery |
                                                       ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
            ImGui::EndDragDropTarget();
        }
        Asset* asset = payloadAsset(payload);
        updateTarget(state, asset);
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            deploy(state, asset);
            state.reset();
            // Taken once: the payload would otherwise last into the next frame.
            ImGui::ClearDragDrop();
        }
    } else {
        state.reset();
    }
    ImGui::End();
}

void updateTarget(AssetDropState& state, Asset* asset) {
    if (!asset) {
        return;
    }
    state.view = nullptr;
    state.layer = nullptr;
    GlobalContext* global = GlobalContext::Instance();
    const ImGuiIO& io = ImGui::GetIO();
    for (size_t index = 0; index < kDropViews; ++index) {
        Tulm::Screen* view = subScreen(global->mainScreen, index);
        if (!view || !(static_cast<const Tulm::InputHandler*>(view)->flags & Tulm::Screen::POINTER_INSIDE)) {
            continue;
        }
        const Tulm::CameraManipulator* manipulator = view->getCameraManipulator();
        double elevation = 0.0;
        if (!manipulator || !manipulator->getParameter("elevation", elevation)) {
            continue;
        }
        Tulm::PickRay ray;
        ray.set(view, double(io.MousePos.x * io.DisplayFramebufferScale.x),
                double((io.DisplaySize.y - io.MousePos.y) * io.DisplayFramebufferScale.y));
        filament::math::double3 hit;
        if (IntersectPickRayWithPlane(ray, {0.0, elevation, 0.0}, {0.0, 1.0, 0.0}, &hit)) {
            state.view = view;
            state.position = hit;
            Project* project = global->project;
            Stage* stage = project ? project->selection().currentStage() : nullptr;
            state.layer = stage ? stage->findLayerForKind(asset->assetType) : nullptr;
            return;
        }
    }
}

Item* deploy(AssetDropState& state, Asset* asset) {
    if (!asset || !state.layer) {
        return nullptr;
    }
    Item* item = DeployAssetAndSelect(asset, state.layer);
    if (item && item->isPlacedOnDrop()) {
        // The hit is a world point, the item's transform is relative to its layer under the stage, which stands
        // at the stage's elevation: the point is taken into that frame, so the item sits on its floor.
        const Tulm::Node* node = item->getNode();
        const Tulm::Node* above = node ? node->getParent() : nullptr;
        const filament::math::mat4 parent =
            above ? above->getWorldTransform() * above->getContentTransform() : filament::math::mat4();
        filament::math::mat4 transform = item->getTransform();
        transform[3].xyz = (inverse(parent) * filament::math::double4(state.position, 1.0)).xyz;
        item->setTransform(transform);
    }
    return item;
}

} // namespace SceneBackdrop

} // namespace Tulm::Studio::IntegrationUI
