/*
 * Lists the coordinate reference systems PROJ's database holds for Earth, puts the ENU entry
 * beside them, and answers lookups by key and conversions between keys and URNs. The first call
 * that needs the tables builds them in a fixed order: database records, key index, the embedded
 * preferred list, then the sort. That order matters, because the preferred list finds its records
 * through the index and sets priorities and labels the sort compares. Custom records live in a
 * table of their own, so one may share a key with a built-in record without hiding it. The URN
 * functions touch no table.
 */
#include "Tulm/Coord/CRSCatalog.h"

#include "EmbeddedResources.h"
#include "Tulm/Coord/detail/ProjDatabase.h"
#include "Tulm/Core/Logger.h"

#include <proj.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Tulm::Coord {

namespace {

// The local east-north-up frame, as a pipeline from WGS 84 geographic 3D (longitude, latitude in degrees, height)
// to metres east, north and up of the frame's geocentric origin, which the transformer puts in for the three
// placeholders. PROJ 9.1 cannot make a crs-to-crs operation from a topocentric CRS, so the transformer runs this
// pipeline itself.
constexpr const char* kEnuDefinition =
    "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +ellps=WGS84 "
    "+step +proj=topocentric +ellps=WGS84 +X_0=%f +Y_0=%f +Z_0=%f";

// `list` and `byKey` point into `records`, so growing `records` past its reserved room would leave
// both dangling.
struct Catalog {
    std::vector<CRS> records; // room reserved up front: records never move
    std::vector<const CRS*> list;
    std::unordered_map<std::string, CRS*> byKey;
    // Owns the custom records. Each sits in its own allocation, so pointers in `custom` and those
    // handed to callers stay good as the map grows.
    std::unordered_map<std::string, std::unique_ptr<CRS>> customByKey;
    std::vector<CRS*> custom; // in the order they were added
};

// The sort key for a code: "4326" gives 4326, while "CRS84" and a number too big for 32 bits both
// give INT_MAX and so sort behind the numbered codes of their authority. An empty code gives 0.
int32_t numericCodeOf(const std::string& code) {
    if (code.empty())
        return 0;
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return INT_MAX;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    return error == std::errc() && end == code.data() + code.size() ? value : INT_MAX;
}

// Carriage returns count as blanks, so lines ending in CRLF leave none in their last field.
std::string trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(blanks);
    return std::string(text.substr(begin, end - begin + 1));
}

// Lines "key,alias,usage,urn,priority,normalized"; "#" starts a comment line.
void applyPreferred(Catalog& c, std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        const std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.empty() || line[0] == '#')
            continue;
        std::string fields[6];
        size_t start = 0;
        // A short line leaves its remaining fields empty: with "EPSG:3857,X", `start` moves to the
        // line's end after the second field and later rounds read nothing. The sixth field takes
        // the rest of the line, commas included.
        for (int i = 0; i < 6; ++i) {
            const size_t comma = i < 5 ? line.find(',', start) : std::string_view::npos;
            fields[i] = trim(line.substr(std::min(start, line.size()),
                                         comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) {
                start = line.size();
            } else {
                start = comma + 1;
            }
        }
        const auto& [key, alias, usage, urn, priority, normalized] = fields;
        if (key.empty())
            continue;
        auto found = c.byKey.find(key);
        if (found == c.byKey.end())
            continue;
        CRS& crs = *found->second;
        if (!alias.empty())
            crs.description += " or " + alias;
        if (!usage.empty())
            crs.description += " (" + usage + ")";
        if (!urn.empty())
            crs.urn = urn;
        // The empty check is needed because all_of holds for empty text, which would then reset
        // the priority to 0. Text with any other character, such as "-1", leaves the priority as
        // it was.
        if (!priority.empty() &&
            std::all_of(priority.begin(), priority.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            crs.priority = numericCodeOf(priority);
        }
        // A missing or unknown target makes the record its own normalized form. Records the list
        // doesn't mention keep null.
        auto target = normalized.empty() ? c.byKey.end() : c.byKey.find(normalized);
        crs.normalized = target != c.byKey.end() ? target->second : &crs;
    }
}

