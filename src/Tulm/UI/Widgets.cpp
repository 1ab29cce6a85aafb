/*
 * Builds widgets on the library's internal API: combos, menus, panels, headers and pickers
 * assembled from ButtonBehavior, Selectable and draw-list calls, next to thin helpers for style
 * and layout. Combos, menus and panels come as begin and end pairs. A begin that succeeded leaves
 * style pushed, and its end takes it off, so skipping an end or adding one unbalances the
 * library's stacks. What must outlast a call sits in one process-wide WidgetState, which is shared
 * by the UI contexts; a panel therefore has to end in the window that began it.
 */
#include "Tulm/UI/Widgets.h"

#include "Tulm/Core/Logger.h"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Tulm::Widgets {

namespace {

// What GroupPanel::begin changed for one panel, kept so that end can undo it by the same amounts.
struct PanelRecord {
    ImVec2 padding;
    float width = 0.0f; // the panel's full width, taken before its sides were pulled in
};

// Process-wide widget state; the library keeps everything else.
struct WidgetState {
    // Texts set from outside, by key. FilterCombo draws the one under key 0 as a mark in its
    // input.
    std::unordered_map<int, std::string> texts;
    // Keyed by the combo's popup id. An entry is made when the combo opens and erased by the next
    // FilterCombo call that finds it closed.
    std::unordered_map<ImGuiID, std::unique_ptr<FilterState>> filters;
    // Set by FilterCombo and taken by EndFilterCombo. There is one slot, so filter combos cannot
    // be nested.
    FilterState* currentFilter = nullptr;
    // Number of panels begun and not yet ended; it also picks the splitter channel to draw into.
    int panelDepth = 0;
    // Lets a panel's background be drawn after its contents, when the size is known, and still end
    // up under them.
    ImDrawListSplitter splitter;
    // The open panels, innermost last.
    std::vector<PanelRecord> panels;
    // Bounds of the panel that ended last, so an outer panel overwrites those of the panels inside
    // it.
    ImRect lastPanelRect;
    // Limits the warning about deep nesting to one for the whole run.
    bool panelDepthLogged = false;
    ImVec2 previewCursor;
    // Shared by the FramedTextF calls: room for 127 bytes and the terminator, overwritten each
    // time.
    char formatBuffer[128] = {};

    WidgetState() { texts.max_load_factor(1.0f); }
};

WidgetState& state() {
    static WidgetState instance;
    return instance;
}

ImU32 toU32(const ImVec4& color) {
    return ImGui::ColorConvertFloat4ToU32(color);
}

// A menu set is the group of menus opened from one window outside popups (a menu bar, loose menu items).
bool isMenuSetOpen(ImGuiWindow* window) {
    // OpenPopupStack lists the popups that are open, BeginPopupStack those begun around the
    // current code. The entry at BeginPopupStack.Size is therefore the popup open one level above
    // this window, and its parent id tells whether this window opened it.
    ImGuiContext& g = *GImGui;
    return !(window->Flags & ImGuiWindowFlags_Popup) && g.OpenPopupStack.Size > g.BeginPopupStack.Size &&
           g.OpenPopupStack[g.BeginPopupStack.Size].OpenParentId == window->IDStack.back();
}

// Draws a one-pixel frame in the popup colour around the current popup window.
void drawPopupEdge() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Passing false replaces the current clip instead of intersecting it, since the window's inner
    // clip could cut the outline off.
    window->DrawList->PushClipRect(window->Pos, window->Pos + window->Size, false);
    window->DrawList->AddRect(window->Pos, window->Pos + window->Size, ImGui::GetColorU32(ImGuiCol_PopupBg));
    window->DrawList->PopClipRect();
}

// Menus opened from inside a modal dialog close when the user releases the mouse elsewhere in the dialog;
// the library only closes them on a click outside the modal.
void closeMenusOnOutsideRelease() {
    // Runs after the popup has ended, so the current window is the one that hosted it. It acts
    // just in the body of a modal, not inside a menu.
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (!window || !(window->Flags & ImGuiWindowFlags_Modal) || (window->Flags & ImGuiWindowFlags_ChildMenu)) {
        return;
    }
    const int level = g.BeginPopupStack.Size;
    if (g.OpenPopupStack.Size <= level) {
        return;
    }
    const ImGuiPopupData& popup = g.OpenPopupStack[level];
    // 1.86 keeps no navigation layer per popup: menus opened from the dialog's body count.
    if (!popup.Window || !(popup.Window->Flags & ImGuiWindowFlags_ChildMenu) ||
        window->DC.NavLayerCurrent != ImGuiNavLayer_Main) {
        return;
    }
    for (int i = level; i < g.OpenPopupStack.Size; ++i) {
        // A release inside one of the popups from this level up keeps them open.
        ImGuiWindow* open = g.OpenPopupStack[i].Window;
        if (open && open->Rect().Contains(g.IO.MousePos)) {
            return;
        }
    }
    if (!ImGui::IsAnyItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        // Keeps the popups below this level, and true hands the focus back to the window under the
        // closed ones.
        ImGui::ClosePopupToLevel(level, true);
    }
}

// Begins the popup of a combo whose frame is bb. When it returns true, the item spacing is still
// pushed and endComboPopup has to follow; after false nothing is left to undo.
bool beginComboPopup(ImGuiID popupId, const ImRect& bb, ImGuiComboFlags flags) {
    ImGuiContext& g = *GImGui;
    if (!ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None)) {
        // No window begins here, so settings meant for the popup would otherwise stick to the next
        // unrelated window.
        g.NextWindowData.ClearFlags();
        return false;
    }
    const float width = bb.GetWidth();
    if (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSizeConstraint) {
        // The caller's own size limits stay, but the popup becomes no narrower than the combo
        // frame.
        g.NextWindowData.SizeConstraintRect.Min.x = ImMax(g.NextWindowData.SizeConstraintRect.Min.x, width);
    } else {
        // Without a height flag the popup shows up to eight rows: at a frame height of 20 it is at
        // most 160 high and scrolls beyond that. A height flag other than the three tested below
        // leaves it unlimited.
        if ((flags & ImGuiComboFlags_HeightMask_) == 0) {
            flags |= ImGuiComboFlags_HeightRegular;
        }
        int items = -1;
        if (flags & ImGuiComboFlags_HeightRegular) {
            items = 8;
        } else if (flags & ImGuiComboFlags_HeightSmall) {
            items = 4;
        } else if (flags & ImGuiComboFlags_HeightLarge) {
            items = 20;
        }
        // Items are framed selectables without spacing: the height is counted in frame heights.
        float maxHeight = items < 0 ? FLT_MAX : items * ImGui::GetFrameHeight();
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(FLT_MAX, maxHeight));
    }

    char name[16];
    // The name depends on the popup depth, so combos at the same depth share a window while a
    // combo inside a combo gets its own.
    ImFormatString(name, IM_ARRAYSIZE(name), "##Combo_%02d", g.BeginPopupStack.Size);
    // The fit needs a popup that was already active in the frame before; until then the library
    // chooses the place.
    if (ImGuiWindow* popup = ImGui::FindWindowByName(name); popup && popup->WasActive) {
        ImVec2 expected = ImGui::CalcWindowNextAutoFitSize(popup);
        // The fit tries the last direction first, so writing the preferred side here makes it the
        // first choice.
        popup->AutoPosLastDirection = (flags & ImGuiComboFlags_PopupAlignLeft) ? ImGuiDir_Left : ImGuiDir_Down;
        ImRect outer = ImGui::GetPopupAllowedExtentRect(popup);
        ImVec2 pos = ImGui::FindBestWindowPosForPopupEx(bb.GetBL(), expected, &popup->AutoPosLastDirection, outer, bb,
                                                        ImGuiPopupPositionPolicy_ComboBox);
        ImGui::SetNextWindowPos(pos);
    }

    ImGuiWindowFlags windowFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_Popup |
                                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoNavInputs;
    // Begin reads padding and border as it sets the window up. Both come off right after it, so
    // the contents do not inherit them.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
    bool open = ImGui::Begin(name, nullptr, windowFlags);
    ImGui::PopStyleVar(2);
    // A popup window must be ended even when Begin reports nothing to draw.
    if (!open) {
        ImGui::EndPopup();
        return false;
    }
    // Rows touch each other, which the height limit above counts on. This stays pushed until
    // endComboPopup.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    return true;
}

