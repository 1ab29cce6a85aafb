#pragma once

#include "studio/document/DocumentTypeFactories.h"

namespace Tulm::Studio::IntegrationUI {

class AppendixARCustomRange;
class AppendixARModel;
class AppendixARProject;
class AppendixARStage;
class AudioARItem;
class CourseAR;
class IndicatorConfigAR;
class InfoPanelARItem;
class PathFinderConfigAR;
class POIConfigAR;
class POIStyleAR;
class TourAR;
class TypeFactoryRegistry;
class VideoARItem;

// The factories of the AR classes, of the document classes' shape: one stateless singleton per class, its type
// bit drawn when it is registered, `create` making an object with the class's defaults.
#define VELMORA_AR_FACTORY(T)                                                                                          \
    class T##TypeFactory final : public DocumentTypeFactory<T, T##TypeFactory> {                                             \
    public:                                                                                                            \
        const char* typeName() const override { return #T; }                                                           \
    }

VELMORA_AR_FACTORY(AppendixARProject);
VELMORA_AR_FACTORY(AppendixARModel);
VELMORA_AR_FACTORY(AppendixARStage);
VELMORA_AR_FACTORY(AppendixARCustomRange);
VELMORA_AR_FACTORY(IndicatorConfigAR);
VELMORA_AR_FACTORY(PathFinderConfigAR);
VELMORA_AR_FACTORY(POIConfigAR);
VELMORA_AR_FACTORY(POIStyleAR);
VELMORA_AR_FACTORY(TourAR);
VELMORA_AR_FACTORY(CourseAR);
VELMORA_AR_FACTORY(VideoARItem);
VELMORA_AR_FACTORY(AudioARItem);
VELMORA_AR_FACTORY(InfoPanelARItem);

#undef VELMORA_AR_FACTORY

// Enters the thirteen factories in the order that gives them their type bits, and the document templates between
// them that their classes make their documents from.
void registerARTypeFactories(TypeFactoryRegistry& registry);

} // namespace Tulm::Studio::IntegrationUI
