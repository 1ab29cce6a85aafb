#pragma once

#include <string>
#include <vector>

namespace Tulm::Studio {

// A strip of square icon buttons drawn immediate-mode. It remembers where each button was drawn and whether it
// was clicked or hovered, so that the owner can show each button's tooltip with its caption and shortcut after
// the row is laid out. Buttons and hits match by order. Main thread only.
class ButtonBar {
public:
    struct Button {
        const char* icon = "";
        bool selected = false;
        bool sameLine = false;
        bool enabled = true;
    };
    struct Hit {
        float position[2] = {0, 0};
        bool clicked = false;
        bool hovered = false;
    };

    explicit ButtonBar(std::string id);

    ButtonBar& addButton(const char* icon, bool selected, bool enabled);
    // Draws and consumes `buttons`; appends one hit per button.
    void render();
    // A click on hit `index` fires the main shortcut entry of `chord`; otherwise a hovered hit shows its tooltip.
    // Out-of-range indices and unknown chords do nothing.
    void renderTooltip(size_t index, const char* caption, const char* chord);
    // The same tooltip with `text` in place of the chord's display text; a click is returned, nothing fired.
    bool renderTooltipText(size_t index, const char* caption, const char* text);
    // Clears frame backgrounds and dims unselected icons; returns the number of colours to pop.
    int pushDimmedStyle();
    void alignRight(float margin);

    float cursorY;
    float buttonSize[2] = {0, 0};
    float hintColor[4] = {1, 1, 1, 0.5f};
    std::vector<Button> buttons;
    std::vector<Hit> hits;
    std::string id;
    bool dimUnselected = false;

private:
    void showTooltip(const Hit& hit, const char* caption, const char* text) const;
};

} // namespace Tulm::Studio
