#pragma once

#include "studio/document/Serializer.h"

#include <cstdint>

namespace Tulm::Coord {
class CRSTransformer;
}

namespace Tulm::Studio::IntegrationUI {

class AnnotationItem;
class GeometryItem;
class GraphEdgeItem;
class GraphNodeItem;
class Layer;
class POIItem;
class Stage;

// The GeoJSON records (RFC 7946 feature collections with the studio's own layer tables and feature properties).
// Writers take an `ExporterGeoJSON::Options` as their options and refuse without one. Readers exist only for the
// two collection targets: a layer reads the whole document's features into new items, a stage reads nothing;
// their context is the import's `GeoJSONReadContext`.
// What one import hands its readers: the transformer from the file's CRS (null: positions as they are), and what
// the readers count. A feature that is accepted but does not read (a value of the wrong JSON type, a position of
// fewer than two numbers or one that does not convert) is skipped and counted, and no item is made for it.
struct GeoJSONReadContext {
    const Tulm::Coord::CRSTransformer* transformer = nullptr;
    int32_t readFeatures = 0;    // items made
    int32_t skippedFeatures = 0; // accepted by their layer's type, but unreadable
    int32_t repeatedIds = 0;     // features whose "id" an earlier feature had, read into new items
};

#define VELMORA_GEOJSON_WRITER(T)                                                                                      \
    template <> struct Record<T, GeoJSONDialect> {                                                                     \
        static bool write(const T& object, nlohmann::ordered_json& json, const void* options);                         \
    }

VELMORA_GEOJSON_WRITER(GeometryItem);
VELMORA_GEOJSON_WRITER(POIItem);
VELMORA_GEOJSON_WRITER(GraphNodeItem);
VELMORA_GEOJSON_WRITER(GraphEdgeItem);
VELMORA_GEOJSON_WRITER(AnnotationItem);

#undef VELMORA_GEOJSON_WRITER

template <> struct Record<Layer, GeoJSONDialect> {
    static bool write(const Layer& layer, nlohmann::ordered_json& json, const void* options);
    static bool read(Layer& layer, const nlohmann::json& json, Provider* provider, void* context);
};

template <> struct Record<Stage, GeoJSONDialect> {
    static bool write(const Stage& stage, nlohmann::ordered_json& json, const void* options);
    static bool read(Stage& stage, const nlohmann::json& json, Provider* provider, void* context);
};

template <typename T> using GeoJSONSerializer = Serializer<T, nlohmann::ordered_json, FormatVersion, GeoJSONDialect>;
template <typename T>
using GeoJSONDeserializer = Deserializer<T, nlohmann::json, FormatVersion, GeoJSONDialect, Provider>;

} // namespace Tulm::Studio::IntegrationUI
