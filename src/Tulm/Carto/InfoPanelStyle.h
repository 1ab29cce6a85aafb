#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tulm::Carto {

// The look of one info-panel type, as the style sheet gives it: sizes and borders in metres, the number of text
// and image slots, where the text sits beside the image, the font, alignment and anchor. The strings are kept as
// read and turned into codes when a panel applies the style.
struct InfoPanelStyle {
    uint8_t type = 0;
    float size[2] = {0.0f, 0.0f};
    float sizeMax[2] = {1.5f, 1.5f};
    // Top, right, bottom, left.
    float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int textCount = 1;
    int imageCount = 0;
    std::string textToImage = "none";
    std::string autoRotateMode;
    float fontSize = 0.1f;
    float fontColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::string textAlignH = "center";
    std::string textAlignV = "top";
    bool drawBackface = false;
    std::string anchorH = "center";
    std::string anchorV = "middle";

    // "left" 0, "right" 2, anything else 1 (centre); case-sensitive.
    static uint8_t horizontalCode(std::string_view value);
    // "middle" 1, "bottom" 2, anything else 0 (top).
    static uint8_t verticalCode(std::string_view value);
    // Cells of a 3 x 3 grid, row by row from the top left: "top" 1 (text above the image), "right" 5 (text to
    // its right), anything else 4 (neither).
    static uint8_t textToImageCode(std::string_view value);

    // The process's style of the type's low 8 bits, or null.
    static const InfoPanelStyle* find(int type);
    // Reads a style sheet ({"styles": [...]}) and inserts its styles in array order; a type already present keeps
    // its first definition. An element missing a required key or holding a value of the wrong kind is skipped
    // with a log line. False when the text is not a sheet or any element was skipped.
    static bool insertSheet(std::string_view json);
    // Number of styles in the process's table.
    static size_t count();
};

} // namespace Tulm::Carto
