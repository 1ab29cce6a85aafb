/*
 * Ties document classes to the inspector panel classes that edit them, through one registry for
 * single-object panels and another for panels over several objects.
 */
#include "studio/panels/AssetPanelRegistration.h"

#include "studio/panels/EditableAnnotationItem.h"
#include "studio/panels/EditableAsset.h"
#include "studio/panels/EditableAssetItems.h"
#include "studio/panels/EditableGeometryItem.h"
#include "studio/panels/EditableLayer.h"
#include "studio/panels/EditableModelItemMultiple.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/Layer.h"
#include "studio/document/ModelItem.h"
#include "studio/document/Registerable.h"
#include "studio/document/VectorMapItem.h"

namespace Tulm::Studio::IntegrationUI {

void RegisterAssetPanels() {
    using Single = Registerable<EditableBase>;
    // The template argument is the panel and the typeid is the document class it serves. A new
    // pair needs both headers above, since typeid requires a complete class.
    Single::registerType<EditableLayer>(typeid(Layer));
    Single::registerType<EditableGeometryItem>(typeid(GeometryItem));
    Single::registerType<EditableAnnotationItem>(typeid(AnnotationItem));
    Single::registerType<EditableAsset>(typeid(Asset));
    Single::registerType<EditableModelItem>(typeid(ModelItem));
    Single::registerType<EditableImageItem>(typeid(ImageItem));
    Single::registerType<EditableVectorMapItem>(typeid(VectorMapItem));
    // ModelItem appears a second time, here under EditableMultipleBase, so it has one panel for a
    // single model and another for several.
    Registerable<EditableMultipleBase>::registerType<EditableModelItemMultiple>(typeid(ModelItem));
}

} // namespace Tulm::Studio::IntegrationUI
