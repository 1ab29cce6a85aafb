#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// Tools > AR > "Generate POI Atlas": the user picks a POI style sheet (JSON); the SVG icons beside it, each named
// NAME_CODE.svg after the style it draws, become a POI atlas written into the sheet's folder as "poi.atlas" with
// its ".0.png", ".1.png" and ".style.json" files. Confirm stays disabled until the folder holds an icon. A sheet
// that does not read, or an atlas that cannot be written, is said in a toast and writes nothing. Main thread only.
class PopupPOIAtlasGenerator : public ConfirmBoxDelegatorBase {
public:
    using ResultCallback = std::function<void(PopupPOIAtlasGenerator*, int)>;

    PopupPOIAtlasGenerator(int32_t id, uint32_t flags, ResultCallback callback = Generate);

    // Opens the popup, empty, or brings the open one back.
    static void open();
    // What confirming does: reads the sheet, adds each listed icon whose name gives a code the sheet styles, and
    // writes the atlas; false (told in a toast) when the sheet does not read or the atlas cannot be written.
    static bool generate(const std::string& source, const std::vector<std::string>& icons);
    static void Generate(PopupPOIAtlasGenerator* popup, int result);
    // The style name and code an icon's file stem gives: the text before the first "_" and the decimal number at
    // the start of what follows ("Cafe_110700_dark" gives Cafe and 110700); false for a stem without "_" or
    // without a number after it.
    static bool parseIconStem(const std::string& stem, std::string& name, int32_t& code);
    // The SVG files (lower-case ".svg") directly in the source's folder, in the listing's order.
    static std::vector<std::string> listIcons(const std::string& source);

    // The dialog's answer: a chosen file becomes the source and its folder's icons the list.
    void chooseSource(const std::string& path);

    void onRender() override;
    void onClose(int result) override;
    bool isConfirmable() override { return !icons.empty(); }
    const char* title() override;
    const char* icon() override;

    ResultCallback callback;
    std::string source;
    std::vector<std::string> icons;
};

} // namespace Tulm::Studio::IntegrationUI
