#pragma once

#include <math/quat.h>
#include <math/vec3.h>

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class AnnotationItem;
class Layer;
class Project;

// What the label tool and the template editor do with the project's label templates: annotations in no layer
// that serve as models for new labels. A template keeps the class, anchor, colour and size of the annotation it
// was made from, and of its placement only the height. No undo command is recorded for a template. Main thread
// only.
class AnnotationAction {
public:
    // Adds a template made from `annotation` to the current project's list; its index, or -1 without an
    // annotation or a current project.
    static int32_t ImportAsTemplate(AnnotationItem* annotation);
    static int32_t ImportAsTemplate(Project& project, const AnnotationItem* annotation);
    // Removes the template from the current project's list and leaves no current template; false when it is not
    // in the list.
    static bool RemoveTemplate(AnnotationItem* templateItem);
    static bool RemoveTemplate(Project& project, const AnnotationItem* templateItem);
    // The current template, or null when the index points at none.
    static AnnotationItem* CurrentTemplate(const Project& project);
    // Shapes a new label at `position`: with the project's current template, its class, anchor, colour and size,
    // at the template's height with the given rotation; without one, only moved to `position`. The labeling
    // tool's creation runs this on the annotation it has just added.
    // A new label in `layer` (an undoable add), shaped by the current project's template at `position`; null
    // without a layer or when the layer takes no labels.
    static AnnotationItem* CreateAtPoint(Layer* layer, const filament::math::double3& position,
                                         const filament::math::quat& rotation);
    static void ApplyTemplate(const Project& project, AnnotationItem& annotation,
                              const filament::math::double3& position, const filament::math::quat& rotation);
};

} // namespace Tulm::Studio::IntegrationUI
