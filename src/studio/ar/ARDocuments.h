#pragma once

#include <string_view>
#include <typeindex>

namespace Tulm::Studio::IntegrationUI {

// The five JSON documents the AR expansion carries inside the program, read-only: three schema templates (the AR
// project's "misc" settings, the indicator configuration, the POI configuration), the default content of a
// project's AR appendix and the stage template "Stage (Tour)".
enum class ARDocument { MiscTemplate, ProjectAppendix, StageTour, IndicatorTemplate, POIConfigTemplate };

std::string_view arDocumentText(ARDocument document);

// Makes the class's template from a template document: the registry's holder (made on first use) gets the
// document's format and a value of its defaults.
void registerDocumentTemplate(std::type_index type, ARDocument document);

// The stage template the AR expansion offers.
constexpr const char* kStageTourTemplate = "Stage (Tour)";

} // namespace Tulm::Studio::IntegrationUI
