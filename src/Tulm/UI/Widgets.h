#pragma once

#include <imgui.h>

#include <string>

// The program's own immediate-mode widgets on Dear ImGui: framed texts, combos with their own look and a text
// filter, menus with frame padding, colour pickers in popups, section headers, group panels drawn behind their
// contents, a busy spinner, string-bound text input, double-precision drags and small style helpers. They draw
// into whichever UI context is current and follow the library's label and id rules ("##", "###").
//
// Main thread only, inside a frame of the current UI context.
namespace Tulm::Widgets {

// Process-wide widget texts by key. Key 0 is the search mark the filter combo draws.
void setText(int key, std::string text);
// The stored text, or null.
const char* getText(int key);

void AlignTextCenter(const char* text);
void AlignTextRight(const char* text);
int GetLayoutType();
void SetLayoutVertical();
void SetLayoutHorizontal();
void TextAligned(const char* text);
void TextAlignedColored(const char* text, const ImVec4& color);

void FramedTextEx(const char* text, const ImVec4* frameColor, const ImVec4* textColor,
                  const ImVec2& size = ImVec2(0, 0));
void FramedText(const char* text, const ImVec2& size = ImVec2(0, 0));
void FramedTextBg(const char* text, const ImVec4& frameColor, const ImVec2& size = ImVec2(0, 0));
void FramedTextColored(const char* text, const ImVec4& textColor, const ImVec2& size = ImVec2(0, 0));
// Formats into a 128-byte buffer (longer text is cut). Outside text goes through "%s", never as the format.
void FramedTextF(const char* format, ...) __attribute__((format(printf, 1, 2)));

void ArrowItem(ImGuiDir direction, const ImVec2& size);
void FillFrameRect(const ImVec4& color, const ImVec2& size);
void SeparatorBar(const ImVec4& color, float thickness, float width = 0.0f, float margin = -1.0f);
bool CrossButton(const char* label, const ImVec2& size = ImVec2(0, 0));
bool SelectableFrame(const char* label, bool selected, ImGuiSelectableFlags flags = 0,
                     const ImVec2& size = ImVec2(0, 0));

bool BeginCombo(const char* label, const char* preview, ImGuiComboFlags flags = 0);
// Only after a `BeginCombo` that returned true.
void EndCombo();
// Draws custom preview contents into the last combo's preview rectangle; call `EndComboPreview` when true.
bool BeginComboPreview();
void EndComboPreview();

// The state of an open filter combo's popup.
struct FilterState {
    enum Status : int { OPENED = 1, OPEN = 0, EDITED = 3, ACCEPTED = 4, CANCELLED = 2 };