// The order matters: the edge needs the popup as the current window, and the check for an outside
// release needs its parent, which becomes current with EndPopup.
void endComboPopup() {
    drawPopupEdge();
    ImGui::PopStyleVar();
    ImGui::EndPopup();
    closeMenusOnOutsideRelease();
}

} // namespace

void setText(int key, std::string text) {
    state().texts[key] = std::move(text);
}

// An unknown key gives null, which callers must tell from an empty text. The pointer holds until
// that key is set again.
const char* getText(int key) {
    auto& texts = state().texts;
    auto found = texts.find(key);
    return found == texts.end() ? nullptr : found->second.c_str();
}

// Moves the cursor without drawing: a window 200 wide and a text 80 wide put it at 60. The part of
// a label after ## is not measured.
void AlignTextCenter(const char* text) {
    float width = ImGui::CalcTextSize(text, nullptr, true).x;
    ImGui::SetCursorPosX((ImGui::GetWindowWidth() - width) * 0.5f);
}

// The text will end flush with the window's edge, with no padding kept: 200 wide and a text of 80
// give 120.
void AlignTextRight(const char* text) {
    float width = ImGui::CalcTextSize(text, nullptr, true).x;
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() - width);
}

int GetLayoutType() {
    return ImGui::GetCurrentWindow()->DC.LayoutType;
}
// BeginMenuEx draws a row under this layout and a bar label under the other, while MenuItemEx
// draws nothing unless the layout is vertical.
void SetLayoutVertical() {
    ImGui::GetCurrentWindow()->DC.LayoutType = ImGuiLayoutType_Vertical;
}
void SetLayoutHorizontal() {
    ImGui::GetCurrentWindow()->DC.LayoutType = ImGuiLayoutType_Horizontal;
}

void TextAligned(const char* text) {
    // Lowers the text by the frame padding, so that it lines up with buttons and inputs beside it.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
}

void TextAlignedColored(const char* text, const ImVec4& color) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    TextAligned(text);
    ImGui::PopStyleColor();
}

// Common body of the framed texts. A null colour means no frame or the current text colour; a
// frame colour with alpha 0 draws no frame either.
void FramedTextEx(const char* text, const ImVec4* frameColor, const ImVec4* textColor, const ImVec2& size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 labelSize = ImGui::CalcTextSize(text, nullptr, true);
    ImVec2 pos = window->DC.CursorPos;
    // Follows a line whose text already sits lower: with a padding of 3 and a line offset of 8,
    // the box moves down by 5.
    if (style.FramePadding.y < window->DC.CurrLineTextBaseOffset) {
        pos.y += window->DC.CurrLineTextBaseOffset - style.FramePadding.y;
    }
    // A size component of zero takes the text plus its padding, and a negative one reaches to that
    // distance from the edge of the content region.
    ImVec2 itemSize =
        ImGui::CalcItemSize(size, labelSize.x + style.FramePadding.x * 2.0f, labelSize.y + style.FramePadding.y * 2.0f);
    const ImRect bb(pos, pos + itemSize);
    ImGui::ItemSize(itemSize, style.FramePadding.y);
    // The id 0 makes it a passive item. ItemSize has already moved the cursor, so a clipped text
    // still takes its room.
    if (!ImGui::ItemAdd(bb, 0)) {
        return;
    }
    if (frameColor && frameColor->w > 0.0f) {
        ImGui::RenderFrame(bb.Min, bb.Max, toU32(*frameColor), true, style.FrameRounding);
    }
    if (textColor) {
        ImGui::PushStyleColor(ImGuiCol_Text, *textColor);
    }
    // Text larger than the box is cut at the box, and smaller text is placed by the style's button
    // alignment.
    ImGui::RenderTextClipped(bb.Min + style.FramePadding, bb.Max - style.FramePadding, text, nullptr, &labelSize,
                             style.ButtonTextAlign, &bb);
    if (textColor) {
        ImGui::PopStyleColor();
    }
}

void FramedText(const char* text, const ImVec2& size) {
    FramedTextEx(text, nullptr, nullptr, size);
}
void FramedTextBg(const char* text, const ImVec4& frameColor, const ImVec2& size) {
    FramedTextEx(text, &frameColor, nullptr, size);
}
void FramedTextColored(const char* text, const ImVec4& textColor, const ImVec2& size) {
    FramedTextEx(text, nullptr, &textColor, size);
}

void FramedTextF(const char* format, ...) {
    char* buffer = state().formatBuffer;
    va_list args;
    va_start(args, format);
    // Longer output is cut to fit the buffer. A negative result means that formatting failed, and
    // an empty text is shown instead.
    int written = std::vsnprintf(buffer, sizeof(state().formatBuffer), format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
    }
    FramedText(buffer);
}

void ArrowItem(ImGuiDir direction, const ImVec2& size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fontSize = ImGui::GetFontSize();
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    // A box lower than a frame passes -1, meaning no baseline, so it does not shift the text
    // beside it.
    ImGui::ItemSize(size, size.y >= ImGui::GetFrameHeight() ? style.FramePadding.y : -1.0f);
    if (!ImGui::ItemAdd(bb, 0)) {
        return;
    }
    // Centres an arrow of font size: a 20 x 30 box with font size 14 gives offsets 3 and 8. A box
    // smaller than the font starts at its corner.
    ImVec2 offset(ImMax(0.0f, (size.x - fontSize) * 0.5f), ImMax(0.0f, (size.y - fontSize) * 0.5f));
    ImGui::RenderArrow(window->DrawList, bb.Min + offset, ImGui::GetColorU32(ImGuiCol_Text), direction);
}

// Draws without submitting an item: the cursor stays, so whatever is submitted next lies on top of
// the fill.
void FillFrameRect(const ImVec4& color, const ImVec2& size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    // A positive size is used as it is, zero fills the rest and a negative one leaves that much
    // free: 200 available and -20 give 180.
    float width = size.x > 0.0f ? size.x : size.x + ImGui::GetContentRegionAvail().x;
    float height = size.y > 0.0f ? size.y : size.y + ImGui::GetFrameHeight();
    ImVec2 min = window->DC.CursorPos;
    ImGui::RenderFrame(min, min + ImVec2(width, height), toU32(color), true, ImGui::GetStyle().FrameRounding);
}

void SeparatorBar(const ImVec4& color, float thickness, float width, float margin) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    const float available = ImGui::GetContentRegionAvail().x;
    // A negative margin asks for the height of a frame; otherwise thickness 1 and margin 4 give 9.
    const float height = margin < 0.0f ? ImGui::GetFrameHeight() : thickness + margin * 2.0f;
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + ImVec2(available, height));
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, 0)) {
        return;
    }
    // Zero spans the available width. A negative width shortens the bar, which stays centred: 200
    // available and -40 give 160, with 20 free on both sides.
    float barWidth = width > 0.0f ? ImMin(width, available) : available + width;
    ImVec2 min(bb.Min.x + (available - barWidth) * 0.5f, bb.Min.y + (height - thickness) * 0.5f);
    window->DrawList->AddRectFilled(min, min + ImVec2(barWidth, thickness), toU32(color));
}

bool CrossButton(const char* label, const ImVec2& size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fontSize = ImGui::GetFontSize();
    const ImGuiID id = window->GetID(label);
    // A zero component makes room for the font size plus padding, as high as a framed widget.
    ImVec2 itemSize(size.x == 0.0f ? fontSize + style.FramePadding.x * 2.0f : size.x,
                    size.y == 0.0f ? fontSize + style.FramePadding.y * 2.0f : size.y);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + itemSize);
    ImGui::ItemSize(itemSize, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) {
        return false;
    }
    bool hovered = false;
    bool held = false;
    bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // The cross has the button colour at rest and the text colour under the pointer.
    ImU32 color = ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_Button);
    ImVec2 center = bb.GetCenter() - ImVec2(0.5f, 0.5f);
    // The arm reaches to the diagonal of half the font size less a pixel: font size 16 gives 8 x
    // 0.7071 - 1, about 4.66.
    float extent = fontSize * 0.5f * 0.7071f - 1.0f;
    window->DrawList->AddLine(center + ImVec2(extent, extent), center + ImVec2(-extent, -extent), color, 2.0f);
    window->DrawList->AddLine(center + ImVec2(extent, -extent), center + ImVec2(-extent, extent), color, 2.0f);
    return pressed;
}

