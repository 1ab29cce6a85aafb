/*
 * Runs the generation of a POI atlas from a confirm box. Choosing a sheet fills the source and the
 * icon list; confirming hands both to a job, and from then on the job's presence switches the
 * title, the drawing and the handling of clicks. Each later resolveResult() call polls that job,
 * and once it has finished turns its outcome into the box's result and drops it. The blocking
 * generate() takes the same outcome through the same toast code, without a box or a job.
 */
#include "studio/ar/PopupPOIAtlasGenerator.h"

#include "studio/ar/ARWidgets.h"
#include "studio/ar/POIAtlasGeneration.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/Notification.h"
#include "studio/files/FileSystem.h"
#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/ScratchText.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The icons' list shows this many rows and scrolls beyond them, so that the box keeps its buttons on screen.
constexpr size_t kListedRows = 8;
// Icons a toast names one by one; the rest are counted.
constexpr size_t kNamedLeftOut = 5;

// The detail goes unchanged to both the log and the toast, so it must already be readable text.
void fail(const std::string& detail) {
    Tulm::Logger::warn("PopupPOIAtlasGenerator::generate() -> {}", detail);
    Notification::post(Notification::ERROR, TranslatedText("POI Atlas Not Written"), detail);
}

// The outcome's toast (main thread); whether the atlas was written.
bool tell(const POIAtlasGeneration::Outcome& outcome) {
    // Only this copy for display is normalized; the outcome keeps the path as it was stored.
    const std::string path = FileSystem::normalizeUTF8(outcome.path);
    switch (outcome.kind) {
    case POIAtlasGeneration::Outcome::STOPPED:
        Tulm::Logger::info("PopupPOIAtlasGenerator::generate() -> stopped, nothing written : {}", path);
        return false;
    case POIAtlasGeneration::Outcome::FAILED:
        fail(outcome.error.empty() ? path : path + "\n" + outcome.error);
        return false;
    case POIAtlasGeneration::Outcome::WRITTEN:
        break;
    }
    if (outcome.leftOut.empty()) {
        Notification::post(Notification::SUCCESS, TranslatedText("POI Atlas Written"), path);
        return true;
    }
    std::string message = path + "\n" + TranslatedText("Icons left out, too costly to draw:");
    // At most five names are listed and the rest become a number: with 7 icons left out, five
    // lines are followed by "(+2)".
    for (size_t k = 0; k < outcome.leftOut.size() && k < kNamedLeftOut; ++k) {
        message += "\n" + FileSystem::normalizeUTF8(outcome.leftOut[k]);
    }
    if (outcome.leftOut.size() > kNamedLeftOut) {
        message += "\n(+" + std::to_string(outcome.leftOut.size() - kNamedLeftOut) + ")";
    }
    Tulm::Logger::warn("PopupPOIAtlasGenerator::generate() -> written without {} icons : {}", outcome.leftOut.size(),
                       path);
    Notification::post(Notification::WARNING, TranslatedText("POI Atlas Written"), message);
    return true;
}

} // namespace

// OpenRequest is added to whatever flags the caller passes, so a newly built box asks to be opened
// without a further call.
PopupPOIAtlasGenerator::PopupPOIAtlasGenerator(int32_t id, uint32_t flags, ResultCallback callback)
    : ConfirmBoxDelegatorBase(id, flags | OpenRequest), callback(std::move(callback)) {}

// Defined here because destroying the job needs the full POIAtlasGeneration type, which the header
// only declares.
PopupPOIAtlasGenerator::~PopupPOIAtlasGenerator() = default;

void PopupPOIAtlasGenerator::open() {
    ConfirmBoxManager& boxes = ConfirmBoxManager::instance();
    // A box already registered under this type's id is only asked to open again, so its source,
    // icons and running job are kept.
    if (ConfirmBoxDelegatorBase* shown = boxes.find(ConfirmBoxManager::idOf<PopupPOIAtlasGenerator>())) {
        shown->flags |= OpenRequest;
        return;
    }
    boxes.open<PopupPOIAtlasGenerator>();
}

const char* PopupPOIAtlasGenerator::title() {
    if (!job) {
        return TranslatedText("Generate POI Atlas");
    }
    if (job->total() == 0) {
        return TranslatedText("Generating POI Atlas..");
    }
    // The text outlives this call, so it is written into a scratch buffer instead of a local
    // array; snprintf cuts it at the buffer's capacity.
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, "%s (%u/%u)", TranslatedText("Generating POI Atlas.."), job->done(),
                  job->total());
    return text;
}

const char* PopupPOIAtlasGenerator::icon() {
    return Icons::Atlas;
}

bool PopupPOIAtlasGenerator::parseIconStem(const std::string& stem, std::string& name, int32_t& code) {
    // Only the first "_" splits the stem: "Cafe_Bar_12" fails, because "Bar_12" does not start
    // with a number.
    const size_t mark = stem.find('_');
    if (mark == std::string::npos) {
        return false;
    }
    const char* digits = stem.c_str() + mark + 1;
    char* stop = nullptr;
    // strtol reports overflow through errno but never clears it, so a value left by an earlier
    // call would reject a good number.
    errno = 0;
    const long value = std::strtol(digits, &stop, 10);
    // No digits leaves stop at the start. The explicit bounds matter where long has 64 bits:
    // "Cafe_3000000000" parses without ERANGE but does not fit the code. On every false return
    // name and code stay untouched.
    if (stop == digits || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    name = stem.substr(0, mark);
    code = static_cast<int32_t>(value);
    return true;
}

std::vector<std::string> PopupPOIAtlasGenerator::listIcons(const std::string& source) {
    std::vector<std::string> found;
    const FileSystem::Path folder = FileSystem::toPath(source).parent_path();
    std::error_code error;
    // The error_code forms do not throw: a folder that cannot be opened gives an empty list, and a
    // failing step ends the loop with the icons found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const FileSystem::Path& path = it->path();
        if (path.extension() == ".svg") {
            found.push_back(FileSystem::toString(path));
        }
    }
    return found;
}

