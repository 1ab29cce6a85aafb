#pragma once

#include <string>

namespace Tulm::Studio::IntegrationUI {

class DocumentableValue;

// Asks the file dialog for one file to open for a file field's `value`. When a file is chosen, the value's text
// becomes its path, relative to the current project's folder when the project has a file. Nothing is written when
// the value has been freed, or the current project has changed, by the time the dialog answers.
void openDocumentFileDialog(DocumentableValue* value, const std::string& filters);

} // namespace Tulm::Studio::IntegrationUI
