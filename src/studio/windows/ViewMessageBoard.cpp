/*
 * Draws a log board as a scrolling list with a level glyph per line. Each frame first takes in the
 * pending lines, then handles the search box and buttons, and only then reads the line count, so
 * the rows drawn fit the board after a clear. A clipper picks the rows in view and renderLine()
 * draws each one. All state lives in the board.
 */
#include "studio/windows/ViewMessageBoard.h"

#include "studio/windows/HierarchyView.h"
#include "studio/windows/MessageBoard.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kCopyGlyph = Icons::Copy;
constexpr const char* kClearGlyph = Icons::Delete;
constexpr const char* kNoteGlyph = Icons::Debug;
constexpr const char* kInfoGlyph = Icons::Info;
constexpr const char* kWarningGlyph = Icons::Warning;
constexpr const char* kFatalGlyph = Icons::Error;

} // namespace

void ViewMessageBoard::render() {
    render(MessageBoard::instance());
}

void ViewMessageBoard::render(MessageBoard& board) {
    board.flushPending();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::GetFrameHeight();
    // Leaves room for two square buttons and the spacing before each: buttons of 20 and spacing of
    // 8 need 56.
    SearchBox(board.filter, 2.0f * button + 2.0f * style.ItemSpacing.x);
    ImGui::SameLine();
    Tulm::Widgets::PushTransparentButtonStyle();
    const bool copy = ImGui::Button(kCopyGlyph, ImVec2(button, button));
    ImGui::SameLine();
    const bool clear = ImGui::Button(kClearGlyph, ImVec2(button, button));
    Tulm::Widgets::PopStyleColors3();
    ImGui::BeginChild("##scroll", ImVec2(0, 0), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysHorizontalScrollbar);
    if (clear) {
        board.clear();
    }
    if (copy) {
        ImGui::SetClipboardText(board.text.c_str());
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    const int count = board.lineCount();
    if (count > 0) {
        // With a filter the matching lines are drawn, without it all; either way only those in view are laid out.
        const std::vector<int32_t>* matches = board.filter.IsActive() ? &board.matchingLines() : nullptr;
        ImGuiListClipper clipper;
        clipper.Begin(matches ? static_cast<int>(matches->size()) : count, ImGui::GetFrameHeightWithSpacing());
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const int i = matches ? (*matches)[row] : row;
                renderLine(board.lineBegin(i), board.lineEnd(i), i);
            }
        }
        clipper.End();
    }
    // Follows new lines only while the view is at the bottom, so a reader who has scrolled up
    // stays there.
    if (board.autoScroll && ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) {
        ImGui::SetScrollHereY(1.0f);
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

void ViewMessageBoard::renderLine(const char* begin, const char* end, int index) {
    const float height = ImGui::GetFrameHeight();
    // Shading goes by board line, not by row, so a line keeps its shade when a filter is applied.
    if (index % 2 == 0) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetWindowContentRegionMax().x;
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + width, at.y + height), IM_COL32(255, 255, 255, 3));
    }
    const char* glyph = nullptr;
    ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    // The length is tested before begin[1] is read; an empty or one-character line counts as
    // unprefixed.
    const bool prefixed = end - begin >= 2 && begin[1] == '/';
    if (!prefixed) {
        glyph = kNoteGlyph;
    } else {
        switch (begin[0]) {
        case 'D':
        case 'V':
            glyph = kNoteGlyph;
            break;
        case 'I':
            glyph = kInfoGlyph;
            break;
        case 'W':
            glyph = kWarningGlyph;
            colour = ImVec4(1, 1, 0, 1);
            break;
        case 'F':
            glyph = kFatalGlyph;
            colour = ImVec4(1, 0, 0, 1);
            break;
        default:
            break;
        }
        // The prefix is cut only when its letter was recognised: "W/low" shows as "low", while
        // "x/y" keeps its whole text beside an empty glyph cell.
        if (glyph) {
            begin += 2;
        }
    }
    Tulm::Widgets::FramedTextColored(glyph ? glyph : "", colour, ImVec2(height, height));
    ImGui::SameLine();
    ImGui::TextUnformatted(begin, end);
}

} // namespace Tulm::Studio::IntegrationUI
