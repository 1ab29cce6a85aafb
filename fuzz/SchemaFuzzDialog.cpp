// The fuzz target has no file dialog: the browse button of a file field asks nothing.
#include "studio/schema/DocumentFileDialog.h"

namespace Tulm::Studio::IntegrationUI {

void openDocumentFileDialog(DocumentableValue*, const std::string&) {}

} // namespace Tulm::Studio::IntegrationUI
