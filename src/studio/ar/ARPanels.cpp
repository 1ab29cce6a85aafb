/*
 * Connects the AR types to the panel classes that edit them. There are two registries, one for a
 * single object and one for a multiple selection, and each entry is keyed by the edited type. Two
 * small templates hide the registry calls, and one function lists the pairs.
 */
#include "studio/ar/ARPanels.h"

#include "studio/ar/ARAppendixPanels.h"
#include "studio/ar/ARConfigurationPanels.h"
#include "studio/ar/ARItemPanels.h"
#include "studio/ar/ARTourPanels.h"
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

namespace Tulm::Studio::IntegrationUI {

namespace {

// The edited type comes first and gives the key; the panel class comes second. Swapping them would
// register under the panel's own type.
template <typename T, typename Panel> void single() {
    Registerable<EditableBase>::registerType<Panel>(typeid(T));
}

template <typename T, typename Panel> void multiple() {
    Registerable<EditableMultipleBase>::registerType<Panel>(typeid(T));
}

} // namespace

// Four types also have a panel for several objects: the model appendix, video, audio and info
// panel. The other nine are registered for single editing only.
void registerARPanels() {
    single<AppendixARModel, EditableAppendixARModel>();
    multiple<AppendixARModel, EditableAppendixARModelMultiple>();
    single<AppendixARStage, EditableAppendixARStage>();
    single<AppendixARProject, EditableAppendixARProject>();
    single<AppendixARCustomRange, EditableAppendixARCustomRange>();
    single<IndicatorConfigAR, EditableIndicatorConfigAR>();
    single<PathFinderConfigAR, EditablePathFinderConfigAR>();
    single<POIConfigAR, EditablePOIConfigAR>();
    single<POIStyleAR, EditablePOIStyleAR>();
    single<TourAR, EditableTourAR>();
    single<CourseAR, EditableCourseAR>();
    single<VideoARItem, EditableVideoARItem>();
    multiple<VideoARItem, EditableVideoARItemMultiple>();
    single<AudioARItem, EditableAudioARItem>();
    multiple<AudioARItem, EditableAudioARItemMultiple>();
    single<InfoPanelARItem, EditableInfoPanelARItem>();
    multiple<InfoPanelARItem, EditableInfoPanelARItemMultiple>();
}

} // namespace Tulm::Studio::IntegrationUI
