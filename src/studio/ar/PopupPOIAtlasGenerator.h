#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class POIAtlasGeneration;

// Tools > AR > "Generate POI Atlas": the user picks a POI style sheet (JSON); the SVG icons beside it, each named
// NAME_CODE.svg after the style it draws, become a POI atlas written into the sheet's folder as "poi.atlas" with
// its ".0.png", ".1.png" and ".style.json" files. Confirm stays disabled until the folder holds an icon.
//
// Confirm starts the generation on a worker thread (POIAtlasGeneration) and the box stays, drawing its progress
// while the editor's frames go on, until the atlas is written or not: then it closes and a toast tells the
// outcome (an icon left out for its cost is named in it). Cancel meanwhile stops the generation, which writes
// nothing. A sheet that does not read, or an atlas that cannot be written, is said in a toast and writes nothing.
// Main thread only.
class PopupPOIAtlasGenerator : public ConfirmBoxDelegatorBase {
public:
    // Told once the box closes: 2 written, 3 not written, 1 cancelled.
    using ResultCallback = std::function<void(PopupPOIAtlasGenerator*, int)>;

    PopupPOIAtlasGenerator(int32_t id, uint32_t flags, ResultCallback callback = nullptr);
    ~PopupPOIAtlasGenerator() override;

    // Opens the popup, empty, or brings the open one back (a generation running in it goes on).
    static void open();
    // The whole generation on this thread, told as the box tells it: false when the sheet does not read or the
    // atlas cannot be written.
    static bool generate(const std::string& source, const std::vector<std::string>& icons);
    // The style name and code an icon's file stem gives: the text before the first "_" and the decimal number at
    // the start of what follows ("Cafe_110700_dark" gives Cafe and 110700); false for a stem without "_" or
    // without a number after it.
    static bool parseIconStem(const std::string& stem, std::string& name, int32_t& code);
    // The SVG files (lower-case ".svg") directly in the source's folder, in the listing's order.
    static std::vector<std::string> listIcons(const std::string& source);

    // The dialog's answer: a chosen file becomes the source and its folder's icons the list.
    void chooseSource(const std::string& path);
    // Whether a generation runs.
    bool busy() const { return job != nullptr; }

    void onRender() override;
    void onClose(int result) override;
    void resolveResult(int* result, bool confirmClicked, bool cancelClicked) override;
    bool isConfirmable() override { return !icons.empty() && !job; }
    const char* title() override;
    const char* icon() override;

    ResultCallback callback;
    std::string source;
    std::vector<std::string> icons;

private:
    std::unique_ptr<POIAtlasGeneration> job;
};

} // namespace Tulm::Studio::IntegrationUI