// Submits a Selectable without text and draws the label itself, because the label has to be
// centred in a row as high as a frame.
bool SelectableFrame(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec2& size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    const bool hasLabel = label && label[0];
    // The label supplies the id, since the Selectable gets an empty one. Rows without a label
    // depend on the caller's id stack to be told apart.
    if (hasLabel) {
        ImGui::PushID(label);
    }
    // Zero gives the frame height, and a negative height is taken off it: a frame of 22 and -4
    // give 18.
    ImVec2 itemSize(size.x, size.y <= 0.0f ? ImGui::GetFrameHeight() + size.y : size.y);
    bool pressed = ImGui::Selectable("", selected, flags | ImGuiSelectableFlags_NoPadWithHalfSpacing, itemSize);
    if (hasLabel) {
        const ImRect& rect = GImGui->LastItemData.Rect;
        // A row of 24 with font size 14 leaves 5 above and below. The same 5 is the left inset,
        // unless the frame padding is wider.
        float edge = (rect.GetHeight() - ImGui::GetFontSize()) * 0.5f;
        ImVec2 pos = rect.Min + ImVec2(ImMax(ImGui::GetStyle().FramePadding.x, edge), edge);
        ImGui::RenderText(pos, label);
        ImGui::PopID();
    }
    return pressed;
}

// Draws the combo frame and, while the popup is open, begins it. True means that the popup is
// current and EndCombo has to follow; false needs no end.
bool BeginCombo(const char* label, const char* preview, ImGuiComboFlags flags) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Settings made for the popup are put aside, so that nothing in between uses them, and are
    // given back just before the popup begins. When the popup stays closed they are dropped.
    ImGuiNextWindowDataFlags nextWindowFlags = g.NextWindowData.Flags;
    g.NextWindowData.ClearFlags();
    if (window->SkipItems) {
        return false;
    }
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    // The arrow's part is a square as high as a frame, or missing with the flag.
    const float arrowSize = (flags & ImGuiComboFlags_NoArrowButton) ? 0.0f : ImGui::GetFrameHeight();
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const float width = (flags & ImGuiComboFlags_NoPreview) ? arrowSize : ImGui::CalcItemWidth();
    const ImRect bb(window->DC.CursorPos,
                    window->DC.CursorPos + ImVec2(width, labelSize.y + style.FramePadding.y * 2.0f));
    const ImRect totalBb(bb.Min,
                         bb.Max + ImVec2(labelSize.x > 0.0f ? style.ItemInnerSpacing.x + labelSize.x : 0.0f, 0.0f));
    ImGui::ItemSize(totalBb, style.FramePadding.y);
    // Frame and label take up layout space together, but bb alone is the navigation rectangle and
    // the clickable part.
    if (!ImGui::ItemAdd(totalBb, id, &bb)) {
        return false;
    }

    bool hovered = false;
    bool held = false;
    bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // FilterCombo derives the same id to ask about the popup before it calls here, so the two must
    // be changed together.
    const ImGuiID popupId = ImHashStr("##ComboPopup", 0, id);
    bool popupOpen = ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None);
    // Opens by mouse or by keyboard and gamepad navigation; a press while it is open does not open
    // it again.
    if ((pressed || g.NavActivateId == id) && !popupOpen) {
        ImGui::OpenPopupEx(popupId, ImGuiPopupFlags_None);
        popupOpen = true;
    }

    // The arrow sits on the frame colour, not on a button, and dims while the combo is idle.
    const ImU32 frameColor = ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
    // Where the value part ends and the arrow begins. It is kept at the left edge when the frame
    // is narrower than the arrow.
    const float valueX2 = ImMax(bb.Min.x, bb.Max.x - arrowSize);
    ImGui::RenderNavHighlight(bb, id);
    if (!(flags & ImGuiComboFlags_NoPreview)) {
        // The frame is drawn in two pieces, so the value part rounds its right corners too when no
        // arrow follows.
        window->DrawList->AddRectFilled(bb.Min, ImVec2(valueX2, bb.Max.y), frameColor, style.FrameRounding,
                                        (flags & ImGuiComboFlags_NoArrowButton) ? ImDrawFlags_RoundCornersAll
                                                                                : ImDrawFlags_RoundCornersLeft);
    }
    if (!(flags & ImGuiComboFlags_NoArrowButton)) {
        window->DrawList->AddRectFilled(ImVec2(valueX2, bb.Min.y), bb.Max, frameColor, style.FrameRounding,
                                        width <= arrowSize ? ImDrawFlags_RoundCornersAll
                                                           : ImDrawFlags_RoundCornersRight);
        // Leaves the arrow out where the frame is too narrow to hold it.
        if (valueX2 + arrowSize - style.FramePadding.x <= bb.Max.x) {
            ImU32 arrowColor = ImGui::GetColorU32(ImGuiCol_Text, (popupOpen || hovered) ? 1.0f : 0.5f);
            ImGui::RenderArrow(window->DrawList,
                               ImVec2(valueX2 + style.FramePadding.y, bb.Min.y + style.FramePadding.y), arrowColor,
                               ImGuiDir_Down);
        }
    }
    ImGui::RenderFrameBorder(bb.Min, bb.Max, style.FrameRounding);

    // Records the value part for BeginComboPreview, where the caller draws. With the custom flag
    // the preview text is dropped, so the two are not drawn over each other.
    if (!preview || (flags & ImGuiComboFlags_CustomPreview)) {
        g.ComboPreviewData.PreviewRect = ImRect(bb.Min.x, bb.Min.y, valueX2, bb.Max.y);
        if (flags & ImGuiComboFlags_CustomPreview) {
            preview = nullptr;
        }
    }
    if (preview && !(flags & ImGuiComboFlags_NoPreview)) {
        ImGui::RenderTextClipped(bb.Min + style.FramePadding, ImVec2(valueX2, bb.Max.y), preview, nullptr, nullptr);
    }
    if (labelSize.x > 0.0f) {
        ImGui::RenderText(ImVec2(bb.Max.x + style.ItemInnerSpacing.x, bb.Min.y + style.FramePadding.y), label);
    }

    if (!popupOpen) {
        return false;
    }
    // The settings put aside at the start reach the popup through here.
    g.NextWindowData.Flags = nextWindowFlags;
    return beginComboPopup(popupId, bb, flags);
}

void EndCombo() {
    endComboPopup();
}

// Moves the cursor into the value part recorded by BeginCombo. It refuses when that part is not
// completely inside the window's clip rectangle, and EndComboPreview may follow just after true.
bool BeginComboPreview() {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    const ImRect& rect = g.ComboPreviewData.PreviewRect;
    if (window->SkipItems || !window->ClipRect.Overlaps(g.LastItemData.Rect) || !window->ClipRect.Contains(rect)) {
        return false;
    }
    // One slot holds the cursor, so previews cannot be nested.
    state().previewCursor = window->DC.CursorPos;
    window->DC.CursorPos = rect.Min;
    ImGui::PushClipRect(rect.Min, rect.Max, true);
    return true;
}

void EndComboPreview() {
    ImGui::PopClipRect();
    GImGui->CurrentWindow->DC.CursorPos = state().previewCursor;
}