    ImGuiID popupId = 0;
    std::string filter;
    std::string hint;
    int status = OPENED;
    // -1 after Up, +1 after Down, during the frame after the key.
    int navDir = 0;
};
// A combo with a text filter over its frame. Null while closed; otherwise list the items that match `filter`,
// then call `EndFilterCombo`.
FilterState* FilterCombo(const char* label, const char* preview);
// True when the popup closed in this frame.
bool EndFilterCombo();

bool InputText(const char* label, std::string* text, ImGuiInputTextFlags flags = 0, int lines = 0,
               ImGuiInputTextCallback callback = nullptr, void* userData = nullptr);
// The key-pressed test with the navigation-move repeat rate; `key` indexes the library's key state.
bool IsKeyPressedNavRepeat(int key);

// `type` 3 edits RGB, 4 RGBA. Returns whether the colour changed this frame.
bool PickerPopup(const char* label, int type, float* color, ImGuiColorEditFlags flags = 0, float inset = 0.0f);
bool ColorPickerPopup3(const char* label, float color[3], ImGuiColorEditFlags flags = 0, float inset = 0.0f);
bool ColorPickerPopup4(const char* label, float color[4], ImGuiColorEditFlags flags = 0, float inset = 0.0f);
void PickerPopupById(ImGuiID id, bool open, int type, float* color, ImGuiColorEditFlags flags = 0);
void ColorPickerPopupById3(ImGuiID id, bool open, float color[3], ImGuiColorEditFlags flags = 0);
void ColorPickerPopupById4(ImGuiID id, bool open, float color[4], ImGuiColorEditFlags flags = 0);

// With `beginPopup` off the caller begins the open menu's popup with `BeginMenuPopup`.
bool BeginMenuEx(const char* label, const char* icon, bool enabled, bool beginPopup, bool clickToOpen);
inline bool BeginMenu(const char* label, bool enabled = true) {
    return BeginMenuEx(label, nullptr, enabled, true, false);
}
inline bool BeginMenuDeferred(const char* label, bool enabled = true) {
    return BeginMenuEx(label, nullptr, enabled, false, false);
}
inline bool BeginMenuOnClick(const char* label, bool enabled = true) {
    return BeginMenuEx(label, nullptr, enabled, true, true);
}
inline bool BeginMenuOnClickDeferred(const char* label, bool enabled = true) {
    return BeginMenuEx(label, nullptr, enabled, false, true);
}
bool BeginMenuPopup(const char* label);
void EndMenu();
bool MenuItemEx(const char* label, const char* icon, const char* shortcut = nullptr, bool selected = false,
                bool enabled = true);
bool MenuItem(const char* label, const char* shortcut = nullptr, bool selected = false, bool enabled = true);
bool MenuItemToggle(const char* label, const char* shortcut, bool* selected, bool enabled = true);

// A framed panel drawn behind its contents; panels nest, each background in front of its parent's.
struct GroupPanel {
    static void begin(const ImVec2& padding);
    static void end(const ImVec4& color, ImDrawFlags corners, float rounding);
    // Deepest nesting with a background of its own; deeper panels share the last level and get none.
    static constexpr int kMaxDepth = 31;
};
void GroupPanelBegin();
void GroupPanelEnd();
ImVec2 GroupPanelRectMin();
ImVec2 GroupPanelRectMax();

bool SectionHeader(const char* name);
bool SectionHeader(const char* name, bool defaultOpen, float rounding);

void PushSelectableDontClosePopup();
void PopItemFlag();
bool Spinner(const char* label, ImU32 color, ImU32 background, float radius, float thickness);

int PushCompactSpacing(float x);
int PopStyleVars2();
int PopStyleVars3();
int PopStyleVar1();
int PushFlatWindowStyle();
int PushFrameHeight(float height);
bool HasCurrentWindow();
int PushTransparentButtonStyle();
int PopStyleColors3();
void ClosePopupsExceptModals();
ImVec2 CalcFrameSize(const char* text);
ImVec2 RectQuery(const ImVec2& min, const ImVec2& max);
ImVec2 GetWindowRectMin();
ImVec2 GetWindowRectMax();

bool DragDouble(const char* label, double* v, const char* format = "%.3f", ImGuiSliderFlags flags = 0,
                float speed = 1.0f, float min = 0.0f, float max = 0.0f);
bool DragDouble2(const char* label, double v[2], const char* format = "%.3f", ImGuiSliderFlags flags = 0,
                 float speed = 1.0f, float min = 0.0f, float max = 0.0f);
bool DragDouble3(const char* label, double v[3], const char* format = "%.3f", ImGuiSliderFlags flags = 0,
                 float speed = 1.0f, float min = 0.0f, float max = 0.0f);
bool DragDouble4(const char* label, double v[4], const char* format = "%.3f", ImGuiSliderFlags flags = 0,
                 float speed = 1.0f, float min = 0.0f, float max = 0.0f);

bool ButtonOnRelease(const char* label, const ImVec2& size = ImVec2(0, 0));
bool IsWithinFrame();
bool IsDisabled();

template <typename V> ImVec2 toImVec2(const V& v) {
    return ImVec2(float(v[0]), float(v[1]));
}
template <typename V> ImVec4 toImVec4(const V& v) {
    return ImVec4(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
}

} // namespace Tulm::Widgets
