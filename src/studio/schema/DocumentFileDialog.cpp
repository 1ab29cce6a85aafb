/*
 * Opens a file dialog for a document value and stores the answer through a callback. The value and
 * the project may both change before the answer comes, so the request keeps a watch token and the
 * project's address, and the callback checks both before it writes.
 */
#include "studio/schema/DocumentFileDialog.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TextTable.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/Project.h"
#include "studio/files/FileSystem.h"
#include "studio/schema/DocumentableValue.h"
#include "studio/schema/DocumentableValueWatch.h"

#include <filesystem>

namespace Tulm::Studio::IntegrationUI {

void openDocumentFileDialog(DocumentableValue* value, const std::string& filters) {
    NFD::FileBrowser::Options options;
    options.message = TextTable::lookup(TextTable::instance().current(), "Select File..");
    options.filterList = filters;
    options.flags = 1;
    DocumentableValueWatch::Token token = DocumentableValueWatch::watch(value);
    // Kept only to be compared with the project at answer time; the callback never reads through
    // it.
    Project* project = GlobalContext::Instance()->project;
    NFD::FileBrowser::instance().request(
        NFD::FileBrowser::OPEN, std::move(options),
        [token, project](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
            if (result != NFD::FileBrowser::ACCEPTED || paths.empty() || !paths.front()) {
                return;
            }
            DocumentableValue* target = *token;
            // Also refuses a value that no longer holds a text.
            if (!target || !target->is<std::string>()) {
                Logger::warn("DocumentableFormatFile::renderEditable() -> the document is gone, not stored : {}",
                             paths.front());
                return;
            }
            Project* current = GlobalContext::Instance()->project;
            if (current != project) {
                Logger::warn("DocumentableFormatFile::renderEditable() -> the project has changed, not stored : {}",
                             paths.front());
                return;
            }
            // The char8_t cast makes the path read as UTF-8; plain chars would be taken in the
            // native encoding on Windows.
            const std::filesystem::path chosen(std::u8string(reinterpret_cast<const char8_t*>(paths.front())));
            std::string text = paths.front();
            // A project without a file has no folder to be relative to, so the path is stored as
            // the dialog gave it.
            if (current && !current->filePath.empty()) {
                const FileSystem::Path folder = FileSystem::Path(current->filePath).parent_path();
                text = FileSystem::relativeString(chosen, folder);
            }
            target->setString(&text);
        });
}

} // namespace Tulm::Studio::IntegrationUI