// A combo whose frame becomes a text input while it is open. It returns null while closed;
// otherwise the popup is current, the caller submits the matching rows and calls EndFilterCombo.
// The status tells the frame's event: OPENED at first and OPEN later, replaced by EDITED, ACCEPTED
// or CANCELLED when one of these happens.
FilterState* FilterCombo(const char* label, const char* preview) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    WidgetState& widgets = state();
    const ImGuiID popupId = ImHashStr("##ComboPopup", 0, window->GetID(label));
    // Taken before BeginCombo moves the cursor on, because the input is laid over the frame at
    // this place.
    const ImVec2 framePos = ImGui::GetCursorScreenPos();
    // Asked before BeginCombo can open the popup, which tells the opening frame from the later
    // ones.
    const bool wasOpen = ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None);

    if (!BeginCombo(label, preview, 0)) {
        // Closing discards the state, so the next opening starts with an empty filter. A pointer
        // returned earlier is no longer valid after this.
        widgets.filters.erase(popupId);
        return nullptr;
    }
    std::unique_ptr<FilterState>& slot = widgets.filters[popupId];
    if (!slot) {
        slot = std::make_unique<FilterState>();
        slot->popupId = popupId;
    }
    FilterState* filter = slot.get();
    widgets.currentFilter = filter;
    // Last frame's event, needed below for the focus and overwritten by the next statement.
    const int previousStatus = filter->status;
    filter->status = wasOpen ? FilterState::OPEN : FilterState::OPENED;

    const ImGuiStyle& style = g.Style;
    const float frameHeight = ImGui::GetFrameHeight();
    ImGui::SetNextWindowPos(framePos);
    // The popup is the current window here, so the input gets its width and the height of one
    // frame.
    ImGui::SetNextWindowSize(ImVec2(ImGui::GetWindowWidth(), frameHeight));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // The overlay is a child of the popup so that focusing its input keeps the popup open (1.86 closes popups
    // over any other root window that takes focus). Children are clipped to their parent, and the overlay lies
    // over the combo frame outside the popup, so it takes back the viewport as its clip and hover rectangle.
    // Auto-resize (the size is set, so it changes nothing) keeps the library from hiding a child whose clipped
    // rectangle is empty.
    const ImGuiWindowFlags overlayFlags = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_AlwaysAutoResize |
                                          ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings;
    ImGui::Begin("##ComboPopup.Input", nullptr, overlayFlags);
    {
        ImGuiWindow* overlay = g.CurrentWindow;
        ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::PopClipRect();
        ImGui::PushClipRect(viewport->Pos, viewport->Pos + viewport->Size, false);
        overlay->OuterRectClipped = overlay->Rect();
        overlay->InnerClipRect = overlay->ClipRect;

        const char* mark = getText(0);
        if (mark && mark[0]) {
            overlay->DrawList->AddText(overlay->DC.CursorPos + style.FramePadding, IM_COL32(255, 255, 255, 128), mark);
        }
        ImGui::Dummy(ImVec2(0, 0));
        // Leaves room for the mark: font size 14, padding 4 and the popup's zero item spacing
        // start the input 22 to the right.
        ImGui::SameLine(0.0f, ImGui::GetFontSize() + style.FramePadding.x * 2.0f - style.ItemSpacing.x);
        // Focus is asked for in the first two frames of an opening, and again after an arrow key
        // has moved it to the popup, so typing can go on.
        if (!wasOpen || previousStatus == FilterState::OPENED || filter->navDir != 0) {
            ImGui::SetKeyboardFocusHere();
        }
        // A negative width leaves that much free at the right, which keeps the combo's arrow
        // visible.
        ImGui::SetNextItemWidth(-(frameHeight + style.FramePadding.x));
        // Remembered so that the hint can be drawn in the same place while the input is empty.
        const ImVec2 inputPos = ImGui::GetCursorPos();
        if (InputText("##input.text", &filter->filter, ImGuiInputTextFlags_NoUndoRedo)) {
            filter->status = FilterState::EDITED;
        }
        if (filter->filter.empty() && !filter->hint.empty()) {
            ImGui::SetCursorPos(inputPos);
            const ImVec4 disabled = style.Colors[ImGuiCol_TextDisabled];
            FramedTextEx(filter->hint.c_str(), nullptr, &disabled);
        }
    }
    // The library checks that child windows end through EndChild, which would also lay out an item.
    g.WithinEndChild = true;
    ImGui::End();
    g.WithinEndChild = false;
    ImGui::PopStyleVar(2);
    // The direction has done its work for the focus above. From here on it carries this frame's
    // arrow key to the caller, and then to the next frame.
    filter->navDir = 0;

    // Tested after the overlay has ended, so that the popup is current again and is the one to
    // close. Enter comes before Escape, and both before the arrows.
    if (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) || ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false)) {
        filter->status = FilterState::ACCEPTED;
        ImGui::CloseCurrentPopup();
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_Escape, false)) {
        filter->status = FilterState::CANCELLED;
        ImGui::CloseCurrentPopup();
    } else {
        const int up = g.IO.KeyMap[ImGuiKey_UpArrow];
        const int down = g.IO.KeyMap[ImGuiKey_DownArrow];
        // Up gives -1 and down 1; with both held, up wins.
        int dir = IsKeyPressedNavRepeat(up) ? -1 : (IsKeyPressedNavRepeat(down) ? 1 : 0);
        if (dir != 0) {
            filter->navDir = dir;
            // Takes the focus from the input to the popup. The direction left set brings it back
            // to the input in the next frame.
            ImGui::FocusWindow(g.CurrentWindow);
        }
    }
    return filter;
}

// Returns true once the popup has closed, whether by a key, a choice or a click elsewhere. The
// state is not erased here, so the pointer from FilterCombo can still be read for the final
// status.
bool EndFilterCombo() {
    WidgetState& widgets = state();
    endComboPopup();
    FilterState* filter = widgets.currentFilter;
    widgets.currentFilter = nullptr;
    if (!filter) {
        return true;
    }
    return !ImGui::IsPopupOpen(filter->popupId, ImGuiPopupFlags_None);
}

namespace {

// Travels through the library as user data. It lives on the stack of InputText, which is enough
// because the callback runs during that call.
struct InputTextBinding {
    std::string* text;
    ImGuiInputTextCallback callback;
    void* userData;
};

int inputTextCallback(ImGuiInputTextCallbackData* data) {
    auto* binding = static_cast<InputTextBinding*>(data->UserData);
    // The text has outgrown the buffer or changed its length. Resizing may move the string's
    // storage, so the library must be given the new address before it writes on.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        binding->text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = binding->text->data();
        return 0;
    }
    if (binding->callback) {
        // The caller's callback finds its own user data here instead of the binding.
        data->UserData = binding->userData;
        return binding->callback(data);
    }
    return 0;
}

} // namespace

bool InputText(const char* label, std::string* text, ImGuiInputTextFlags flags, int lines,
               ImGuiInputTextCallback callback, void* userData) {
    InputTextBinding binding{text, callback, userData};
    // Without this flag the library would treat the buffer as fixed and stop at its end.
    flags |= ImGuiInputTextFlags_CallbackResize;
    char* buffer = text->data();
    // The size counts the terminator: a capacity of 15 makes a buffer of 16.
    size_t size = text->capacity() + 1;
    if (lines <= 0) {
        return ImGui::InputText(label, buffer, size, flags, inputTextCallback, &binding);
    }
    // One framed line plus a font height for each further one: frame height 20, font size 14 and
    // three lines give 48. Zero lines or fewer chose the single-line input above.
    ImVec2 boxSize(0.0f, ImGui::GetFrameHeight() + ImGui::GetFontSize() * float(lines - 1));
    return ImGui::InputTextMultiline(label, buffer, size, boxSize, flags, inputTextCallback, &binding);
}

