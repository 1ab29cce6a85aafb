#include "studio/ar/PopupPOIAtlasGenerator.h"

#include "studio/ar/ARWidgets.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/Notification.h"
#include "studio/files/FileSystem.h"
#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Carto/POIAtlasBuilder.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Tulm::Studio::IntegrationUI {

namespace {

void fail(const std::string& detail) {
    Tulm::Logger::warn("PopupPOIAtlasGenerator::generate() -> {}", detail);
    Notification::post(Notification::ERROR, TranslatedText("POI Atlas Not Written"), detail);
}

} // namespace

PopupPOIAtlasGenerator::PopupPOIAtlasGenerator(int32_t id, uint32_t flags, ResultCallback callback)
    : ConfirmBoxDelegatorBase(id, flags | OpenRequest), callback(std::move(callback)) {}

void PopupPOIAtlasGenerator::open() {
    ConfirmBoxManager& boxes = ConfirmBoxManager::instance();
    if (ConfirmBoxDelegatorBase* shown = boxes.find(ConfirmBoxManager::idOf<PopupPOIAtlasGenerator>())) {
        shown->flags |= OpenRequest;
        return;
    }
    boxes.open<PopupPOIAtlasGenerator>();
}

const char* PopupPOIAtlasGenerator::title() {
    return TranslatedText("Generate POI Atlas");
}

const char* PopupPOIAtlasGenerator::icon() {
    return Icons::Atlas;
}

bool PopupPOIAtlasGenerator::parseIconStem(const std::string& stem, std::string& name, int32_t& code) {
    const size_t mark = stem.find('_');
    if (mark == std::string::npos) {
        return false;
    }
    const char* digits = stem.c_str() + mark + 1;
    char* stop = nullptr;
    errno = 0;
    const long value = std::strtol(digits, &stop, 10);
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
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const FileSystem::Path& path = it->path();
        if (path.extension() == ".svg") {
            found.push_back(FileSystem::toString(path));
        }
    }
    return found;
}

void PopupPOIAtlasGenerator::chooseSource(const std::string& path) {
    source = path;
    icons = listIcons(path);
}

void PopupPOIAtlasGenerator::onRender() {
    const ImGuiStyle& style = ImGui::GetStyle();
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
    ImGui::PopStyleVar(2);
    // What Confirm will take: the icons beside the sheet.
    for (const std::string& path : icons) {
        ImGui::TextDisabled("%s", FileSystem::toUTF8String(FileSystem::toPath(path).filename()).c_str());
    }
}

void PopupPOIAtlasGenerator::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

void PopupPOIAtlasGenerator::Generate(PopupPOIAtlasGenerator* popup, int result) {
    if (popup && result == ConfirmBoxConfirmed) {
        generate(popup->source, popup->icons);
    }
}

bool PopupPOIAtlasGenerator::generate(const std::string& source, const std::vector<std::string>& icons) {
    std::string error;
    const std::optional<Tulm::Carto::POIAtlas::StyleTable> styles =
        Tulm::Carto::POIAtlas::loadStylesJson(source, &error);
    if (!styles) {
        fail(FileSystem::normalizeUTF8(source) + "\n" + error);
        return false;
    }
    Tulm::Carto::POIAtlas::Builder builder;
    for (const std::string& icon : icons) {
        std::string name;
        int32_t code = 0;
        if (!parseIconStem(FileSystem::toUTF8String(FileSystem::toPath(icon).stem()), name, code)) {
            continue;
        }
        auto style = styles->find(code);
        if (style == styles->end()) {
            continue;
        }
        // Files open by their own bytes; names are shown and stored in NFC.
        builder.addStyle(name, code, style->second, icon.c_str());
    }
    const FileSystem::Path folder = FileSystem::toPath(source).parent_path();
    const std::string output = (folder.empty() ? std::string(".") : FileSystem::toString(folder)) + "/poi.atlas";
    builder.setSecondaryIconSize(64);
    builder.setPrimaryIconSize(128);
    if (!builder.write(output)) {
        fail(FileSystem::normalizeUTF8(output));
        return false;
    }
    Notification::post(Notification::SUCCESS, TranslatedText("POI Atlas Written"), FileSystem::normalizeUTF8(output));
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
