/*
 * Binds document classes to the panel classes that edit them, each pair keyed by the document
 * class's runtime type. Seven panels go in under the single-object base and one under the base for
 * multiple selections.
 */
#include "studio/AssetPanelRegistration.h"

#include "studio/EditableAnnotationItem.h"
#include "studio/EditableAsset.h"
#include "studio/EditableAssetItems.h"
#include "studio/EditableGeometryItem.h"
#include "studio/EditableLayer.h"
#include "studio/EditableModelItemMultiple.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/Layer.h"
#include "studio/document/ModelItem.h"
#include "studio/document/Registerable.h"
#include "studio/document/VectorMapItem.h"

namespace Tulm::Studio::IntegrationUI {

// Registers types, not panel objects. A document class left out here gets no panel from this
// function.
void RegisterAssetPanels() {
    using Single = Registerable<EditableBase>;
    Single::registerType<EditableLayer>(typeid(Layer));
    Single::registerType<EditableGeometryItem>(typeid(GeometryItem));
    Single::registerType<EditableAnnotationItem>(typeid(AnnotationItem));
    Single::registerType<EditableAsset>(typeid(Asset));
    Single::registerType<EditableModelItem>(typeid(ModelItem));
    Single::registerType<EditableImageItem>(typeid(ImageItem));
    Single::registerType<EditableVectorMapItem>(typeid(VectorMapItem));
    // The base is the template argument, so this is a different registry class from `Single` and
    // ModelItem can be keyed in both.
    Registerable<EditableMultipleBase>::registerType<EditableModelItemMultiple>(typeid(ModelItem));
}

} // namespace Tulm::Studio::IntegrationUI
