/*
 * Turns annotations into templates kept in a project's prototype list, and shapes new labels after
 * the current one. The current template is an index into that list, not a pointer, so code that
 * shortens the list has to deal with the index too. A label starts in CreateAtPoint, which adds
 * the item to its layer and then lets ApplyTemplate copy the style and set the placement. The
 * overloads without a project take the one in the global context and forward to the others.
 */
#include "studio/editing/AnnotationAction.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/ItemAction.h"
#include "studio/widgets/TransformParts.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"

#include <algorithm>
#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

int32_t AnnotationAction::ImportAsTemplate(AnnotationItem* annotation) {
    Project* project = GlobalContext::Instance()->project;
    return project ? ImportAsTemplate(*project, annotation) : -1;
}

int32_t AnnotationAction::ImportAsTemplate(Project& project, const AnnotationItem* annotation) {
    if (!annotation) {
        return -1;
    }
    std::string name = annotation->name;
    if (name.empty()) {
        // An unnamed annotation is numbered by the list's size: with 2 templates present the new
        // one becomes "Annotation #3". After a removal the same number can be given again, so the
        // name is no key.
        char* text = ScratchText::next();
        std::snprintf(text, ScratchText::Capacity, "Annotation #%llu",
                      static_cast<unsigned long long>(project.annotationPrototypes.size() + 1));
        name = text;
    }
    auto* made = project.create<AnnotationItem>(name);
    if (!made) {
        return -1;
    }
    made->classId = annotation->classId;
    made->anchor = annotation->anchor;
    made->color = annotation->color;

    // Only the height and the size travel: a label made from the template is placed where it is clicked.
    TransformParts parts;
    TransformParts::fromMatrix(parts, annotation->getTransform());
    TransformParts kept;
    // Index 1 is the height. The other translation parts and the rotation stay as a fresh
    // TransformParts has them.
    kept.translation[1] = parts.translation[1];
    std::copy(std::begin(parts.scale), std::end(parts.scale), std::begin(kept.scale));
    made->setTransform(TransformParts::toMatrix(kept));

    project.annotationPrototypes.push_back(made);
    return static_cast<int32_t>(project.annotationPrototypes.size()) - 1;
}

bool AnnotationAction::RemoveTemplate(AnnotationItem* templateItem) {
    Project* project = GlobalContext::Instance()->project;
    return project && RemoveTemplate(*project, templateItem);
}

bool AnnotationAction::RemoveTemplate(Project& project, const AnnotationItem* templateItem) {
    auto& list = project.annotationPrototypes;
    // The current index would point at another template once the list shifts, so no template stays current.
    project.currentPrototype = -1;
    // The reset above holds even when the template is not found and the list stays as it was.
    const auto found = std::find(list.begin(), list.end(), templateItem);
    if (found == list.end()) {
        return false;
    }
    list.erase(found);
    return true;
}

AnnotationItem* AnnotationAction::CurrentTemplate(const Project& project) {
    const auto& list = project.annotationPrototypes;
    const int32_t index = project.currentPrototype;
    // The sign is tested before the cast, since -1 as size_t would be a huge number. With 3
    // templates the indices 0 to 2 give one and 3 gives null.
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : nullptr;
}

AnnotationItem* AnnotationAction::CreateAtPoint(Layer* layer, const filament::math::double3& position,
                                               const filament::math::quat& rotation) {
    if (!layer) {
        return nullptr;
    }
    Item* item = ItemAction::CreateItem(layer, typeid(AnnotationItem), ItemType::Annotation, "", true);
    AnnotationItem* annotation = item ? item->asAnnotationItem() : nullptr;
    if (!annotation) {
        return nullptr;
    }
    // The template comes from the project in the global context, not from the layer's own.
    if (const Project* project = GlobalContext::Instance()->project) {
        ApplyTemplate(*project, *annotation, position, rotation);
    } else {
        annotation->setPosition(position);
    }
    return annotation;
}

void AnnotationAction::ApplyTemplate(const Project& project, AnnotationItem& annotation,
                                     const filament::math::double3& position, const filament::math::quat& rotation) {
    const AnnotationItem* model = CurrentTemplate(project);
    if (!model) {
        // Without a template the rotation is not used, and the label takes all of the position,
        // its y included.
        annotation.setPosition(position);
        return;
    }
    annotation.classId = model->classId;
    annotation.anchor = model->anchor;
    annotation.color = model->color;
    TransformParts parts;
    // Starting from the model's parts keeps its scale and height; only x, z and the rotation are
    // replaced. A model at height 2 and a position of (5, 0, 7) put the label at (5, 2, 7).
    TransformParts::fromMatrix(parts, model->getTransform());
    parts.translation[0] = position.x;
    parts.translation[2] = position.z;
    parts.rotation[0] = rotation.x;
    parts.rotation[1] = rotation.y;
    parts.rotation[2] = rotation.z;
    parts.rotation[3] = rotation.w;
    annotation.setTransform(TransformParts::toMatrix(parts));
}

} // namespace Tulm::Studio::IntegrationUI
