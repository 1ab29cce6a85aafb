/*
 * Looks up indicator models embedded in the program by their relative path and writes them out as
 * files. An empty span stands for a path that was refused as well as for a model that is not
 * there, and writeOut relies on this to stop before it makes a folder.
 */
#include "studio/ar/IndicatorModels.h"

#include "studio/files/FileSystem.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/ReplaceFile.h"

#include "EmbeddedResources.h"

#include <cstring>
#include <string_view>
#include <system_error>

namespace Tulm::Studio::IntegrationUI {

namespace fs = std::filesystem;

std::span<const uint8_t> IndicatorModels::find(const fs::path& relative) {
    // Normalizing first gives one key per model: a/../b.glb is looked up as ar/indicator/b.glb,
    // while ../b.glb still starts with two dots and is refused.
    const fs::path normal = relative.lexically_normal();
    if (normal.empty() || normal.is_absolute() || *normal.begin() == "..") {
        return {};
    }
    // generic_string uses forward slashes on every platform, as the prefix does.
    return Tulm::EmbeddedResources::find("ar/indicator/" + normal.generic_string());
}

bool IndicatorModels::writeOut(const fs::path& relative, const fs::path& target) {
    const std::span<const uint8_t> bytes = find(relative);
    if (bytes.empty()) {
        return false;
    }
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) {
        Tulm::Logger::warn("IndicatorModels::writeOut() -> the folder cannot be made : {} ({})",
                           FileSystem::toString(target.parent_path()), error.message());
        return false;
    }
    const std::string path = FileSystem::toString(target);
    // The view carries its length, so zero bytes inside a binary model do not cut it short.
    const Tulm::FileReplaced written = Tulm::replaceFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), Tulm::FileMode::KEEP);
    if (!written) {
        Tulm::Logger::warn("IndicatorModels::writeOut() -> the model cannot be written : {} ({})", path,
                           std::strerror(written.error));
        return false;
    }
    Tulm::Logger::info("IndicatorModels::writeOut() -> {}", path);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
