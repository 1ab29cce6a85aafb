/*
 * Draws an indexed list through the caller's functions and reports edits back to them. While the
 * elements are drawn, a click on a remove button or a drop is only noted; the matching function
 * runs after the loop, so the indices handed out during the loop stay those of the unchanged list.
 * ListMoveTarget() is the arithmetic for turning such a drop into an insertion index.
 */
#include "studio/ar/ListEditor.h"

#include "studio/panels/ListElementMove.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

int ListMoveTarget(int from, int to, bool below) {
    // Taking the element out shifts later ones up by one, hence the first correction. In A B C D,
    // 0 dropped on the lower half of 2 gives 2 - 1 + 1 = 2, so B C A D; 3 dropped on the upper
    // half of 1 gives 1, so A D B C.
    return to - (from < to ? 1 : 0) + (below ? 1 : 0);
}

bool RenderListEditor(const void* scope, const char* label, int count, const ListEditorOptions& options) {
    if (!TranslatedCollapsingHeader(label, options.defaultOpen)) {
        return false;
    }
    ImGui::PushID(scope);
    if (options.indent > 0.0f) {
        ImGui::Indent(options.indent);
    }
    ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    background.w *= 0.25f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, background);
    int removed = -1;
    ListElementMove move;
    const ImGuiStyle& style = ImGui::GetStyle();
    for (int i = 0; i < count; ++i) {
        if (options.filter && !options.filter(i)) {
            continue;
        }
        ImGui::PushID(i);
        if (options.elementHeaders) {
            char header[160];
            const char* name = options.headerName ? options.headerName(i) : nullptr;
            if (name) {
                // ImGui takes the ID from the ### part on, so a renamed element keeps its header
                // open or closed; the state belongs to the position i.
                std::snprintf(header, sizeof header, "%s (#%d)###header", name, i);
            } else {
                std::snprintf(header, sizeof header, "#%d###header", i);
            }
            const bool open = Tulm::Widgets::SectionHeader(header, (options.headerFlags & 1) != 0, style.FrameRounding);
            // Comes before the test for open, so that a closed element can be dragged and dropped
            // on as well.
            if (options.move) {
                ListElementMove::dropTarget(move, i);
                ListElementMove::dragSource(i);
            }
            if (!open) {
                ImGui::Dummy(ImVec2(0.0f, 2.0f));
                ImGui::PopID();
                continue;
            }
        }
        const bool handle = !options.elementHeaders && options.move;
        const float handleWidth = ImGui::GetFrameHeight();
        const ImVec2 top = ImGui::GetCursorScreenPos();
        Tulm::Widgets::GroupPanel::begin(ImVec2(options.padding, options.padding));
        if (handle) {
            ImGui::Indent(handleWidth);
        }
        options.renderElement(i);
        if (handle) {
            ImGui::Unindent(handleWidth);
        }
        Tulm::Widgets::GroupPanel::end(background, ImDrawFlags_RoundCornersAll, style.FrameRounding);
        // Read right after the group ends, while the group is still the last item. The height is
        // not known earlier, which is why the handle is drawn after the content.
        const ImVec2 bottom = ImGui::GetItemRectMax();
        const ImVec2 after = ImGui::GetCursorScreenPos();
        if (handle) {
            // The handle over the element's left edge, as tall as the element: what is dragged and dropped on.
            ImGui::SetCursorScreenPos(top);
            Tulm::Widgets::PushTransparentButtonStyle();
            char grip[32];
            std::snprintf(grip, sizeof grip, "%s###button.move", Icons::DragHandle);
            ImGui::Button(grip, ImVec2(handleWidth, bottom.y - top.y));
            Tulm::Widgets::PopStyleColors3();
            ListElementMove::dropTarget(move, i);
            ListElementMove::dragSource(i);
        }
        if (options.remove) {
            const float side = ImGui::GetFontSize() + style.FramePadding.y * 2.0f;
            ImGui::SetCursorScreenPos(
                ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x - side, top.y));
            if (Tulm::Widgets::CrossButton("###button.remove")) {
                removed = i;
            }
        }
        // The handle and the cross moved the cursor back over the element; the next one has to
        // start below it.
        ImGui::SetCursorScreenPos(after);
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
        ImGui::PopID();
    }
    if (options.append) {
        char text[128];
        std::snprintf(text, sizeof text, "%s %s###button.append", Icons::Add, TranslatedText("Append"));
        if (ImGui::Button(text, ImVec2(-1.0f, 0.0f))) {
            options.append();
        }
    }
    ImGui::PopStyleColor();
    if (options.indent > 0.0f) {
        ImGui::Unindent(options.indent);
    }
    ImGui::PopID();
    if (removed >= 0 && options.remove) {
        options.remove(removed);
    }
    // A drop on the element itself changes nothing and is not reported.
    if (move.target >= 0 && move.source >= 0 && move.source != move.target && options.move) {
        options.move(move.source, move.target, move.after);
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
