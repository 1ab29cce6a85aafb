#pragma once

#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

class ViewTypeEditorBase;

// The type-editor windows of the four AR configuration classes (IndicatorConfigAR, PathFinderConfigAR,
// POIConfigAR, POIStyleAR): each lists the current project's live objects of its class, built-in ones first and
// then by id, with an add button that makes one named after the class and, on every row but the built-in ones, a
// remove button whose removal is one undoable step. The panels open them by setting their open flag. Main thread
// only.
class ARTypeEditors {
public:
    // The editor of the class, made on first use and kept until exit; null for any other class.
    static ViewTypeEditorBase* of(const std::type_info& type);
    // Once a frame: the open ones.
    static void renderAll();
};

} // namespace Tulm::Studio::IntegrationUI
