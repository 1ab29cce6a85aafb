/*
 * Keeps the list of base maps and turns their style documents into the records the tile code
 * reads. `configure` comes first, then `initializeDefaults` builds the list and starts a load for
 * each source. The HTTP completion parses the document into a shared `Pending`, and `poll` later
 * moves the outcome into the source on the main thread, so source objects are never written from a
 * worker. Apart from this, `fill` writes tile numbers into a template and `quadKey` finds the cell
 * that holds a point.
 */
#include "Tulm/Carto/TilemapSource.h"

#include "Tulm/Carto/TileCache.h"
#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace Tulm {

namespace {

// The deepest level accepted: 2^30 cells a side still fit an int32_t, 2^31 would not.
constexpr int32_t kMaxLevel = 30;

struct BuiltIn {
    const char* id;
    const char* label;
    const char* style;
};

// The order matters: the first entry becomes current. `id` goes into the cache file names, so
// changing one leaves the tiles cached under the old name unused; `style` goes into the document's
// URL.
constexpr BuiltIn kBuiltIns[] = {
    {"vorda_basic", "VORDA - Basic", "basic"},
    {"vorda_dbasic", "VORDA - Dark", "dbasic"},
    {"vorda_satellite", "VORDA - Satellite", "satellite"},
    {"vorda_terrain", "VORDA - Terrain", "terrain"},
};

struct Registry {
    std::vector<TilemapSource> list;
    // These pointers, like `current`, point into `list`: anything that makes the vector reallocate
    // leaves them dangling.
    std::unordered_map<std::string, TilemapSource*> byId;
    TilemapSource* current = nullptr;
    TilemapSource::Settings settings;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Loads under way, from any thread: a finished one wakes `waitForLoads`.
std::mutex& loadMutex() {
    static std::mutex mutex;
    return mutex;
}

std::condition_variable& loadFinished() {
    static std::condition_variable cv;
    return cv;
}

// The format ends up as the extension of cache file names, so this narrow alphabet keeps path
// separators, dots and "%" out of them.
bool formatValid(const std::string& format) {
    if (format.empty() || format.size() > 8) {
        return false;
    }
    for (const char c : format) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// The integer of a member, when it is a number within range; otherwise `fallback`.
int32_t zoomOf(const nlohmann::json& document, const char* name, int32_t fallback) {
    const auto found = document.find(name);
    if (found == document.end() || !found->is_number()) {
        return fallback;
    }
    const double value = found->get<double>();
    if (!std::isfinite(value)) {
        return fallback;
    }
    // Truncates toward zero, so 14.9 gives 14. The clamp must come before the cast, since
    // converting a double outside the int32_t range is undefined.
    return int32_t(std::clamp(std::trunc(value), double(INT_MIN), double(INT_MAX)));
}

} // namespace

// A style document being fetched: the HTTP worker fills it and sets `done`; `poll` takes it on the main thread.
struct TilemapSource::Pending {
    // Set last, with release order: whoever reads true with acquire also sees `data` and `failure`
    // complete. Before that, neither may be read.
    std::atomic<bool> done{false};
    std::unique_ptr<TilemapSourceData> data;
    std::string failure;
};

// Walks the pattern once and replaces each "%d" with the number its order entry names. With order
// {2, 0, 1}, "%d/%d/%d" and x = 5, y = 3, z = 4 give "4/5/3". An order entry outside 0 to 2 writes
// 0, and a fourth "%d" is copied as it stands.
std::string TilemapSourceData::fill(const std::string& pattern, int32_t x, int32_t y, int32_t z) const {
    const int32_t numbers[3] = {x, y, z};
    std::string out;
    out.reserve(pattern.size() + 24);
    size_t field = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd' && field < 3) {
            const int32_t which = coordinateOrder[field++];
            out += std::to_string(which >= 0 && which <= 2 ? numbers[which] : 0);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

TilemapSource::TilemapSource(std::string id, std::string label, std::string styleUrl)
    : id(std::move(id)), label(std::move(label)), styleUrl(std::move(styleUrl)) {}
TilemapSource::~TilemapSource() = default;
TilemapSource::TilemapSource(TilemapSource&&) noexcept = default;
TilemapSource& TilemapSource::operator=(TilemapSource&&) noexcept = default;

// The base URL and suffix are built into the sources by `initializeDefaults`, so changing them
// later does not affect a list already filled. The timeout and cache folder are read anew by each
// `load`.
void TilemapSource::configure(Settings settings) {
    registry().settings = std::move(settings);
}

const TilemapSource::Settings& TilemapSource::settings() {
    return registry().settings;
}

// Runs on the HTTP worker during a load, so it uses only its arguments and no registry state.
// Every check that can fail comes before the first write to `out`, which a refused document
// therefore leaves untouched.
bool TilemapSource::parseStyle(std::string_view body, const std::string& id, const std::string& cacheFolder,
                               TilemapSourceData& out, std::string& why) {
    if (!jsonNestingWithin(body)) {
        why = "nested too deep";
        return false;
    }
    // With exceptions switched off, a syntax error comes back as a discarded value, tested next.
    const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        why = "not a JSON object";
        return false;
    }
    const auto tiles = document.find("tiles");
    if (tiles == document.end() || !tiles->is_array() || tiles->empty() || !(*tiles)[0].is_string()) {
        why = "no tile URL";
        return false;
    }
    const std::string url = (*tiles)[0].get<std::string>();
    // The URL becomes a template of "%d" fields: any other "%" would be taken for one.
    if (url.find('%') != std::string::npos) {
        why = "\"%\" in the tile URL";
        return false;
    }
    const auto format = document.find("format");
    if (format == document.end() || !format->is_string() || !formatValid(format->get<std::string>())) {
        why = "no usable \"format\"";
        return false;
    }
    if (cacheFolder.empty()) {
        why = "no cache folder";
        return false;
    }

    // "{x}", "{y}" and "{z}" from left to right; each names the tile number of the next field.
    int32_t order[3] = {2, 0, 1};
    std::string urlTemplate;
    size_t fields = 0;
    for (size_t i = 0; i < url.size(); ++i) {
        // Zero when fewer than three characters remain, which also keeps the read of `url[i + 2]`
        // below within the string.
        const char c = i + 2 < url.size() ? url[i + 1] : '\0';
        if (url[i] == '{' && (c == 'x' || c == 'y' || c == 'z') && url[i + 2] == '}') {
            if (fields == 3) {
                why = "more than three placeholders in the tile URL";
                return false;
            }
            // Maps 'x', 'y', 'z' to 0, 1, 2, the indices `fill` uses: a URL ending in
            // "{z}/{y}/{x}" gives the order 2, 1, 0.
            order[fields++] = c - 'x';
            urlTemplate += "%d";
            i += 2;
        } else {
            urlTemplate += url[i];
        }
    }
    // Checked as a tile's URL would be: the placeholders are no part of a URL's syntax.
    std::string probe;
    // Each "%d" becomes a single "0", so "/%d/%d.png" is checked as "/0/0.png". A "%" here can
    // only come from a placeholder, as the URL itself was refused if it held one.
    for (size_t i = 0; i < urlTemplate.size(); ++i) {
        const bool field = urlTemplate.compare(i, 2, "%d") == 0;
        probe += field ? '0' : urlTemplate[i];
        i += field ? 1 : 0;
    }
    const bool https = probe.rfind("https://", 0) == 0;
    if (!https && !(probe.rfind("http://", 0) == 0 && Net::HttpClient::isLoopbackUrl(probe))) {
        why = "tile URL neither https nor loopback http";
        return false;
    }
    out.minZoom = std::clamp(zoomOf(document, "minzoom", 0), 0, kMaxLevel);
    const int32_t maxZoom = zoomOf(document, "maxzoom", 21);
    // "limitzoom" can only lower the maximum: with "maxzoom" 20, a limit of 17 gives 17 and one of
    // 25 gives 20. When it is absent, "maxzoom" stands alone.
    const int32_t limitZoom = zoomOf(document, "limitzoom", maxZoom);
    out.maxZoom = std::clamp(std::min(limitZoom, maxZoom), 0, kMaxLevel);
    out.urlTemplate = std::move(urlTemplate);
    std::copy(std::begin(order), std::end(order), out.coordinateOrder);
    // The three fields are filled in the same order as the URL's, since both templates share
    // `coordinateOrder`.
    out.cacheNamePattern = cacheFolder + "/tile_" + id + "_%d_%d_%d." + format->get<std::string>();
    return true;
}

bool TilemapSource::loading() const {
    return pending != nullptr;
}

// After a failure `poll` has cleared `pending` and `data` is still null, so calling this again
// makes a new attempt.
bool TilemapSource::load() {
    if (data) {
        return true;
    }
    if (pending) {
        return false;
    }
    // Shared with the completion below, which also holds copies of the id, URL and folder. The
    // source may thus be moved or destroyed while the request runs; its result is then simply
    // dropped.
    pending = std::make_shared<Pending>();
    Net::HttpRequest request;
    request.url = styleUrl;
    request.timeout = settings().timeout;
    request.maxResponseBytes = MaxStyleBytes;
    // The worker makes the cache folder and reads the document: the main thread only takes the result.
    Net::HttpClient::shared().sendAsync(
        std::move(request),
        [state = pending, id = id, url = styleUrl, folder = settings().cacheFolder](Net::HttpResponse response) {
            if (!response.transferred()) {
                state->failure = "failed to retrieve tilejson format at " + Net::HttpClient::displayUrl(url) + " (" +
                                 response.error + ")";
            } else {
                const std::string cache = folder.empty() ? TileCache::defaultFolder() : folder;
                auto record = std::make_unique<TilemapSourceData>();
                std::string why;
                if (!cache.empty() && cache == folder && !TileCache::ensureFolder(cache)) {
                    why = "no cache folder";
                } else if (parseStyle(response.body, id, cache, *record, why)) {
                    state->data = std::move(record);
                }
                // The status does not decide success, the body does; it is only reported to help
                // explain an unusable document.
                if (!state->data) {
                    state->failure = "not a usable style, " + why + " (status " + std::to_string(response.status) +
                                     ") at " + Net::HttpClient::displayUrl(url);
                }
            }
            {
                // Taken although `done` is atomic: otherwise the store and the notification could
                // fall between a waiter's test and its sleep, and `waitForLoads` would sleep on
                // until its limit.
                std::lock_guard lock(loadMutex());
                state->done.store(true, std::memory_order_release);
            }
            loadFinished().notify_all();
        });
    return false;
}

bool TilemapSource::initializeDefaults() {
    Registry& r = registry();
    // Cleared before the list, so that no pointer to a destroyed source remains.
    r.current = nullptr;
    r.byId.clear();
    r.list.clear();
    r.list.reserve(std::size(kBuiltIns));
    for (const BuiltIn& b : kBuiltIns) {
        r.list.emplace_back(b.id, b.label,
                            r.settings.baseUrl + "/styles/" + b.style + r.settings.styleSuffix + ".json?fmt=png");
    }
    // Addresses are taken only in this second pass, once the list has its final size and its
    // elements no longer move.
    for (TilemapSource& source : r.list) {
        source.load();
        r.byId[source.id] = &source;
    }
    r.current = &r.list.front();
    return true;
}

std::vector<TilemapSource>& TilemapSource::sources() {
    return registry().list;
}

TilemapSource* TilemapSource::find(const std::string& id) {
    const auto found = registry().byId.find(id);
    return found != registry().byId.end() ? found->second : nullptr;
}

TilemapSource* TilemapSource::current() {
    return registry().current;
}

void TilemapSource::setCurrent(TilemapSource* source) {
    registry().current = source;
}

bool TilemapSource::poll() {
    bool changed = false;
    for (TilemapSource& source : registry().list) {
        if (!source.pending || !source.pending->done.load(std::memory_order_acquire)) {
            continue;
        }
        // Moving the pointer out ends the load: `loading` turns false and the next `poll` skips
        // this source. The local keeps the result alive while it is handed over.
        const std::shared_ptr<Pending> finished = std::move(source.pending);
        if (finished->data) {
            source.data = std::move(finished->data);
            // An earlier failure stays readable through a retry and is cleared only here, on
            // success.
            source.lastFailure.clear();
        } else {
            source.lastFailure = finished->failure;
            Logger::warn("TilemapSource::load() -> {}", finished->failure);
        }
        changed = true;
    }
    return changed;
}

bool TilemapSource::waitForLoads(std::chrono::milliseconds limit) {
    const auto running = [] {
        for (const TilemapSource& source : registry().list) {
            if (source.pending && !source.pending->done.load(std::memory_order_acquire)) {
                return true;
            }
        }
        return false;
    };
    {
        std::unique_lock lock(loadMutex());
        // Returns at once when nothing is running. The predicate is tested again after each
        // wake-up, because one finished load notifies while others may still be under way.
        loadFinished().wait_for(lock, limit, [&] { return !running(); });
    }
    // Read before `poll`, which runs even after a timeout so that the loads that did finish are
    // delivered.
    const bool finished = !running();
    poll();
    return finished;
}

// Projects the point to web-mercator metres, scales it to a column and row among 2^level cells a
// side, then interleaves their bits into digits.
bool TilemapSource::quadKey(const TilemapSourceData& record, int32_t level, std::string& out, double longitude,
                            double latitude) {
    if (level == 0) {
        return true;
    }
    if (level < 0) {
        out.clear();
        return true;
    }
    if (level > kMaxLevel) {
        return false;
    }
    const double n = std::ldexp(1.0, level);
    const double X = longitude * TilemapSourceData::WorldX / 180.0;
    // The mercator northing: latitude 0 gives tan(45°) = 1, whose logarithm is 0, the equator.
    // Toward the poles it grows without bound, so they fall outside the plane and are refused
    // below.
    const double Y =
        std::log(std::tan((latitude + 90.0) * M_PI / 360.0)) * (180.0 / M_PI) * TilemapSourceData::WorldY / 180.0;
    const double fx = std::floor((X - record.minX) / (record.maxX - record.minX) * n);
    // Rows count from the north while Y grows northward, hence the subtraction from 1.
    const double fy = std::floor((1.0 - (Y - record.minY) / (record.maxY - record.minY)) * n);
    // West and north of the plane as well as east and south: a negative cell number names no cell.
    if (!(fx >= 0.0 && fx < n && fy >= 0.0 && fy < n)) {
        // The test is written as a negation so that NaN, which fails every comparison, lands here
        // too. A point exactly on the eastern or southern edge gives n and is also refused.
        return false;
    }
    int64_t tx = int64_t(fx), ty = int64_t(fy);
    out.clear();
    // Takes one bit of column and row per step, highest first; the remainder drops the bit just
    // used. At level 2, column 2 and row 1 give '1' (1 + 2 * 0), then '2' (0 + 2 * 1): the key
    // "12".
    for (int64_t mask = int64_t(1) << (level - 1); mask > 0; mask >>= 1) {
        out += char('0' + (tx / mask) + 2 * (ty / mask));
        tx %= mask;
        ty %= mask;
    }
    return true;
}

} // namespace Tulm
