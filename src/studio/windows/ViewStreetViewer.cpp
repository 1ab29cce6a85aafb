/*
 * Shows the selected street view's current shot in a zoomable window, with annotation boxes drawn
 * over it. Each frame, render() calls update(), which settles the project, item, image and frame;
 * drawOverlay() then renders the boxes and the photograph into the off-screen view, and the window
 * shows that texture or the plain image. The order matters, because the later steps use the image
 * and frame that update() has just confirmed. Zoom and scroll are worked out from the window as
 * the last frame left it and handed to ImGui ahead of Begin.
 */
#include "studio/windows/ViewStreetViewer.h"

#include "studio/windows/EditorWindowViews.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StreetViewItem.h"
#include "studio/streetview/StreetViewNodeMaker.h"
#include "studio/streetview/StreetViewObject.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/Offscreen.h"

#include <filament/Scene.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

uint32_t rgba8(const float4& color) {
    // Clamps, then rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, and 1.2 becomes 255.
    auto channel = [](float x) { return uint32_t(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return Tulm::DrawListStyle::rgba(channel(color.x), channel(color.y), channel(color.z), channel(color.w));
}

// The stage's layers that hold annotations.
std::vector<Layer*> annotationLayers(const Stage* stage) {
    std::vector<Layer*> layers;
    if (!stage) {
        return layers;
    }
    for (Layer* layer : stage->layers) {
        if (layer && !layer->items.empty() && Layer::Accepts(layer, ItemType::Annotation)) {
            layers.push_back(layer);
        }
    }
    return layers;
}

} // namespace

ViewStreetViewer& ViewStreetViewer::instance() {
    static ViewStreetViewer view;
    return view;
}

void ViewStreetViewer::install() {
    SetEditorWindowView(EditorWindowId::StreetViewer, [](const char* label) { instance().render(label); });
}

void ViewStreetViewer::displaySize(float zoom, float availableW, float availableH, float aspect, float* width,
                                   float* height) {
    float w = zoom * availableW;
    float h = zoom * availableH;
    // In an area of 800 by 600 at zoom 1, aspect 2 exceeds the area's 1.33, so the height drops to
    // 800 / 2 = 400; aspect 1 is below it, so the width drops to 600. Without a positive aspect
    // and height the area is returned unshrunk, which also avoids dividing by zero.
    if (aspect > 0.0f && h > 0.0f) {
        if (w / h > aspect) {
            w = h * aspect;
        } else {
            h = w / aspect;
        }
    }
    *width = w;
    *height = h;
}

void ViewStreetViewer::wheel(float amount) {
    zoom = std::clamp(zoom + zoomStep * amount, 1.0f, 3.0f);
}

bool ViewStreetViewer::update() {
    Project* shown = GlobalContext::Instance()->project;
    if (shown != project) {
        // The project shown before may be gone (a project opened over it): the draw list knows its own context.
        Tulm::Context* old = drawList ? drawList->getContext() : nullptr;
        if (drawList && old) {
            old->destroy(drawList);
        }
        drawList = nullptr;
        project = shown;
        item = nullptr;
        image = nullptr;
        frame = nullptr;
        if (project && project->context && project->context->getEngine()) {
            drawList = Tulm::DrawList::create(project->context);
        }
    }
    if (!project) {
        return false;
    }
    const std::vector<Identifiable*>& selected = project->selection().list();
    // Only the first selected object counts. When it is no street view, the item taken before
    // stays shown, so selecting something else does not end the display.
    StreetViewItem* chosen = selected.empty() || !selected.front() ? nullptr : selected.front()->asStreetViewItem();
    if (chosen && chosen != item) {
        if (Statable::checkAlive(item)) {
            item->deselect();
        }
        item = chosen;
        // Makes the comparison further down see a new shot as soon as this item has one, so the
        // window opens again and the zoom is reset.
        image = nullptr;
        item->select();
    }
    StreetView* view = Statable::checkAlive(item) ? StreetViewOf(item) : nullptr;
    if (!view || item->isRemoved()) {
        image = nullptr;
        frame = nullptr;
        return false;
    }
    StreetView::Object* current = view->dataset();
    if (current) {
        current->prepareTexture();
    }
    // A shot still without a texture after prepareTexture() counts as no shot, so an image kept
    // below has one.
    if (current && !current->texture) {
        current = nullptr;
    }
    frame = current ? view->currentFrame() : nullptr;
    if (frame && drawList) {
        // The overlay draws into the shot's view; adding an entity twice keeps one.
        frame->getScene()->addEntity(*drawList->renderables());
    }
    // An unchanged shot leaves here, so the zoom is kept and a window the user closed stays closed
    // until another shot comes.
    if (current == image && (!current || current->id == imageId)) {
        return image != nullptr;
    }
    image = current;
    imageId = current ? current->id : 0;
    open = true;
    zoom = 1.0f;
    overlay = false;
    return image != nullptr;
}

bool ViewStreetViewer::drawOverlay() {
    overlay = false;
    if (!frame || !drawList || !image || !image->texture) {
        return false;
    }
    const std::vector<Layer*> layers = annotationLayers(item ? item->getStage() : nullptr);
    if (layers.empty()) {
        return false;
    }
    Tulm::DrawList& list = *drawList;
    list.clear();
    list.setSpaceDomain(Tulm::DrawList::MODEL);
    for (Layer* layer : layers) {
        for (Item* entry : layer->items) {
            AnnotationItem* annotation = entry ? entry->asAnnotationItem() : nullptr;
            if (!annotation || !annotation->isPresent()) {
                continue;
            }
            const Box bounds = annotation->contentBounds();
            // Applied from right to left: scaled to the half extents, moved to the bounds' centre,
            // then taken into the world. With centre (5, 0, 0) and half extents (1, 2, 3), the
            // point (1, 1, 1) becomes (6, 2, 3) before the world transform.
            const mat4 box = annotation->getWorldTransform() * mat4::translation(bounds.center) *
                             mat4::scaling(bounds.halfExtent);
            list.pushStyleInt(Tulm::DrawListStyle::SHAPE_FLAGS, Tulm::DrawListStyle::DRAW_OUTLINE);
            list.pushStyleFloat(Tulm::DrawListStyle::LINE_WIDTH, 1.0f);
            list.pushStyleColor(Tulm::DrawListStyle::LINE_COLOR, rgba8(annotation->color));
            list.addOrientedBox(box);
            list.popStyle(3);
        }
    }
    // The photograph fills the view behind the outlines.
    list.addImage(image->texture, false, float2(-1.0f, -1.0f), float2(2.0f, 0.0f), float2(0.0f, 2.0f), float4(1.0f),
                  float4(0.0f, 0.0f, 1.0f, 1.0f));
    list.update();
    frame->render();
    // Set only after the view was rendered in this call, so render() does not show an off-screen
    // texture left from an earlier shot.
    overlay = true;
    return true;
}

void ViewStreetViewer::render(const char* label) {
    if (!update()) {
        return;
    }
    drawOverlay();
    // A closed window asks nothing of the next window's placement: another window would take it.
    if (!open) {
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiIO& io = ImGui::GetIO();
    if (sizeRequest) {
        sizeRequest = false;
        const float scaleX = io.DisplayFramebufferScale.x > 0.0f ? io.DisplayFramebufferScale.x : 1.0f;
        const float scaleY = io.DisplayFramebufferScale.y > 0.0f ? io.DisplayFramebufferScale.y : 1.0f;
        // One image pixel is to meet one framebuffer pixel: an image 2000 wide at scale 2 asks for
        // 1000 units plus padding. With FirstUseEver, a size saved in ImGui's settings wins.
        ImGui::SetNextWindowSize(ImVec2(float(image->imageWidth) / scaleX + 2.0f * style.FramePadding.x,
                                        float(image->imageHeight) / scaleY + 2.0f * style.FramePadding.y +
                                            ImGui::GetFrameHeight()),
                                 ImGuiCond_FirstUseEver);
    }
    const float aspect = image->imageHeight > 0 ? float(image->imageWidth) / float(image->imageHeight) : 1.0f;
    float displayW = 0.0f;
    float displayH = 0.0f;
    // Looked up by name because scroll and content size must be set before Begin. Until a first
    // Begin has created the window, both display sizes stay 0.
    if (ImGuiWindow* window = ImGui::FindWindowByName(label)) {
        availableWidth = window->Size.x - 2.0f * style.FramePadding.x - style.ScrollbarSize;
        availableHeight =
            window->Size.y - 2.0f * style.FramePadding.y - style.ScrollbarSize - ImGui::GetFrameHeight();
        const ImVec2 innerMin = window->InnerRect.Min;
        const ImVec2 innerMax = window->InnerRect.Max;
        const bool over = ImGui::IsMouseHoveringRect(innerMin, innerMax, false);
        const float before = zoom;
        if (over && io.MouseWheel != 0.0f) {
            wheel(io.MouseWheel);
        }
        if (over && ImGui::IsMouseClicked(0)) {
            dragAnchor[0] = io.MousePos.x;
            dragAnchor[1] = io.MousePos.y;
        }
        displaySize(zoom, availableWidth, availableHeight, aspect, &displayW, &displayH);
        ImVec2 scroll = window->Scroll;
        if (std::fabs(zoom - before) >= 0.0001f) {
            // The nearer edge stays where it is.
            const float r = zoom / before;
            const ImVec2 centre(window->Pos.x + window->Size.x * 0.5f,
                                window->Pos.y + window->Size.y * 0.5f + ImGui::GetFrameHeight());
            // With scroll 100, an available width of 800 and a zoom from 2 to 2.1 (r = 1.05), a
            // pointer left of the centre gives 105, which holds the left edge; one on the right
            // gives 900 * 1.05 - 800 = 145, which holds the right edge.
            scroll.x = io.MousePos.x < centre.x ? scroll.x * r : (scroll.x + availableWidth) * r - availableWidth;
            scroll.y = io.MousePos.y < centre.y ? scroll.y * r : (scroll.y + availableHeight) * r - availableHeight;
        }
        if (window->ParentWindow && ImGui::IsMouseDragging(0) &&
            ImGui::IsMouseHoveringRect(window->Pos, ImVec2(window->Pos.x + window->Size.x,
                                                           window->Pos.y + window->Size.y), false)) {
            // The scroll moves against the pointer so that the image follows it: 10 to the right
            // lowers scroll.x by 10 at panSpeed 1. Moving the anchor along makes the next
            // difference cover only new movement.
            scroll.x -= (io.MousePos.x - dragAnchor[0]) * panSpeed;
            scroll.y -= (io.MousePos.y - dragAnchor[1]) * panSpeed;
            dragAnchor[0] = io.MousePos.x;
            dragAnchor[1] = io.MousePos.y;
        }
        ImGui::SetNextWindowScroll(scroll);
        ImGui::SetNextWindowContentSize(ImVec2(std::max(availableWidth, displayW), std::max(availableHeight, displayH)));
    }
    // The wheel zooms, so ImGui must not scroll with it. The scrollbars are always shown, which
    // matches the available size above, where their width is already taken off.
    const bool visible = ImGui::Begin(label, &open,
                                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_AlwaysVerticalScrollbar |
                                          ImGuiWindowFlags_AlwaysHorizontalScrollbar);
    if (visible && image) {
        const ImVec2 cursor = ImGui::GetCursorPos();
        // Half the unused space goes before the image: 600 shown in 800 starts 100 in. An image
        // larger than the area starts at the cursor.
        ImGui::SetCursorPos(ImVec2(cursor.x + std::max(0.0f, availableWidth - displayW) * 0.5f,
                                   cursor.y + std::max(0.0f, availableHeight - displayH) * 0.5f));
        if (overlay && frame) {
            // OpenGL keeps render targets bottom row first.
            ImGui::Image(frame->getColorTexture(), ImVec2(displayW, displayH), ImVec2(0, 1), ImVec2(1, 0));
        } else {
            ImGui::Image(image->texture, ImVec2(displayW, displayH), ImVec2(0, 0), ImVec2(1, 1));
        }
    }
    ImGui::End();
}

} // namespace Tulm::Studio::IntegrationUI