// Takes an index into KeysDown, not an ImGuiKey. An unmapped key is -1 in the key map and counts
// as not pressed. With a delay of 0.25 s and a rate of 0.05 s, a held key repeats after 0.18 s and
// then about every 0.04 s.
bool IsKeyPressedNavRepeat(int key) {
    if (key < 0 || key >= IM_ARRAYSIZE(ImGuiIO::KeysDown)) {
        return false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    // The navigation-move repeat of later library versions: a slightly quicker start and rate.
    return ImGui::GetKeyPressedAmount(key, io.KeyRepeatDelay * 0.72f, io.KeyRepeatRate * 0.80f) > 0;
}

namespace {

// Opens the picker in the frame where open is true and shows it for as long as the popup lives, so
// it has to be called in the other frames too. Returns whether the colour was changed.
bool pickerPopupBody(ImGuiID id, bool open, const ImVec2& position, int type, float* color, ImGuiColorEditFlags flags) {
    bool changed = false;
    // OpenPopup and BeginPopup both hash the name with the current id, so they must run under the
    // same one. It also keeps the pickers of different owners apart.
    ImGui::PushOverrideID(id);
    if (open) {
        ImGui::OpenPopup("##popup.picker");
        ImGui::SetNextWindowPos(position);
    }
    if (ImGui::BeginPopup("##popup.picker")) {
        ImGui::SetNextItemWidth(300.0f);
        // Type 3 touches three floats; other types need an array of four.
        changed = type == 3 ? ImGui::ColorPicker3("##popup.picker", color, flags)
                            : ImGui::ColorPicker4("##popup.picker", color, flags);
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return changed;
}

} // namespace

// Draws a square swatch that opens a picker beside it, with the label to its right. Returns
// whether the picker changed the colour, not whether the swatch was clicked.
bool PickerPopup(const char* label, int type, float* color, ImGuiColorEditFlags flags, float inset) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float side = ImGui::GetFrameHeight();
    const ImGuiID id = window->GetID(label);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + ImVec2(side, side));
    ImGui::ItemSize(bb, style.FramePadding.y);
    bool pressed = false;
    if (ImGui::ItemAdd(bb, id)) {
        bool hovered = false;
        bool held = false;
        pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
        // Inset 0 stands for an eighth of the side, so 24 gives 3; a negative inset fills the
        // whole square.
        float pad = inset == 0.0f ? side / 8.0f : ImMax(inset, 0.0f);
        ImVec4 fill(color[0], color[1], color[2], type == 4 ? color[3] : 1.0f);
        window->DrawList->AddRectFilled(bb.Min + ImVec2(pad, pad), bb.Max - ImVec2(pad, pad), toU32(fill));
    }
    const ImVec2 popupPos(bb.Max.x + style.ItemSpacing.x, bb.Min.y);
    // The visible part of the label ends at ##, so a label that begins with it shows no text.
    const char* labelEnd = ImGui::FindRenderedTextEnd(label);
    if (labelEnd != label) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label, labelEnd);
    }
    // Called even when the swatch is clipped, so that scrolling it out of sight does not close an
    // open picker.
    return pickerPopupBody(id, pressed, popupPos, type, color, flags);
}

bool ColorPickerPopup3(const char* label, float color[3], ImGuiColorEditFlags flags, float inset) {
    return PickerPopup(label, 3, color, flags, inset);
}
bool ColorPickerPopup4(const char* label, float color[4], ImGuiColorEditFlags flags, float inset) {
    return PickerPopup(label, 4, color, flags, inset);
}

void PickerPopupById(ImGuiID id, bool open, int type, float* color, ImGuiColorEditFlags flags) {
    // Places the picker beside the item submitted last, so this has to follow that item directly.
    const ImRect& last = GImGui->LastItemData.Rect;
    pickerPopupBody(id, open, ImVec2(last.Max.x + ImGui::GetStyle().ItemSpacing.x, last.Min.y), type, color, flags);
}
void ColorPickerPopupById3(ImGuiID id, bool open, float color[3], ImGuiColorEditFlags flags) {
    PickerPopupById(id, open, 3, color, flags);
}
void ColorPickerPopupById4(ImGuiID id, bool open, float color[4], ImGuiColorEditFlags flags) {
    PickerPopupById(id, open, 4, color, flags);
}

namespace {

ImGuiWindowFlags menuWindowFlags() {
    ImGuiWindowFlags flags = ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoNavFocus;
    // A menu opened from another menu is also a child window; the first of a chain is not.
    if (GImGui->CurrentWindow->Flags & ImGuiWindowFlags_ChildMenu) {
        flags |= ImGuiWindowFlags_ChildWindow;
    }
    return flags;
}

// Begins the popup of an open menu. True leaves a zero item spacing pushed, which EndMenu takes
// off; false leaves nothing pushed.
bool beginMenuPopupById(ImGuiID id) {
    ImGuiWindowFlags flags = menuWindowFlags();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
    bool open = ImGui::BeginPopupEx(id, flags);
    ImGui::PopStyleVar(2);
    if (open) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    }
    return open;
}

// Whether the mouse heads for the open child menu of `window`, so that crossing other items on the way does
// not close it.
bool movingTowardChildMenu(ImGuiWindow* window) {
    ImGuiContext& g = *GImGui;
    const int level = g.BeginPopupStack.Size;
    // The popup one level up counts as the child just when it was opened from this window.
    ImGuiWindow* child = (level < g.OpenPopupStack.Size && g.OpenPopupStack[level].SourceWindow == window)
                             ? g.OpenPopupStack[level].Window
                             : nullptr;
    if (g.HoveredWindow != window || !child || (window->Flags & ImGuiWindowFlags_MenuBar)) {
        return false;
    }
    const float unit = g.FontSize;
    const ImRect next = child->Rect();
    const bool toRight = window->Pos.x < child->Pos.x;
    // Spans a triangle from the mouse position of the frame before to the child's near edge. If
    // the mouse is inside it now, it is heading for the child.
    ImVec2 a = g.IO.MousePos - g.IO.MouseDelta;
    ImVec2 b = toRight ? next.GetTL() : next.GetTR();
    ImVec2 c = toRight ? next.GetBL() : next.GetBR();
    // Widens the target with the distance: 100 away gives 30, held between half and two and a half
    // font sizes.
    float slack = ImClamp(ImFabs(a.x - b.x) * 0.30f, unit * 0.5f, unit * 2.5f);
    // Moves the tip half a pixel away from the child, so that a mouse that has hardly moved still
    // counts as inside.
    a.x += toRight ? -0.5f : 0.5f;
    // Limits the reach above and below the mouse to eight font sizes, so a tall child menu does
    // not catch steep moves.
    b.y = a.y + ImMax((b.y - slack) - a.y, -unit * 8.0f);
    c.y = a.y + ImMin((c.y + slack) - a.y, unit * 8.0f);
    return ImTriangleContainsPoint(a, b, c, g.IO.MousePos);
}

} // namespace

