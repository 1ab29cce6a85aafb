#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace g2g {

// The editor's GeoJSON export of one stage, parsed for the conversion: every coordinate moved by minus the centre
// of the features' bounding box (the root node's matrix puts it back), the features sorted into four item lists
// by their "type" property, and the table of layer names from "layerName".
//
// Built and parsed once in its constructor, then only read. Problems that the reading can go past are warnings
// on MessageLog::Main(); a missing or mistyped member that an item needs, and unreadable or malformed input, end
// the construction with the JSON library's exception (what() says what was wrong).
class Geojson {
public:
    // Layer indices above this are refused, which bounds layerCount and everything the conversion makes per layer.
    static constexpr std::int32_t MaxLayerIndex = 65535;

    struct Point2 {
        float x = 0;
        float y = 0;
    };
    // File order; the closing point is kept when the file repeats it.
    using Ring = std::vector<Point2>;
    // The outer ring first, then the holes.
    using Polygon = std::vector<Ring>;

    struct Geometry {
        std::vector<Polygon> polygons;
        std::int32_t geometryKind = 0;
        std::int32_t layer = 0;
        std::string uuid;
    };
    struct Poi {
        Point2 position;
        std::int32_t layer = 0;
        std::string uuid;
    };
    // A door: `geometry` is the uuid of the geometry on whose outline the node stands, empty for none.
    struct GraphNode {
        Point2 position;
        std::string geometry;
        std::string uuid;
    };
    struct GraphEdge {
        std::vector<Point2> points;
        std::string from;
        std::string to;
        std::string uuid;
    };

    // The list a feature's properties "type" selects.
    enum Item : std::int32_t {
        GEOJSON_ITEM_NONE = -1,
        GEOJSON_ITEM_GEOMETRY = 0,
        GEOJSON_ITEM_POI = 1,
        GEOJSON_ITEM_GNODE = 2,
        GEOJSON_ITEM_GEDGE = 3,
    };

    // Codes of a geometry "type" text.
    enum GeometryKind : std::int32_t {
        GEOMETRY_UNKNOWN = 0,
        GEOMETRY_POINT = 1,
        GEOMETRY_LINE_STRING = 2,
        GEOMETRY_POLYGON = 3,
        GEOMETRY_MULTI_POINT = 4,
        GEOMETRY_MULTI_LINE_STRING = 5,
        GEOMETRY_MULTI_POLYGON = 6,
        GEOMETRY_COLLECTION = 7,
    };

    struct Bounds {
        double minX;
        double maxX;
        double minY;
        double maxY;
    };

    // Takes the document over; the caller's value is left null.
    explicit Geojson(nlohmann::json&& document);
    // Reads the file as JSON; an unreadable file or malformed JSON fails with the JSON library's parse error.
    explicit Geojson(const std::string& path);
    explicit Geojson(const char* path) : Geojson(std::string(path)) {}
    ~Geojson();
    Geojson(const Geojson&) = delete;
    Geojson& operator=(const Geojson&) = delete;

    const nlohmann::json& document() const { return *m_document; }
    const std::string& sourcePath() const { return m_sourcePath; }
    Point2 centre() const { return m_centre; }
    Point2 halfExtent() const { return m_halfExtent; }
    const std::vector<Geometry>& geometries() const { return m_geometries; }
    const std::vector<Poi>& pois() const { return m_pois; }
    const std::vector<GraphNode>& graphNodes() const { return m_graphNodes; }
    const std::vector<GraphEdge>& graphEdges() const { return m_graphEdges; }
    std::int32_t layerCount() const { return m_layerCount; }
    const std::map<std::int32_t, std::string>& layerNames() const { return m_layerNames; }

    // The layer's name, empty when the table has none for it.
    const std::string& LayerName(std::int32_t index) const;

    // The code of the feature's geometry "type" (a warning and 0 when it has none).
    static std::int32_t GeometryKindOf(const nlohmann::json& feature);
    // The list its properties "type" selects (a warning and none when it has no numeric one).
    static Item ItemKindOf(const nlohmann::json& feature);
    // The box of a Point, LineString, Polygon or MultiPolygon; for other kinds a warning and the empty box.
    static Bounds FeatureBounds(const nlohmann::json& feature);
    // Adds the offset to every position of a Point, LineString, Polygon or MultiPolygon; other kinds are left.
    static void TranslateFeature(nlohmann::json& feature, double dx, double dy);

private:
    void Parse();
    void moveNearOrigin();
    void readItems();
    void readLayerNames();

    std::unique_ptr<nlohmann::json> m_document;
    std::string m_sourcePath;
    Point2 m_centre;
    Point2 m_halfExtent;
    std::vector<Geometry> m_geometries;
    std::vector<Poi> m_pois;
    std::vector<GraphNode> m_graphNodes;
    std::vector<GraphEdge> m_graphEdges;
    std::int32_t m_layerCount = 0;
    std::map<std::int32_t, std::string> m_layerNames;
};

} // namespace g2g
