/*
 * Posts an error toast, with a debug log line, for a file that was not loaded. Each posting
 * function takes its message from the text function beside it, which puts a translated sentence on
 * the first line and the path, untranslated, on the second.
 */
#include "studio/widgets/DamagedFileNotice.h"

#include "studio/core/Notification.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Logger.h"

namespace Tulm::Studio::IntegrationUI {

std::string DamagedFileText(const std::string& path) {
    return std::string(TranslatedText("The file is damaged and was not opened.")) + "\n" + path;
}

void PostDamagedFileNotice(const std::string& path) {
    const int32_t id = Notification::post(Notification::ERROR, TranslatedText("Not Loaded"), DamagedFileText(path));
    // Logs the toast's id with the path, so the two can be matched.
    Tulm::Logger::debug("PostDamagedFileNotice() -> toast {} : {}", id, path);
}

std::string NotLoadedText(const std::string& path, const std::string& reason) {
    return std::string(TranslatedText(reason.c_str())) + "\n" + path;
}

void PostNotLoadedNotice(const std::string& path, const std::string& reason) {
    const int32_t id =
        Notification::post(Notification::ERROR, TranslatedText("Not Loaded"), NotLoadedText(path, reason));
    Tulm::Logger::debug("PostNotLoadedNotice() -> toast {} : {}", id, path);
}

} // namespace Tulm::Studio::IntegrationUI