// Submits the menu's label, decides from mouse and navigation whether its popup opens or closes,
// and returns whether it is open. With beginPopup the popup is begun too and EndMenu must follow a
// true result; without it the caller begins it through BeginMenuPopup. With clickToOpen, hovering
// alone does not open a row of a vertical menu.
bool BeginMenuEx(const char* label, const char* icon, bool enabled, bool beginPopup, bool clickToOpen) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    // Used as the popup's id as well, and BeginMenuPopup derives it again from the same label.
    const ImGuiID id = window->GetID(label);
    bool menuOpen = ImGui::IsPopupOpen(id, ImGuiPopupFlags_None);

    // A menu submitted twice in a frame appends to its popup, as windows do.
    if (g.MenusIdSubmittedThisFrame.contains(id)) {
        if (menuOpen) {
            return beginPopup ? beginMenuPopupById(id) : true;
        }
        g.NextWindowData.ClearFlags();
        return false;
    }
    g.MenusIdSubmittedThisFrame.push_back(id);

    const bool vertical = window->DC.LayoutType == ImGuiLayoutType_Vertical;
    // Whether a menu of this window is open already. The navigation window is swapped for the time
    // of the label and put back below.
    const bool menuSetOpen = isMenuSetOpen(window);
    ImGuiWindow* savedNavWindow = g.NavWindow;
    if (menuSetOpen) {
        // Lets the mouse hover across the menus of one set.
        g.NavWindow = window;
    }

    ImVec2 popupPos(0.0f, 0.0f);
    bool pressed = false;
    bool hovered = false;
    ImGuiID itemId = 0;
    if (!vertical) {
        // A menu of a menu bar: its label is the button, and its popup opens below the bar.
        const ImVec2 pos = window->DC.CursorPos;
        const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
        const float spacing = style.ItemSpacing.x;
        ImGui::PushID(label);
        if (!enabled) {
            ImGui::BeginDisabled();
        }
        popupPos = ImVec2(pos.x - 1.0f - IM_FLOOR(spacing * 0.5f), pos.y - style.FramePadding.y + window->MenuBarHeight());
        // Half the spacing goes before the label. With a spacing of 8 the label starts 4 in, the
        // doubled 16 follows it, and 4 are taken back afterwards, so the next menu starts 16 plus
        // the label's width after this one.
        window->DC.CursorPos.x += IM_FLOOR(spacing * 0.5f);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing * 2.0f, style.ItemSpacing.y));
        const ImVec2 textPos(window->DC.CursorPos.x + window->DC.MenuColumns.OffsetLabel,
                             window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
        // The text is empty because the label is drawn by hand. Selecting on the click without
        // holding the active id lets the user press, drag into the popup and release there.
        pressed = ImGui::Selectable("", menuOpen,
                                    int(ImGuiSelectableFlags_DontClosePopups) | ImGuiSelectableFlags_NoHoldingActiveID |
                                        ImGuiSelectableFlags_SelectOnClick,
                                    ImVec2(labelSize.x, 0.0f));
        itemId = g.LastItemData.ID;
        // Compares the hovered id directly, and a disabled menu counts as not hovered, so it
        // cannot open that way.
        hovered = enabled && g.HoveredId == itemId;
        ImGui::RenderText(textPos, label);
        ImGui::PopStyleVar();
        // The selectable's same-line spacing was the doubled one.
        window->DC.CursorPos.x += IM_FLOOR(spacing * -0.5f);
        if (!enabled) {
            ImGui::EndDisabled();
        }
        ImGui::PopID();
    } else {
        const ImVec2 pos = window->DC.CursorPos;
        const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
        ImGui::PushID(label);
        if (!enabled) {
            ImGui::BeginDisabled();
        }
        ImGuiMenuColumns& columns = window->DC.MenuColumns;
        const float iconWidth = (icon && icon[0]) ? ImGui::CalcTextSize(icon).x : 0.0f;
        // Width of the arrow or check mark, cut to whole pixels: font size 14 gives 16.
        const float markWidth = float(int(g.FontSize * 1.20f));
        // Declares this row's widths to the window's shared columns, which lines up the icons,
        // labels and marks of the rows. The result is the width they need together.
        const float declared = columns.DeclColumns(iconWidth, labelSize.x, 0.0f, markWidth);
        const float itemWidth = declared + style.FramePadding.x * 2.0f;
        // Pushes the arrow to the right edge: 200 available and a row of 160 move it by 40. It is
        // 0 when the row needs more than there is.
        const float stretch = ImMax(0.0f, ImGui::GetContentRegionAvail().x - itemWidth);
        pressed = ImGui::Selectable("", menuOpen,
                                    int(ImGuiSelectableFlags_DontClosePopups) | ImGuiSelectableFlags_NoHoldingActiveID |
                                        ImGuiSelectableFlags_SelectOnClick | ImGuiSelectableFlags_SpanAvailWidth |
                                        ImGuiSelectableFlags_NoPadWithHalfSpacing,
                                    ImVec2(itemWidth, ImGui::GetFrameHeight()));
        itemId = g.LastItemData.ID;
        hovered = enabled && g.HoveredId == itemId;
        ImGui::RenderText(ImVec2(pos.x + columns.OffsetLabel + style.FramePadding.x,
                                 pos.y + window->DC.CurrLineTextBaseOffset + style.FramePadding.y),
                          label);
        if (iconWidth > 0.0f) {
            ImGui::RenderText(ImVec2(pos.x + columns.OffsetIcon + style.FramePadding.x, pos.y + style.FramePadding.y),
                              icon);
        }
        ImGui::RenderArrow(window->DrawList,
                           ImVec2(pos.x + style.FramePadding.x + stretch + columns.OffsetMark + g.FontSize * 0.30f,
                                  pos.y + style.FramePadding.y),
                           ImGui::GetColorU32(ImGuiCol_Text), ImGuiDir_Right);
        popupPos = ImVec2(pos.x + style.FramePadding.x + 1.0f, pos.y);
        if (!enabled) {
            ImGui::EndDisabled();
        }
        ImGui::PopID();
    }
    if (menuSetOpen) {
        g.NavWindow = savedNavWindow;
    }

    bool wantOpen = false;
    bool wantClose = false;
    if (vertical && !clickToOpen) {
        const bool towardChild = movingTowardChildMenu(window);
        // Closes when the pointer rests on another item of the same window. An id of 0 in the
        // frame before means no item, so crossing a gap does not close the menu.
        if (menuOpen && !hovered && g.HoveredWindow == window && g.HoveredIdPreviousFrame != 0 &&
            g.HoveredIdPreviousFrame != itemId && !towardChild) {
            wantClose = true;
        }
        // While the pointer heads for a neighbour's open child menu, hovering does not open this
        // one; a press still does.
        if (!menuOpen && (pressed || (hovered && !towardChild))) {
            wantOpen = true;
        }
    } else {
        // A second click on an open menu closes it. Clearing menuOpen as well makes the call
        // return false in this same frame.
        if (menuOpen && pressed && menuSetOpen) {
            wantClose = true;
            wantOpen = menuOpen = false;
        } else if (pressed || (hovered && menuSetOpen && !menuOpen)) {
            wantOpen = true;
        }
    }
    // The arrow that points to the popup opens it: right for a row, down for a bar label. The move
    // is cancelled, or the same key press would also go to another item.
    if (itemId != 0 && g.NavId == itemId && g.NavMoveDir == (vertical ? ImGuiDir_Right : ImGuiDir_Down)) {
        wantOpen = true;
        ImGui::NavMoveRequestCancel();
    }
    // A menu that is disabled while open closes.
    if (!enabled) {
        wantClose = true;
    }
    if (wantClose && ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) {
        // Keeps the popups around the current code and drops this menu together with whatever is
        // open above it.
        ImGui::ClosePopupToLevel(g.BeginPopupStack.Size, true);
    }

    if (!menuOpen && wantOpen && g.OpenPopupStack.Size > g.BeginPopupStack.Size) {
        // Another menu is open at this level: it closes now and this one opens in the next frame.
        ImGui::OpenPopupEx(id);
        return false;
    }
    menuOpen |= wantOpen;
    if (wantOpen) {
        ImGui::OpenPopupEx(id);
    }
    if (!menuOpen) {
        // The menu stays closed, so settings meant for its window must not reach another one.
        g.NextWindowData.ClearFlags();
        return false;
    }
    // A reference point: the popup places itself beside it.
    ImGui::SetNextWindowPos(popupPos, ImGuiCond_Always);
    return beginPopup ? beginMenuPopupById(id) : true;
}

// Completes a BeginMenuEx that was called without beginPopup and returned true. The window, id
// stack and label must be the same, or the id names another popup.
bool BeginMenuPopup(const char* label) {
    return beginMenuPopupById(ImGui::GetCurrentWindow()->GetID(label));
}

void EndMenu() {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    // Drawn while the menu is still the current window and before EndPopup returns to its parent.
    drawPopupEdge();
    ImGui::PopStyleVar();
    // Navigation left closes a child menu.
    if (g.NavWindow && g.NavWindow->ParentWindow == window && g.NavMoveDir == ImGuiDir_Left &&
        ImGui::NavMoveRequestButNoResultYet() && window->DC.LayoutType == ImGuiLayoutType_Vertical) {
        // This menu is still counted in BeginPopupStack, so keeping that many popups closes its
        // child and not the menu itself.
        ImGui::ClosePopupToLevel(g.BeginPopupStack.Size, true);
        ImGui::NavMoveRequestCancel();
    }
    ImGui::EndPopup();
    closeMenusOnOutsideRelease();
}

