#pragma once

#include "studio/document/DocumentMath.h"
#include "studio/document/Serializer.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class AnnotationItem;
class Appendix;
class Asset;
class GeometryItem;
class GraphEdgeItem;
class GraphNodeItem;
class Identifiable;
class ImageItem;
class Item;
class Layer;
class ModelItem;
class POIItem;
class PointCloudItem;
class Project;
class Stage;
class StageGroup;
class Statable;
class StreetViewItem;
class VectorMapItem;
struct LocaleConfig;
struct LocaleString;

// The project file's records, one specialisation per class: `write` adds the class's keys (a value record
// replaces the value it is given), `read` reads them into an existing object. Readers fail on a missing required
// key, a value of a JSON type its field does not take, or a number array shorter than its length; an absent
// optional key leaves its field as it is.
#define VELMORA_PROJECT_RECORD(T)                                                                                      \
    template <> struct Record<T, ProjectFileDialect> {                                                                 \
        static bool write(const T& object, nlohmann::ordered_json& json, const void* options);                         \
        static bool read(T& object, const nlohmann::json& json, Provider* provider, void* context);                    \
    }

VELMORA_PROJECT_RECORD(float2);
VELMORA_PROJECT_RECORD(float3);
VELMORA_PROJECT_RECORD(float4);
VELMORA_PROJECT_RECORD(mat4f);
VELMORA_PROJECT_RECORD(double2);
VELMORA_PROJECT_RECORD(double3);
VELMORA_PROJECT_RECORD(double4);
VELMORA_PROJECT_RECORD(mat4);
VELMORA_PROJECT_RECORD(LocaleConfig);
VELMORA_PROJECT_RECORD(LocaleString);
VELMORA_PROJECT_RECORD(Statable);
VELMORA_PROJECT_RECORD(Appendix);
VELMORA_PROJECT_RECORD(Identifiable);
VELMORA_PROJECT_RECORD(Item);
VELMORA_PROJECT_RECORD(Asset);
VELMORA_PROJECT_RECORD(Project);
VELMORA_PROJECT_RECORD(StageGroup);
VELMORA_PROJECT_RECORD(Stage);
VELMORA_PROJECT_RECORD(Layer);
VELMORA_PROJECT_RECORD(ModelItem);
VELMORA_PROJECT_RECORD(PointCloudItem);
VELMORA_PROJECT_RECORD(ImageItem);
VELMORA_PROJECT_RECORD(StreetViewItem);
VELMORA_PROJECT_RECORD(VectorMapItem);
VELMORA_PROJECT_RECORD(GeometryItem);
VELMORA_PROJECT_RECORD(POIItem);
VELMORA_PROJECT_RECORD(GraphNodeItem);
VELMORA_PROJECT_RECORD(GraphEdgeItem);
VELMORA_PROJECT_RECORD(AnnotationItem);

#undef VELMORA_PROJECT_RECORD

// The display code a POI record carries ("dpcode") for its category; the editor's category table installs it.
// Unset, every code is 0, as for a category the table does not hold.
using POIDisplayCodeLookup = int32_t (*)(int32_t category);
void setPOIDisplayCodeLookup(POIDisplayCodeLookup lookup);

} // namespace Tulm::Studio::IntegrationUI
