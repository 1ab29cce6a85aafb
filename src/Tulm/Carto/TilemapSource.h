#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tulm {

// Everything the tile code knows of one base map, read from its style document: the web-mercator plane, the zoom
// range, the tile URL and cache file name templates, and how map positions reach the scene. The tile tree reads
// nothing else.
struct TilemapSourceData {
    // The plane's edges in metres. North and south lie at 20048966.1, not at 20037508.34: the rows of the key
    // and of the cell boxes scale by it, so the edges stay consistent.
    static constexpr double WorldX = 20037508.34;
    static constexpr double WorldY = 20048966.1;

    double minX = -WorldX;
    double minY = -WorldY;
    double maxX = WorldX;
    double maxY = WorldY;
    int32_t minZoom = 0;
    int32_t maxZoom = 21;
    // Only descendants of this quadtree cell are shown; empty: the whole world.
    std::string prefixKey;
    int32_t tileSize = 512; // texels a side
    int32_t channels = 3;   // RGB
    // Both hold exactly the "%d" fields that `coordinateOrder` fills, and no other "%".
    std::string cacheNamePattern;
    std::string urlTemplate;
    // Which tile number fills each "%d" field, in order: 0 the column x, 1 the row y, 2 the level z.
    int32_t coordinateOrder[3] = {2, 0, 1};
    // When set, turns (longitude, latitude) in degrees into scene plane coordinates (east, north) in place;
    // without it positions are web-mercator metres.
    void (*toScene)(double* lonLat, void* context) = nullptr;
    void* toSceneContext = nullptr;

    // Whether the tile tree can do anything with the record.
    bool usable() const { return !urlTemplate.empty() && !cacheNamePattern.empty(); }
    // The pattern with the tile's numbers in its "%d" fields, in the record's order; never formatted as printf
    // text, never cut short.
    std::string fill(const std::string& pattern, int32_t x, int32_t y, int32_t z) const;
    std::string tileUrl(int32_t x, int32_t y, int32_t z) const { return fill(urlTemplate, x, y, z); }
    std::string cachePath(int32_t x, int32_t y, int32_t z) const { return fill(cacheNamePattern, x, y, z); }
};

// One selectable base map, and the process-wide list of them: four built-in sources over the map-style server
// whose base URL the program sets (`configure`). A source's description comes from its style document, which
// `load` fetches on the HTTP client's pool: the main thread never waits for the server. `poll`, once a frame,
// hands finished loads to their sources.
//
// Main thread only; the registry has no lock, and the loads touch it only through `poll`.
class TilemapSource {
public:
    struct Settings {
        std::string baseUrl = "http://127.0.0.1:47761"; // the map-style server
        std::string styleSuffix = "@2x";                // of the double-resolution (512-pixel) styles
        std::string cacheFolder;                        // where the tiles are kept; empty: no source loads
        std::chrono::milliseconds timeout{10000};       // for a style document
    };
    // The limit of a style document's size.
    static constexpr size_t MaxStyleBytes = size_t(1) << 20;

    TilemapSource(std::string id, std::string label, std::string styleUrl);
    ~TilemapSource();
    TilemapSource(TilemapSource&&) noexcept;
    TilemapSource& operator=(TilemapSource&&) noexcept;

    std::string id;                          // unique; part of the cache file names
    std::string label;                       // shown to the user
    std::string styleUrl;                    // the style document
    std::unique_ptr<TilemapSourceData> data; // null until a load has succeeded

    // True when the source has its description. Otherwise starts fetching the style document, unless that is
    // under way already, and answers false; `poll` brings the result.
    bool load();
    bool loading() const;
    // Why the last load failed; empty while none has.
    const std::string& failure() const { return lastFailure; }

    static void configure(Settings settings);
    static const Settings& settings();

    // The four built-in sources, each starting its load; the first becomes current.
    static bool initializeDefaults();
    static std::vector<TilemapSource>& sources();
    static TilemapSource* find(const std::string& id);
    // Null until the list has been filled.
    static TilemapSource* current();
    static void setCurrent(TilemapSource* source);
    // Hands finished loads to their sources; true when any source got its description or failed. Every frame.
    static bool poll();
    // Waits up to `limit` for the loads under way, then polls; false when some are still running (for tests and
    // tools: the editor polls).
    static bool waitForLoads(std::chrono::milliseconds limit);

    // Reads a style document into `out` (whose other fields are left as they are): the tile URL of "tiles"
    // (its "{x}", "{y}" and "{z}" become "%d" fields and give the order), "minzoom", "maxzoom", "limitzoom" and
    // "format". False, with the reason in `why`, for a document the tile code must not use: not JSON, no string
    // as the first tile URL or as "format", a tile URL that is not http(s), holds a "%", or more than three
    // placeholders, a format other than 1 to 8 lower-case letters and digits.
    static bool parseStyle(std::string_view body, const std::string& id, const std::string& cacheFolder,
                           TilemapSourceData& out, std::string& why);

    // The quadtree key of the level-`level` cell holding the point (degrees): `level` digits '0' to '3', the
    // coarsest first (0 north-west, 1 north-east, 2 south-west, 3 south-east). Level 0 leaves the key as it was
    // and a negative level empties it, both true. False (the key unchanged) for a point outside the plane or a
    // level above 30.
    static bool quadKey(const TilemapSourceData& record, int32_t level, std::string& out, double longitude,
                        double latitude);

private:
    struct Pending;
    std::shared_ptr<Pending> pending;
    std::string lastFailure;
};

} // namespace Tulm
