/*
 * Draws a file path as a browse button joined to a text input, on top of the string field that
 * does the reading and writing. The constructor prepares the filter list, which the button hands
 * to the file dialog together with the value to fill.
 */
#include "studio/schema/DocumentableFormatFile.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "studio/widgets/ItemLayout.h"
#include "studio/schema/DocumentFileDialog.h"
#include "studio/schema/DocumentableKey.h"
#include "studio/schema/DocumentableValue.h"
#include "studio/schema/detail/FormText.h"

#include <imgui.h>

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kBrowseIcon = Icons::FolderOpen;

} // namespace

DocumentableFormatFile::DocumentableFormatFile(const DocumentableKey& key, std::string defaultValue)
    : DocumentableFormatScalar<std::string>(key, std::move(defaultValue)) {
    auto option = key.options.find("filters");
    if (option != key.options.end()) {
        filters = option->second;
        // For example, "png|jpg;wav" becomes "png,jpg;wav".
        std::replace(filters.begin(), filters.end(), '|', ',');
    }
}

bool DocumentableFormatFile::renderEditable(DocumentableValue* value) const {
    if (!value || !value->is<std::string>()) {
        return false;
    }
    // No horizontal gap between button and input; the width computed below counts on that. The
    // vertical spacing is kept.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    ItemLayout layout;
    CaptureItemLayout(layout);
    // The id comes from the value's address, so one field drawn for several values gets separate
    // widgets.
    ImGui::PushID(value);
    const float frameHeight = ImGui::GetFrameHeight();
    if (ImGui::Button(kBrowseIcon, ImVec2(frameHeight, 0.0f))) {
        openDocumentFileDialog(value, filters);
    }
    // The text input takes the rest of the row's width.
    ImGui::SameLine();
    // A row of 200 with a frame height of 20 leaves 180. The minimum of 1 matters because ImGui
    // gives zero and negative widths a meaning of their own.
    ImGui::SetNextItemWidth(std::max(1.0f, layout.itemWidth - frameHeight));
    // Reports typed edits; a click on the button does not count as a change here.
    const bool changed =
        Widgets::InputText(detail::formText(label), value->get<std::string>(), 0, 0, nullptr, nullptr);
    ImGui::PopID();
    ImGui::PopStyleVar();
    return changed;
}

} // namespace Tulm::Studio::IntegrationUI
