#pragma once

struct ImGuiContext;

namespace Tulm::UI {

// The UI library has no title-bar height of its own: its title and menu bars are as tall as the font plus twice
// the vertical frame padding. This layer keeps a title-bar height per UI context and obtains its effect by
// widening the vertical frame padding while a window's bars are laid out, so that the bars are
// max(title-bar height, font size + 2 x FramePadding.y) high and their labels sit centred. Main thread only.
class StyleExtension {
public:
    // 0 (the library's behaviour) until set.
    static void setTitleBarHeight(ImGuiContext* context, float height);
    static float titleBarHeight(ImGuiContext* context);
    // Forgets the context's settings (call before the context goes).
    static void forget(ImGuiContext* context);

    // The vertical frame padding that makes a bar of the current font `titleBarHeight` high, never below the
    // style's own padding.
    static float barPadding();

    // ImGui::Begin / BeginMenuBar with the bars at the title-bar height; pair with ImGui::End / EndBar.
    static bool Begin(const char* name, bool* open = nullptr, int flags = 0);
    static bool BeginMenuBar();
    static void EndMenuBar();
};

} // namespace Tulm::UI
