#include "studio/interchange/RecoveryFile.h"

#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/files/PlatformServices.h"
#include "studio/interchange/LoaderProject.h"
#include "studio/interchange/UnsavedWork.h"

#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* FileName = "recovery.vlproj";
// A project file larger than this is not read back.
constexpr long long MaxSize = 1LL << 36;

} // namespace

std::string RecoveryFile::path() {
    const char* folder = TulmStudio_GetCacheDirectory();
    return folder && folder[0] ? std::string(folder) + FileName : std::string();
}

bool RecoveryFile::write(const Project& project, int64_t time) {
    const std::string target = path();
    if (target.empty()) {
        Tulm::Logger::fatal("RecoveryFile::write() -> no private data folder : {}", project.filePath);
        return false;
    }
    std::string text = ProjectFile::toText(project);
    if (text.empty()) {
        Tulm::Logger::fatal("RecoveryFile::write() -> the project does not write : {}", project.filePath);
        return false;
    }
    const nlohmann::json header = {{"path", project.filePath}, {"time", time}};
    text.insert(0, header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (!TulmStudio_WritePrivateFile(target, text)) {
        Tulm::Logger::fatal("RecoveryFile::write() -> cannot be written : {}", target);
        return false;
    }
    Tulm::Logger::info("RecoveryFile::write() -> {}", target);
    return true;
}

bool RecoveryFile::read(Found& found) {
    const std::string target = path();
    std::string bytes;
    bool refused = false;
    if (target.empty() || !TulmStudio_ReadPrivateFile(target, bytes, refused, MaxSize)) {
        if (refused) {
            Tulm::Logger::warn("RecoveryFile::read() -> refused, not the user's own file : {}", target);
        }
        return false;
    }
    const size_t end = bytes.find('\n');
    const nlohmann::json header =
        nlohmann::json::parse(bytes.begin(), end == std::string::npos ? bytes.end() : bytes.begin() + long(end),
                              nullptr, false);
    const auto at = header.is_object() ? header.find("path") : header.end();
    const auto time = header.is_object() ? header.find("time") : header.end();
    if (end == std::string::npos || at == header.end() || !at->is_string() || time == header.end() ||
        !time->is_number_integer()) {
        Tulm::Logger::warn("RecoveryFile::read() -> not a recovery file : {}", target);
        return false;
    }
    found.projectPath = at->get<std::string>();
    found.time = time->get<int64_t>();
    found.text = bytes.substr(end + 1);
    return true;
}

void RecoveryFile::remove() {
    const std::string target = path();
    if (!target.empty() && std::remove(target.c_str()) != 0 && errno != ENOENT) {
        Tulm::Logger::warn("RecoveryFile::remove() -> {} : {}", target, std::strerror(errno));
    }
}

bool RecoveryFile::recover(const Found& found) {
    LoaderProject loader;
    if (!loader.RecoverProject(found.text, found.projectPath)) {
        return false;
    }
    UnsavedWork::MarkChanged();
    remove();
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
