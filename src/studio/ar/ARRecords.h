#pragma once

#include "studio/document/Serializer.h"

#include "route/RoutePathConfig.h"

namespace Tulm::Studio::IntegrationUI {

class AppendixARCustomRange;
class AppendixARModel;
class AppendixARProject;
class AppendixARStage;
class AudioARItem;
class CourseAR;
class IndicatorConfigAR;
class InfoPanelARItem;
class POIConfigAR;
class POIStyleAR;
class PathFinderConfigAR;
class TourAR;
class VideoARItem;
struct AudioConfigAR;
struct ObjectConfigAR;

// The project file's records of the AR objects, on the document's record conventions (SerializerRecords.h).
// Writers add the class's keys in their fixed order. Readers take each key when present. An object (an item, a
// configuration, an appendix) with a key that does not read is kept: that key keeps its default, a code out of
// range takes the nearest valid one, a warning per key names the object, and the next save writes it whole.
// `ObjectConfigAR` puts its keys into its owner's object; the other value records fill the value they are given.
#define VELMORA_AR_RECORD(T)                                                                                           \
    template <> struct Record<T, ProjectFileDialect> {                                                                 \
        static bool write(const T& object, nlohmann::ordered_json& json, const void* options);                         \
        static bool read(T& object, const nlohmann::json& json, Provider* provider, void* context);                    \
    }

VELMORA_AR_RECORD(AppendixARStage);
VELMORA_AR_RECORD(AppendixARModel);
VELMORA_AR_RECORD(AppendixARCustomRange);
VELMORA_AR_RECORD(CourseAR);
VELMORA_AR_RECORD(TourAR);
VELMORA_AR_RECORD(AudioConfigAR);
VELMORA_AR_RECORD(Tulm::Route::RoutePathConfig::Layer);
VELMORA_AR_RECORD(ObjectConfigAR);
VELMORA_AR_RECORD(VideoARItem);
VELMORA_AR_RECORD(AudioARItem);
VELMORA_AR_RECORD(InfoPanelARItem);
VELMORA_AR_RECORD(POIStyleAR);
VELMORA_AR_RECORD(POIConfigAR);
VELMORA_AR_RECORD(PathFinderConfigAR);
VELMORA_AR_RECORD(IndicatorConfigAR);
VELMORA_AR_RECORD(AppendixARProject);

#undef VELMORA_AR_RECORD

// Registers the readers of the sixteen types, then their writers (version 1, the project-file dialect).
void registerARSerializers();

} // namespace Tulm::Studio::IntegrationUI