std::unique_ptr<Catalog> build() {
    auto c = std::make_unique<Catalog>();
    PJ_CONTEXT* ctx = ProjDatabase::sharedContext();

    PROJ_CRS_LIST_PARAMETERS* params = proj_get_crs_list_parameters_create();
    const PJ_TYPE types[] = {PJ_TYPE_PROJECTED_CRS, PJ_TYPE_GEOGRAPHIC_2D_CRS};
    params->types = types;
    params->typesCount = 2;
    params->bbox_valid = 0;
    params->allow_deprecated = 0;
    params->celestial_body_name = "Earth";
    int count = 0;
    PROJ_CRS_INFO** infos = proj_get_crs_info_list_from_database(ctx, nullptr, params, &count);
    // Without a database list the catalogue still comes up, holding just the ENU entry.
    if (!infos)
        count = 0;

    // Room for every database entry plus ENU. The pointers collected below rely on no reallocation
    // after they are taken.
    c->records.reserve(size_t(count) + 2);
    c->list.reserve(size_t(count) + 1);

    CRS& enu = c->records.emplace_back();
    enu.code = enu.name = enu.key = enu.urn = "ENU";
    enu.description = "ENU (Topocentric)";
    enu.definition = kEnuDefinition;
    enu.priority = 2;
    enu.kind = 1;
    enu.projected = true;
    enu.numericCode = INT_MAX;

    for (int i = 0; i < count; ++i) {
        const PROJ_CRS_INFO* info = infos[i];
        if (!info || !info->auth_name || !info->code)
            continue;
        CRS& crs = c->records.emplace_back();
        crs.authority = info->auth_name;
        crs.code = info->code;
        crs.name = info->name ? info->name : "";
        crs.urn = CRSCatalog::makeURN(crs.authority, crs.code);
        crs.key = crs.authority + ":" + crs.code;
        // The "authority:code" key doubles as the definition, since PROJ resolves such text
        // through its database.
        crs.definition = crs.key;
        crs.description = "[" + crs.key + "] " + crs.name;
        crs.numericCode = numericCodeOf(crs.code);
        crs.projected = info->type == PJ_TYPE_PROJECTED_CRS;
    }
    // Runs once `records` is complete. On a duplicate key, emplace keeps the earlier record in the
    // index, though both appear in `list`.
    for (CRS& crs : c->records) {
        c->list.push_back(&crs);
        c->byKey.emplace(crs.key, &crs);
    }

    const auto preferred = EmbeddedResources::find("proj/preferred-crs.csv");
    applyPreferred(*c, std::string_view(reinterpret_cast<const char*>(preferred.data()), preferred.size()));

    // Higher priority first, then authority in byte order, then code by value, so EPSG:4326 comes
    // before EPSG:27700, which text order would reverse. The description settles ties between
    // codes that share INT_MAX. Just the pointers move, so `byKey` stays valid.
    std::stable_sort(c->list.begin(), c->list.end(), [](const CRS* a, const CRS* b) {
        if (a->priority != b->priority)
            return a->priority > b->priority;
        if (const int r = a->authority.compare(b->authority))
            return r < 0;
        if (a->numericCode != b->numericCode)
            return a->numericCode < b->numericCode;
        return a->description < b->description;
    });

    // The records hold their own copies of the strings, so PROJ's list can go now.
    if (infos)
        proj_crs_info_list_destroy(infos);
    proj_get_crs_list_parameters_destroy(params);
    Logger::debug("CRSCatalog::build() -> records : {}", c->records.size());
    return c;
}

// The language runs a local static's initializer once, with racing threads waiting for it to
// finish. The pointer is const but the catalogue is not, which lets `append` change it.
Catalog& catalog() {
    static const std::unique_ptr<Catalog> instance = build();
    return *instance;
}

bool isLetters(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Empty text passes, unlike in the two checks beside it, because URNs such as
// urn:ogc:def:crs:EPSG::4326 leave the version out.
bool isVersion(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool isAlphanumeric(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

} // namespace

const CRS* CRSCatalog::find(std::string_view key) {
    Catalog& c = catalog();
    auto found = c.byKey.find(std::string(key));
    return found != c.byKey.end() ? found->second : nullptr;
}

std::span<const CRS* const> CRSCatalog::list() {
    const Catalog& c = catalog();
    return {c.list.data(), c.list.size()};
}

// An existing record is changed in place, so pointers returned earlier see the new definition. A
// new record given kind -1 keeps the default 0, and fields not set here, such as name and
// description, stay at their defaults.
const CRS* CRSCatalog::append(const std::string& key, const std::string& definition, int32_t kind) {
    Catalog& c = catalog();
    auto found = c.customByKey.find(key);
    if (found != c.customByKey.end()) {
        found->second->definition = definition;
        if (kind != -1)
            found->second->kind = kind;
        return found->second.get();
    }
    auto crs = std::make_unique<CRS>();
    crs->key = key;
    crs->definition = definition;
    if (kind != -1)
        crs->kind = kind;
    // Taken before the move, which leaves `crs` empty.
    CRS* raw = crs.get();
    c.customByKey.emplace(key, std::move(crs));
    c.custom.push_back(raw);
    return raw;
}

std::string CRSCatalog::makeURN(const std::string& authority, const std::string& code) {
    return "urn:ogc:def:crs:" + authority + ":" + (authority == "OGC" ? "1.3" : "") + ":" + code;
}

// The whole text must read urn:ogc:def:crs:<letters>:<digits and dots>:<letters and digits>.
std::string CRSCatalog::parseURN(const std::string& urn) {
    constexpr std::string_view prefix = "urn:ogc:def:crs:";
    std::string_view rest(urn);
    if (rest.substr(0, prefix.size()) != prefix)
        return {};
    rest.remove_prefix(prefix.size());
    // For urn:ogc:def:crs:OGC:1.3:CRS84 the rest is "OGC:1.3:CRS84", with colons at 3 and 7,
    // giving "OGC", "1.3" and "CRS84". A further colon would land in the code and fail its check.
    const size_t first = rest.find(':');
    if (first == std::string_view::npos)
        return {};
    const size_t second = rest.find(':', first + 1);
    if (second == std::string_view::npos)
        return {};
    const std::string_view authority = rest.substr(0, first);
    const std::string_view version = rest.substr(first + 1, second - first - 1);
    const std::string_view code = rest.substr(second + 1);
    if (!isLetters(authority) || !isVersion(version) || !isAlphanumeric(code))
        return {};
    // The version is dropped, and upper case makes "epsg" match the case-sensitive keys `find`
    // looks up.
    return upper(authority) + ":" + upper(code);
}

} // namespace Tulm::Coord
