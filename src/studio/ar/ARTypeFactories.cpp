/*
 * Emits the AR factories' `create` code and enters the factory singletons in the registry. The
 * header only forward-declares the AR classes, while `new T()` needs them complete, so the
 * instantiations stand here after the includes. Registration then walks the same classes in a
 * fixed order, with three document templates entered just before the factories they relate to.
 */
#include "studio/ar/ARTypeFactories.h"

#include "studio/ar/ARDocuments.h"
#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/ar/TourAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/document/TypeFactoryRegistry.h"

namespace Tulm::Studio::IntegrationUI {

// The document classes' definition (DocumentTypeFactories.cpp), for the AR classes' instantiations below.
template <typename T, typename Self> Statable* DocumentTypeFactory<T, Self>::create() const {
    return new T(); // owned by the caller, then by the project or the owner
}

// An AR class needs its instantiation here and its `add` line in `registerARTypeFactories`; the
// first provides `create`, the second makes the factory known to the registry.
template class DocumentTypeFactory<AppendixARProject, AppendixARProjectTypeFactory>;
template class DocumentTypeFactory<AppendixARModel, AppendixARModelTypeFactory>;
template class DocumentTypeFactory<AppendixARStage, AppendixARStageTypeFactory>;
template class DocumentTypeFactory<AppendixARCustomRange, AppendixARCustomRangeTypeFactory>;
template class DocumentTypeFactory<IndicatorConfigAR, IndicatorConfigARTypeFactory>;
template class DocumentTypeFactory<PathFinderConfigAR, PathFinderConfigARTypeFactory>;
template class DocumentTypeFactory<POIConfigAR, POIConfigARTypeFactory>;
template class DocumentTypeFactory<POIStyleAR, POIStyleARTypeFactory>;
template class DocumentTypeFactory<TourAR, TourARTypeFactory>;
template class DocumentTypeFactory<CourseAR, CourseARTypeFactory>;
template class DocumentTypeFactory<VideoARItem, VideoARItemTypeFactory>;
template class DocumentTypeFactory<AudioARItem, AudioARItemTypeFactory>;
template class DocumentTypeFactory<InfoPanelARItem, InfoPanelARItemTypeFactory>;

namespace {

template <typename Factory> void add(TypeFactoryRegistry& registry) {
    // The registry is handed the address of the singleton, and both keys come from that same
    // object, so type and name cannot disagree.
    Factory& factory = Factory::instance();
    registry.add(factory.typeInfo(), &factory, factory.typeName());
}

} // namespace

// Type bits are drawn on registration, so inserting or moving an `add` line changes the bits of
// the factories after it.
void registerARTypeFactories(TypeFactoryRegistry& registry) {
    // Registered under the tag type rather than the appendix class, because the AppendixARProject
    // constructor looks it up by that tag; it has to be in place before the first such appendix is
    // made.
    registerDocumentTemplate(typeid(AppendixARProjectMisc), ARDocument::MiscTemplate);
    add<AppendixARProjectTypeFactory>(registry);
    add<AppendixARModelTypeFactory>(registry);
    add<AppendixARStageTypeFactory>(registry);
    add<AppendixARCustomRangeTypeFactory>(registry);
    registerDocumentTemplate(typeid(IndicatorConfigAR), ARDocument::IndicatorTemplate);
    add<IndicatorConfigARTypeFactory>(registry);
    add<PathFinderConfigARTypeFactory>(registry);
    registerDocumentTemplate(typeid(POIConfigAR), ARDocument::POIConfigTemplate);
    add<POIConfigARTypeFactory>(registry);
    add<POIStyleARTypeFactory>(registry);
    add<TourARTypeFactory>(registry);
    add<CourseARTypeFactory>(registry);
    add<VideoARItemTypeFactory>(registry);
    add<AudioARItemTypeFactory>(registry);
    add<InfoPanelARItemTypeFactory>(registry);
}

} // namespace Tulm::Studio::IntegrationUI
