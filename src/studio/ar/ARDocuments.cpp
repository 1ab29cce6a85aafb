/*
 * Finds the AR documents among the resources embedded in the program and loads them into the
 * schema templates of classes, so no file on disk is needed.
 */
#include "studio/ar/ARDocuments.h"

#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentTemplateRegistry.h"

#include "EmbeddedResources.h"

namespace Tulm::Studio::IntegrationUI {

std::string_view arDocumentText(ARDocument document) {
    // The enum value is the index, so the names must keep the order of ARDocument: StageTour is 2
    // and picks "ar/stage-tour.json".
    static constexpr const char* kNames[] = {"ar/misc.template.json", "ar/project-appendix.json",
                                             "ar/stage-tour.json", "ar/indicator.template.json",
                                             "ar/poi-config.template.json"};
    const auto bytes = Tulm::EmbeddedResources::find(kNames[static_cast<int>(document)]);
    // The view borrows the embedded bytes and carries their length; do not count on a terminating
    // zero.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void registerDocumentTemplate(std::type_index type, ARDocument document) {
    const std::string_view text = arDocumentText(document);
    DocumentTemplateRegistry::get(type)->loadTemplate(text.data(), text.size())->resetValue();
}

} // namespace Tulm::Studio::IntegrationUI