// The folder is read once, at this moment. The list drawn and the one handed to the job are this
// snapshot, so files added later count only after choosing again.
void PopupPOIAtlasGenerator::chooseSource(const std::string& path) {
    source = path;
    icons = listIcons(path);
}

void PopupPOIAtlasGenerator::onRender() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The source cannot be changed while a job runs. The same test further down ends the disabled
    // block, so job must not change between the two.
    if (job) {
        ImGui::BeginDisabled();
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, style.ItemSpacing.y));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(TranslatedText("Source"));
    ImGui::SameLine();
    const float side = ImGui::GetFrameHeight();
    if (ImGui::Button(MakeIconLabel(nullptr, "button.source", Icons::FolderOpen, -1), ImVec2(side, side))) {
        NFD::FileBrowser::Options options;
        options.message = TranslatedText("Select POI Style JSON..");
        options.filterList = "json";
        options.flags = 1;
        // The box may be gone when the dialog answers: it is looked up again then.
        const int32_t box = id;
        NFD::FileBrowser::instance().request(
            NFD::FileBrowser::OPEN, options,
            [box](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                // The id may by now find no box or one of another type; the cast gives null for
                // both and the answer is dropped.
                auto* popup = dynamic_cast<PopupPOIAtlasGenerator*>(ConfirmBoxManager::instance().find(box));
                if (popup && result == NFD::FileBrowser::ACCEPTED && !paths.empty() && paths[0]) {
                    popup->chooseSource(paths[0]);
                }
            });
    }
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
    const ImVec4 frame = style.Colors[ImGuiCol_FrameBg];
    Tulm::Widgets::FramedTextEx(FileSystem::normalizeUTF8(source).c_str(), &frame, nullptr,
                                ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    // Pops both the item spacing and the button text alignment pushed above.
    ImGui::PopStyleVar(2);
    if (job) {
        ImGui::EndDisabled();
        // The count is capped at the total so that the bar never passes its end, and a total of 0
        // draws an empty bar instead of dividing by it. 3 of 12 fills a quarter and reads "3/12".
        const uint32_t total = job->total(), done = std::min(job->done(), total);
        char overlay[32];
        std::snprintf(overlay, sizeof(overlay), "%u/%u", done, total);
        ImGui::ProgressBar(total ? float(done) / float(total) : 0.0f, ImVec2(-1.0f, 0.0f), overlay);
        return;
    }
    // Besides having nothing to show, an empty list would give the child a height of 0, which
    // ImGui takes as all the remaining space.
    if (icons.empty()) {
        return;
    }
    // What Confirm will take: the icons beside the sheet, in a list that scrolls past a few rows.
    const float row = ImGui::GetTextLineHeightWithSpacing();
    ImGui::BeginChild("icons", ImVec2(0.0f, row * float(std::min(icons.size(), kListedRows))));
    // Only the rows in view are converted to file names, so a long list costs little per frame.
    ImGuiListClipper clipper;
    clipper.Begin(int(icons.size()));
    while (clipper.Step()) {
        for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
            ImGui::TextDisabled("%s",
                                FileSystem::toUTF8String(FileSystem::toPath(icons[size_t(k)]).filename()).c_str());
        }
    }
    // ImGui requires EndChild whatever BeginChild returned.
    ImGui::EndChild();
}

void PopupPOIAtlasGenerator::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

void PopupPOIAtlasGenerator::resolveResult(int* result, bool confirmClicked, bool cancelClicked) {
    if (job) {
        // stop() only asks: the box stays until finished() turns true. A cancel that comes after
        // the job has finished changes nothing, and the real outcome is told.
        if (cancelClicked && !job->finished()) {
            Tulm::Logger::info("PopupPOIAtlasGenerator::resolveResult() -> cancelled, stopping the generation");
            job->stop();
        }
        if (job->finished()) {
            // Until the job has finished, the result is left as the caller passed it. A stopped
            // job closes as cancelled without a toast; otherwise tell() posts one and its answer
            // picks confirmed or failed.
            const POIAtlasGeneration::Outcome& outcome = job->outcome();
            *result = outcome.kind == POIAtlasGeneration::Outcome::STOPPED ? ConfirmBoxCancelled
                      : tell(outcome)                                      ? ConfirmBoxConfirmed
                                                                           : ConfirmBoxFailed;
            // The outcome is a reference obtained from the job, so the job may go only after its
            // last use.
            job.reset();
        }
        return;
    }
    // Without a job the base class judges the clicks first; its confirmed answer is then replaced
    // by open, which defers the real result to the branch above.
    ConfirmBoxDelegatorBase::resolveResult(result, confirmClicked, cancelClicked);
    if (*result == ConfirmBoxConfirmed) {
        // The box stays until the worker is done.
        job = std::make_unique<POIAtlasGeneration>(source, icons);
        *result = ConfirmBoxOpen;
    }
}

// Blocks until the generation ends. An atlas written with some icons left out still returns true.
bool PopupPOIAtlasGenerator::generate(const std::string& source, const std::vector<std::string>& icons) {
    return tell(POIAtlasGeneration::run(source, icons, nullptr));
}

} // namespace Tulm::Studio::IntegrationUI