// One row of a vertical menu: icon, label, shortcut and check mark. Returns whether it was pressed
// in this frame, and false without drawing under a horizontal layout.
bool MenuItemEx(const char* label, const char* icon, const char* shortcut, bool selected, bool enabled) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems || window->DC.LayoutType != ImGuiLayoutType_Vertical) {
        return false;
    }
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const bool menuSetOpen = isMenuSetOpen(window);
    ImGuiWindow* savedNavWindow = g.NavWindow;
    if (menuSetOpen) {
        g.NavWindow = window;
    }
    ImGui::PushID(label);
    if (!enabled) {
        ImGui::BeginDisabled();
    }
    ImGuiMenuColumns& columns = window->DC.MenuColumns;
    const float iconWidth = (icon && icon[0]) ? ImGui::CalcTextSize(icon).x : 0.0f;
    const float shortcutWidth = (shortcut && shortcut[0]) ? ImGui::CalcTextSize(shortcut).x : 0.0f;
    const float markWidth = float(int(g.FontSize * 1.20f));
    // All four widths are declared before the offsets are used. The mark has the same width as a
    // submenu's arrow, so items and submenus line up.
    const float declared = columns.DeclColumns(iconWidth, labelSize.x, shortcutWidth, markWidth);
    const float itemWidth = declared + style.FramePadding.x * 2.0f;
    const float stretch = ImMax(0.0f, ImGui::GetContentRegionAvail().x - itemWidth);
    // A press does not close the menu, because of the first flag; closing it is left to the
    // caller.
    bool pressed =
        ImGui::Selectable("", menuSetOpen,
                          int(ImGuiSelectableFlags_DontClosePopups) | ImGuiSelectableFlags_NoHoldingActiveID |
                              ImGuiSelectableFlags_SelectOnClick | ImGuiSelectableFlags_SpanAvailWidth,
                          ImVec2(itemWidth, ImGui::GetFrameHeight()));
    // A row scrolled out of view draws nothing, but it has still declared its widths and taken its
    // place.
    if (window->ClipRect.Overlaps(g.LastItemData.Rect)) {
        ImGui::RenderText(pos + ImVec2(columns.OffsetLabel + style.FramePadding.x, style.FramePadding.y), label);
        if (iconWidth > 0.0f) {
            ImGui::RenderText(pos + ImVec2(columns.OffsetIcon + style.FramePadding.x, style.FramePadding.y), icon);
        }
        if (shortcutWidth > 0.0f) {
            ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
            // The last argument turns off the ## rule, so a shortcut that contains it is drawn in
            // full.
            ImGui::RenderText(pos +
                                  ImVec2(columns.OffsetShortcut + stretch + style.FramePadding.x, style.FramePadding.y),
                              shortcut, nullptr, false);
            ImGui::PopStyleColor();
        }
        if (selected) {
            // Takes the column where a submenu has its arrow, pushed to the right edge in the same
            // way.
            ImGui::RenderCheckMark(window->DrawList,
                                   pos +
                                       ImVec2(style.FramePadding.x + stretch + columns.OffsetMark + g.FontSize * 0.30f,
                                              style.FramePadding.y),
                                   ImGui::GetColorU32(ImGuiCol_Text), g.FontSize * 0.866f);
        }
    }
    if (!enabled) {
        ImGui::EndDisabled();
    }
    ImGui::PopID();
    if (menuSetOpen) {
        g.NavWindow = savedNavWindow;
    }
    return pressed;
}

bool MenuItem(const char* label, const char* shortcut, bool selected, bool enabled) {
    return MenuItemEx(label, nullptr, shortcut, selected, enabled);
}

// Flips the flag on a press. A null flag is drawn as not selected, and the press is still
// returned.
bool MenuItemToggle(const char* label, const char* shortcut, bool* selected, bool enabled) {
    if (MenuItemEx(label, nullptr, shortcut, selected ? *selected : false, enabled)) {
        if (selected) {
            *selected = !*selected;
        }
        return true;
    }
    return false;
}

// Insets the current window by the padding and opens a group for the contents. The background
// comes in end, once the size is known, and must lie under what is drawn in between; hence the
// channels of the splitter.
void GroupPanel::begin(const ImVec2& padding) {
    WidgetState& widgets = state();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The outermost panel splits the draw list. Contents at depth 1 go to channel 1 and their
    // background to channel 0; a panel inside draws into channel 2 with its background in channel
    // 1, above the outer background.
    if (widgets.panelDepth == 0) {
        widgets.splitter.Split(window->DrawList, kMaxDepth + 1);
    }
    ++widgets.panelDepth;
    if (widgets.panelDepth > kMaxDepth && !widgets.panelDepthLogged) {
        widgets.panelDepthLogged = true;
        Logger::warn("Widgets::GroupPanel::begin() -> nesting deeper than {} : {}, deeper panels get no background",
                     kMaxDepth, widgets.panelDepth);
    }
    // Panels below the deepest level share the last channel.
    widgets.splitter.SetCurrentChannel(window->DrawList, ImMin(widgets.panelDepth, kMaxDepth));

    // Recorded before the sides move, because end needs the full width for the background.
    widgets.panels.push_back({padding, ImGui::GetContentRegionAvail().x});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    window->DC.CursorPos.x += padding.x;
    // The three rectangles give later items their available width, so all of them are narrowed
    // from both sides.
    for (ImRect* rect : {&window->WorkRect, &window->ParentWorkRect, &window->ContentRegionRect}) {
        rect->Min.x += padding.x;
        rect->Max.x -= padding.x;
    }
    ImGui::BeginGroup();
    // Done after BeginGroup, so that the top padding belongs to the group and its background.
    window->DC.CursorPos.y += padding.y;
    window->DC.CursorMaxPos.y += padding.y;
    const ImVec2 clipMin = ImGui::GetCursorScreenPos();
    // Keeps the contents inside the padded width; downwards the clip runs to the window's bottom,
    // since the panel's height is not known yet.
    ImGui::PushClipRect(clipMin, ImVec2(clipMin.x + ImGui::GetContentRegionAvail().x, window->Pos.y + window->Size.y),
                        true);
}

// Undoes begin in reverse order, draws the background and, for the outermost panel, merges the
// channels. Without an open panel it logs a warning and changes nothing.
void GroupPanel::end(const ImVec4& color, ImDrawFlags corners, float rounding) {
    WidgetState& widgets = state();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (widgets.panels.empty()) {
        Logger::warn("Widgets::GroupPanel::end() -> no panel is open : {}", widgets.panelDepth);
        return;
    }
    const PanelRecord panel = widgets.panels.back();
    widgets.panels.pop_back();

    ImGui::PopClipRect();
    // The bottom padding is added before EndGroup, so that the group's rectangle includes it.
    window->DC.CursorPos.y += panel.padding.y;
    window->DC.CursorMaxPos.y += panel.padding.y;
    ImGui::EndGroup();
    // Uses the recorded padding, not the style's current one, so the rectangles return to what
    // they were.
    for (ImRect* rect : {&window->WorkRect, &window->ParentWorkRect, &window->ContentRegionRect}) {
        rect->Min.x -= panel.padding.x;
        rect->Max.x += panel.padding.x;
    }
    ImGui::PopStyleVar();

    // The depth of the panel being ended, kept because the counter drops before the background is
    // drawn.
    const int depth = widgets.panelDepth;
    if (widgets.panelDepth > 0) {
        --widgets.panelDepth;
        // One channel down, where the background lies under this panel's contents.
        widgets.splitter.SetCurrentChannel(window->DrawList, ImMin(widgets.panelDepth, kMaxDepth));
    }
    const ImRect& item = GImGui->LastItemData.Rect;
    // The group starts behind the padding: contents from x = 110 with a padding of 10 and a width
    // of 300 give a background from 100 to 400.
    const float left = item.Min.x - panel.padding.x;
    widgets.lastPanelRect = ImRect(ImVec2(left, item.Min.y), ImVec2(left + panel.width, item.Max.y));
    // Contents deeper than the last channel share it, so a background there would cover them.
    if (depth <= kMaxDepth) {
        window->DrawList->AddRectFilled(widgets.lastPanelRect.Min, widgets.lastPanelRect.Max, toU32(color), rounding,
                                        corners);
    }
    if (widgets.panelDepth == 0) {
        // Puts the channels back into the list from 0 upwards, so backgrounds come before
        // contents. The outermost end must be reached, or the draw list stays split.
        widgets.splitter.Merge(window->DrawList);
        widgets.splitter.Clear();
    }
}

void GroupPanelBegin() {
    GroupPanel::begin(ImGui::GetStyle().WindowPadding);
}

void GroupPanelEnd() {
    const ImGuiStyle& style = ImGui::GetStyle();
    GroupPanel::end(style.Colors[ImGuiCol_ChildBg], ImDrawFlags_RoundCornersAll, style.ChildRounding);
}

ImVec2 GroupPanelRectMin() {
    return state().lastPanelRect.Min;
}
ImVec2 GroupPanelRectMax() {
    return state().lastPanelRect.Max;
}

bool SectionHeader(const char* name) {
    return SectionHeader(name, false, ImGui::GetStyle().FrameRounding);
}

// A clickable bar that remembers whether its section is open. Returns the state after this frame's
// click, so the caller submits the body when it is true.
bool SectionHeader(const char* name, bool defaultOpen, float rounding) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(name);
    ImGuiStorage* storage = window->DC.StateStorage;
    // The state lives in the window's storage under the header's id. The default counts just in
    // the first call, since the state is stored below.
    const bool open = storage->GetInt(id, defaultOpen ? 1 : 0) != 0;
    ImGui::PushOverrideID(id);
    const float startX = window->DC.CursorPos.x;

    // The selectable is made invisible, because the bar is drawn by hand with its own rounding;
    // without spacing, the arrow and the text join without gaps.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(0, 0, 0, 0));
    // Makes the selectable, arrow and text one item for the caller's layout.
    ImGui::BeginGroup();
    bool pressed = ImGui::Selectable("###section.header", open, ImGuiSelectableFlags_AllowItemOverlap,
                                     ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight()));
    // A press flips the state: open and pressed gives closed, closed and pressed gives open.
    const bool nowOpen = open != pressed;
    storage->SetInt(id, nowOpen ? 1 : 0);
    // The transparent colours have to go before the background below looks up the real ones.
    ImGui::PopStyleColor(3);

    ImGuiCol background = ImGui::IsItemActive() ? ImGuiCol_HeaderActive
                                                : (ImGui::IsItemHovered() ? ImGuiCol_HeaderHovered : ImGuiCol_Header);
    // A copy, since the arrow and the text replace the last item's data.
    const ImRect rect = GImGui->LastItemData.Rect;
    window->DrawList->AddRectFilled(rect.Min, rect.Max, ImGui::GetColorU32(background), rounding,
                                    nowOpen ? ImDrawFlags_RoundCornersTop : ImDrawFlags_RoundCornersAll);

    ImGui::SameLine();
    // SameLine continues at the right end of the selectable, which spans the full width, so the
    // arrow is put back to the start.
    window->DC.CursorPos.x = startX + style.FramePadding.x;
    ArrowItem(nowOpen ? ImGuiDir_Down : ImGuiDir_Right, ImVec2(ImGui::GetFontSize(), ImGui::GetFrameHeight()));
    ImGui::SameLine();
    window->DC.CursorPos.x += style.FramePadding.x;
    FramedTextEx(name, nullptr, nullptr);

    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopID();
    return nowOpen;
}

// Selectables submitted until PopItemFlag leave their popup open when they are chosen.
void PushSelectableDontClosePopup() {
    ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
}
void PopItemFlag() {
    ImGui::PopItemFlag();
}

// Draws a turning arc in the middle of the current window. It submits no item, so it takes no room
// and no input, and the result just tells whether it was drawn.
bool Spinner(const char* label, ImU32 color, ImU32 background, float radius, float thickness) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    if (background != 0) {
        // Covers the whole window to dim what was drawn before. A background of 0 is fully
        // transparent and skipped.
        window->DrawList->AddRectFilled(window->Pos, window->Pos + window->Size, background);
    }
    const ImVec2 center = window->Pos + window->Size * 0.5f;
    // The animation comes from the UI clock alone, so no state is kept between frames.
    const float t = float(GImGui->Time);
    constexpr int kSegments = 30;
    // Moves the arc's tail in steps of a thirtieth of a turn: a sine of 0.5 gives 12 steps, about
    // 2.51 radians. As the steps grow from 0 to 25, the arc shrinks from about 5.65 to 0.42
    // radians.
    const float start = std::floor(std::fabs(std::sin(t * 1.8f)) * 25.0f) * IM_PI * 2.0f / kSegments;
    const float end = 5.654867f; // 0.9 of a turn
    window->DrawList->PathClear();
    for (int i = 0; i < kSegments; ++i) {
        // Spreads the points from tail to head, while the last term turns the whole arc by 8
        // radians a second.
        float angle = start + (float(i) / kSegments) * (end - start) + t * 8.0f;
        window->DrawList->PathLineTo(ImVec2(center.x + std::cos(angle) * radius, center.y + std::sin(angle) * radius));
    }
    window->DrawList->PathStroke(color, 0, thickness);
    return true;
}

// Returns how many style variables it pushed, to be matched by PopStyleVars2. For x = 8 the item
// spacing is 4 and the window padding is 2 by 3.
int PushCompactSpacing(float x) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(x * 0.5f, x * 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(x * 0.25f, std::round(x * 0.375f)));
    return 2;
}

int PopStyleVars2() {
    ImGui::PopStyleVar(2);
    return 2;
}
int PopStyleVars3() {
    ImGui::PopStyleVar(3);
    return 3;
}
int PopStyleVar1() {
    ImGui::PopStyleVar(1);
    return 1;
}

// Pushes three variables, which PopStyleVars3 takes off.
int PushFlatWindowStyle() {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    return 3;
}

// Chooses the padding that makes a framed widget this high: 30 with a font size of 16 gives 7.
// Returns 0 and pushes nothing without a window to take the font size from, so the caller must pop
// by the result.
int PushFrameHeight(float height) {
    if (!HasCurrentWindow()) {
        return 0;
    }
    const float fontSize = GImGui->CurrentWindow->CalcFontSize();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x, (height - fontSize) * 0.5f));
    return 1;
}

// The context is tested first, so this can be asked before one exists.
bool HasCurrentWindow() {
    return GImGui && GImGui->CurrentWindow;
}

// Invisible at rest, with the frame colours when hovered and pressed. PopStyleColors3 takes the
// three colours off.
int PushTransparentButtonStyle() {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, style.Colors[ImGuiCol_FrameBgHovered]);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, style.Colors[ImGuiCol_FrameBgActive]);
    return 3;
}

int PopStyleColors3() {
    ImGui::PopStyleColor(3);
    return 3;
}

void ClosePopupsExceptModals() {
    ImGui::ClosePopupsExceptModals();
}

// Measures the whole string, including what follows ##: a text of 50 x 14 with padding (4, 3)
// gives 58 x 20.
ImVec2 CalcFrameSize(const char* text) {
    return ImGui::CalcTextSize(text, nullptr, false) + ImGui::GetStyle().FramePadding * 2.0f;
}

// Not a pure query: the library scrolls the current window to bring the rectangle into view, and
// the result is the change in scroll.
ImVec2 RectQuery(const ImVec2& min, const ImVec2& max) {
    return ImGui::ScrollToRectEx(ImGui::GetCurrentWindow(), ImRect(min, max));
}

// Gives the work rectangle, not the outer one, so it is narrower inside an open GroupPanel.
ImVec2 GetWindowRectMin() {
    return ImGui::GetCurrentWindow()->WorkRect.Min;
}
ImVec2 GetWindowRectMax() {
    return ImGui::GetCurrentWindow()->WorkRect.Max;
}

namespace {

bool dragDoubles(const char* label, double* v, int count, const char* format, ImGuiSliderFlags flags, float speed,
                 float min, float max) {
    // The library reads the limits through pointers to the value's own type, so the floats are
    // widened to doubles first. If min is not below max, the value is not limited.
    const double low = min;
    const double high = max;
    return ImGui::DragScalarN(label, ImGuiDataType_Double, v, count, speed, &low, &high, format, flags);
}

} // namespace

bool DragDouble(const char* label, double* v, const char* format, ImGuiSliderFlags flags, float speed, float min,
                float max) {
    return dragDoubles(label, v, 1, format, flags, speed, min, max);
}
bool DragDouble2(const char* label, double v[2], const char* format, ImGuiSliderFlags flags, float speed, float min,
                 float max) {
    return dragDoubles(label, v, 2, format, flags, speed, min, max);
}
bool DragDouble3(const char* label, double v[3], const char* format, ImGuiSliderFlags flags, float speed, float min,
                 float max) {
    return dragDoubles(label, v, 3, format, flags, speed, min, max);
}
bool DragDouble4(const char* label, double v[4], const char* format, ImGuiSliderFlags flags, float speed, float min,
                 float max) {
    return dragDoubles(label, v, 4, format, flags, speed, min, max);
}

bool ButtonOnRelease(const char* label, const ImVec2& size) {
    // Reports a press when the mouse is released over the button, even if it went down elsewhere.
    return ImGui::ButtonEx(label, size, ImGuiButtonFlags_PressedOnRelease);
}

bool IsWithinFrame() {
    // True between the start and the end of a UI frame, and false without a context.
    return GImGui && GImGui->WithinFrameScope;
}

bool IsDisabled() {
    ImGuiContext& g = *GImGui;
    // The second test asks for an enclosing BeginDisabled, so an item flag set in some other way
    // does not count.
    return (g.CurrentItemFlags & ImGuiItemFlags_Disabled) && g.DisabledStackSize > 0;
}

} // namespace Tulm::Widgets
