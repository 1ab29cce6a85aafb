/*
 * Turns the text header of a PCD file into a PCDHeader, and from there into the shared
 * Information. scanHeader splits the stream into words, maps the first to a key and lets
 * applyPCDLine store the values, until the DATA line ends the header and fixes where the points
 * begin. checkPCDHeader stops at consistency tests, while readPCDInformation also places the
 * fields, settles the point count and tests it against the data. Each call has its own Scan; the
 * constant keyword table is the state they share.
 */
#include "Tulm/PointCloud/PCDHeader.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/FieldLayout.h"
#include "Tulm/PointCloud/PointCloudFileInput.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

namespace Tulm::PointCloudFileFormat {

namespace {

constexpr int MAX_HEADER_LINES = 20;
constexpr uint64_t PCD_FIRST_LINES_SKIP = 512;

// Name to value, from the enumeration's own text: names without white space, values by position.
const std::unordered_map<std::string, int>& keyTable() {
    // A local static is initialised once even when several threads arrive together, and the table
    // is only read after that.
    static const std::unordered_map<std::string, int> table = [] {
        const std::string_view text = "INVALID = 0, VERSION = 1, FIELDS = 2, SIZE = 3, TYPE = 4, COUNT = 5, WIDTH = 6, "
                                      "HEIGHT = 7, VIEWPORT = 8, POINTS = 9, DATA = 10, END = 11";
        std::unordered_map<std::string, int> result;
        int position = 0;
        size_t start = 0;
        // The last item has no comma behind it: `comma` becomes the text's size, `start` then
        // passes it and the loop ends.
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            if (comma == std::string_view::npos) {
                comma = text.size();
            }
            const std::string_view item = text.substr(start, comma - start);
            std::string name;
            for (char c : item.substr(0, item.find('='))) {
                if (c != ' ' && c != '\t' && c != '\n') {
                    name.push_back(c);
                }
            }
            // The number after the equals sign is ignored. " VERSION = 1" is stored as "VERSION"
            // with 1 because it is the second item, so the order of the text must match PCDKey.
            result.emplace(std::move(name), position++);
            start = comma + 1;
        }
        return result;
    }();
    return table;
}

// Keeps a word that is no number apart from one too large for its type, since reportNumber logs
// them differently.
enum class Number { OK, NOT_A_NUMBER, OUT_OF_RANGE };

// The whole word as a base-10 number.
template <typename T> Number parseNumber(const std::string& word, T& value) {
    const char* end = word.data() + word.size();
    const auto [at, error] = std::from_chars(word.data(), end, value);
    if (error == std::errc::result_out_of_range) {
        return Number::OUT_OF_RANGE;
    }
    // from_chars stops at the first character it can't use, so "12x" parses 12 but leaves `at`
    // before `end` and is refused. It takes no leading plus sign either, and no minus sign for
    // unsigned types.
    return error == std::errc() && at == end && !word.empty() ? Number::OK : Number::NOT_A_NUMBER;
}

bool reportNumber(Number result, const char* property, const std::string& word) {
    if (result == Number::NOT_A_NUMBER) {
        Logger::fatal("The property: {} has not been documented as a number.", property);
        return false;
    }
    if (result == Number::OUT_OF_RANGE) {
        Logger::fatal("PointCloudFileFormat::applyPCDLine() -> {} out of range : {}", property, word);
        return false;
    }
    return true;
}

// SIZE and COUNT values: base-10 integers of at least 1.
bool parseWidths(const std::vector<std::string>& words, const char* property, std::vector<int16_t>& out) {
    // Starts at 1 because words[0] is the keyword. Values are appended, so those before a rejected
    // one stay in `out`.
    for (size_t i = 1; i < words.size(); ++i) {
        int16_t value = 0;
        if (!reportNumber(parseNumber(words[i], value), property, words[i])) {
            return false;
        }
        // 40000 has already failed as out of range for int16_t; 0 and -4 parse and are caught
        // here. A positive value is also what lets readPCDInformation cast it to uint64_t.
        if (value < 1) {
            Logger::fatal("PointCloudFileFormat::applyPCDLine() -> {} must be at least 1 : {}", property, words[i]);
            return false;
        }
        out.push_back(value);
    }
    return true;
}

bool parseDimension(const std::vector<std::string>& words, const char* property, uint64_t& out) {
    if (words.size() < 2) {
        Logger::fatal("invalid foramt: {}", property);
        return false;
    }
    uint64_t value = 0;
    if (!reportNumber(parseNumber(words[1], value), property, words[1])) {
        return false;
    }
    // Turning a given 0 into 1 leaves 0 in the header to mean that no such line was read. Words
    // after the first value are ignored.
    out = value == 0 ? 1 : value;
    return true;
}

// The result of one pass over the header. `kinds` runs parallel to header.fields, and `dataBegin`
// stays 0 until a DATA line has been accepted.
struct Scan {
    PCDHeader header;
    std::vector<int> kinds;
    uint64_t dataBegin = 0;
};

// The header lines up to DATA (at most 20 lines for FIRST_LINES); false when a line is rejected.
bool scanHeader(Impl::PointCloudFileInput& file, Scan& scan, const char* caller, HeaderScope scope) {
    const bool first = scope == HeaderScope::FIRST_LINES;
    // Blank lines and unknown keywords also use up a line of the limit, as `continue` still
    // advances the counter. Running out of lines, words or bytes is no error here: the loop just
    // ends, and the callers judge the header by its DATA word.
    for (int line = 0; !first || line < MAX_HEADER_LINES; ++line) {
        bool cut = false;
        std::vector<std::string> words =
            readTokens(file.stream(), "#", &cut, first ? PCD_FIRST_LINES_SKIP : HEADER_BYTES_LIMIT);
        if (words.empty() || file.position() > HEADER_BYTES_LIMIT) {
            break;
        }
        // As PCL reads a header: blanks at the end of a line, or doubled, make no words.
        words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
        if (words.empty()) {
            continue;
        }
        const PCDKey key = parsePCDKey(words[0]);
        if (key == INVALID) {
            continue;
        }
        if (key == END) {
            break;
        }
        // Dropped values would shift every later field of the record.
        if (cut && (key == FIELDS || key == SIZE || key == TYPE || key == COUNT)) {
            Logger::fatal("PointCloudFileFormat::{}() -> too many values on one line : {}", caller, words[0]);
            return false;
        }
        if (!applyPCDLine(key, words, scan.header, scan.kinds)) {
            return false;
        }
        // A format word of two or more characters ends the header. The position must be taken now,
        // before anything else is read from the stream, because the points are located from it.
        if (scan.header.data.size() >= 2) {
            scan.dataBegin = file.position();
            break;
        }
    }
    return true;
}

// WIDTH x HEIGHT, false when it overflows.
bool pointsOfImage(const PCDHeader& header, uint64_t& points) {
    // Dividing first avoids the overflow it looks for: for width 2^33 and height 2^31 the quotient
    // is 2^33 - 1, so the pair is refused. A height of 0 skips the division and gives 0 points.
    if (header.height != 0 && header.width > std::numeric_limits<uint64_t>::max() / header.height) {
        return false;
    }
    points = header.width * header.height;
    return true;
}

void reportUnsupportedLayout(const PCDHeader& header) {
    Logger::fatal("This system can only support PCD files in XYZ, RGB, and RGBA format.");
    std::string names;
    for (const std::string& field : header.fields) {
        names += field;
        names += ' ';
    }
    Logger::info("This format: {}", names);
}

} // namespace

PCDKey parsePCDKey(std::string_view word) {
    std::string upper(word);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    const auto found = keyTable().find(upper);
    // The cast relies on the table's positions being the enumeration's values: "fields" becomes
    // "FIELDS", found at 2.
    return found == keyTable().end() ? INVALID : static_cast<PCDKey>(found->second);
}

bool applyPCDLine(int key, const std::vector<std::string>& words, PCDHeader& header, std::vector<int>& kinds) {
    // The number of words after the keyword. The TYPE case steps past words[0] without a test, so
    // callers must pass at least the keyword.
    const size_t values = words.empty() ? 0 : words.size() - 1;
    switch (key) {
    case VERSION: {
        if (values < 1) {
            Logger::fatal("invalid version of pcd {}", "(no value)");
            return false;
        }
        float version = 0.0f;
        if (parseNumber(words[1], version) != Number::OK) {
            Logger::fatal("invalid version of pcd {}", words[1] + " is not a number");
            return false;
        }
        // The negated comparison also refuses "nan", which from_chars accepts as a float but which
        // compares false with everything. ".7" passes, as does exactly 0.5.
        if (!(version >= 0.5f)) {
            Logger::fatal("invalid version of pcd {}", words[1] + " is older than 0.5");
            return false;
        }
        header.version = version;
        return true;
    }
    case FIELDS:
        if (values < 3) {
            Logger::fatal("The number of fields should be larger than 3");
            return false;
        }
        for (size_t i = 1; i < words.size(); ++i) {
            const std::string& name = words[i];
            header.fields.push_back(name);
            // Pushed together with the name so that kinds[i] always describes fields[i];
            // readPCDInformation indexes both with the same i. A position name is tested before a
            // colour name.
            kinds.push_back(positionIndex(name, false) >= 0 ? PCD_POSITION
                            : isColorName(name, false)      ? PCD_COLOR
                                                            : PCD_OTHER);
        }
        return true;
    case SIZE:
        // The comparison needs FIELDS to have come first. When SIZE stands before it, the mismatch
        // is found later, where readPCDInformation compares the two lengths again.
        if (!header.fields.empty() && values != header.fields.size()) {
            Logger::fatal("The number of elements of the SIZE type must match the number of elements in the FIELD");
            return false;
        }
        return parseWidths(words, "SIZE", header.sizes);
    case TYPE:
        if (!header.fields.empty() && values != header.fields.size()) {
            Logger::fatal("The number of elements of the TYPE type must match the number of elements in the FIELD");
            return false;
        }
        header.types.insert(header.types.end(), words.begin() + 1, words.end());
        return true;
    case COUNT:
        // A mismatch is only a warning because readPCDInformation takes 1 for a field without a
        // count and ignores counts beyond the last field.
        if (!header.fields.empty() && values != header.fields.size()) {
            Logger::warn("The number of elements of the COUNT type must match the number of elements in the FIELD");
        }
        return parseWidths(words, "COUNT", header.counts);
    case WIDTH:
        return parseDimension(words, "WIDTH", header.width);
    case HEIGHT:
        return parseDimension(words, "HEIGHT", header.height);
    case VIEWPORT:
        // The keyword and exactly seven numbers.
        if (words.size() != 8) {
            Logger::fatal("invalid foramt: VIEWPORT");
            return false;
        }
        for (size_t i = 0; i < 7; ++i) {
            if (parseNumber(words[i + 1], header.viewport[i]) != Number::OK) {
                Logger::fatal("invalid foramt: VIEWPORT");
                return false;
            }
        }
        return true;
    case POINTS: {
        if (values < 1) {
            Logger::fatal("invalid foramt: POINTS");
            return false;
        }
        // A stated 0 is kept and looks the same as a missing POINTS line; both callers then fall
        // back on WIDTH and HEIGHT.
        return reportNumber(parseNumber(words[1], header.points), "POINTS", words[1]);
    }
    case DATA:
        if (values < 1) {
            Logger::fatal("invalid foramt: DATA");
            return false;
        }
        header.data = words[1];
        return true;
    default:
        return true;
    }
}

bool checkPCDHeader(const char* path, HeaderScope scope) {
    const auto file = Impl::PointCloudFileInput::open(path, "checkPCDHeader");
    if (!file) {
        return false;
    }
    Scan scan;
    if (!scanHeader(*file, scan, "checkPCDHeader", scope)) {
        return false;
    }
    uint64_t imagePoints = 0;
    if (!pointsOfImage(scan.header, imagePoints)) {
        return false;
    }
    // For WIDTH 640 and HEIGHT 480, POINTS has to be 307200 or 0. A header that gives POINTS but
    // no WIDTH has 0 image points and is refused.
    if (scan.header.points != 0 && scan.header.points != imagePoints) {
        return false;
    }
    if (dataFormatOf(scan.header.data) == NONE) {
        Logger::fatal("DATA '{}' does not support.", scan.header.data);
        return false;
    }
    return true;
}

// Works through the header in steps that build on each other: data range, field placement, point
// count, colour, and last the test of the count against the data. On false, `info` may already be
// partly filled, so callers must not use it.
bool readPCDInformation(const char* path, Header::Information& info, InformationCheck* check) {
    const auto file = Impl::PointCloudFileInput::open(path, "readPCDInformation");
    if (!file) {
        return false;
    }
    Scan scan;
    if (!scanHeader(*file, scan, "readPCDInformation", HeaderScope::WHOLE)) {
        return false;
    }
    const PCDHeader& header = scan.header;
    // Without a format word (or without a DATA line at all) nothing tells where or how the points are stored.
    const uint8_t format = dataFormatOf(header.data);
    if (format == NONE) {
        Logger::fatal("DATA '{}' does not support.", header.data);
        return false;
    }
    info.dataBegin = scan.dataBegin;
    // Never before dataBegin, so the unsigned difference of the two cannot wrap when the file ends
    // at its header.
    info.dataEnd = file->size() > scan.dataBegin ? file->size() : scan.dataBegin;

    if (!header.types.empty()) {
        bool positionsFloat = true;
        // Looks at the first three types whatever their fields are called. Unsuitable types lead
        // to a warning and the header is still read.
        for (size_t i = 0; i < 3 && i < header.types.size(); ++i) {
            positionsFloat = positionsFloat && equalsIgnoreCase(header.types[i], "F");
        }
        if (!positionsFloat) {
            Logger::warn("XYZ type can be handled only by the 'F' value.");
        } else if (header.types.size() > 3 && !equalsIgnoreCase(header.types[3], "U") &&
                   !equalsIgnoreCase(header.types[3], "F")) {
            Logger::warn("Color type can be handled only by the 'U' or 'F' value.");
        }
    }

    // Every field needs its size; a missing COUNT means one value, as in files without a COUNT line.
    if (header.sizes.size() != header.fields.size()) {
        Logger::fatal("The number of elements of the SIZE type must match the number of elements in the FIELD");
        return false;
    }
    // The same fields are described twice: `fields` measures them in bytes and `valueFields` in
    // single values. A field of SIZE 4 and COUNT 3 is 12 bytes wide in the first and 3 values wide
    // in the second.
    std::vector<Impl::Field> fields;
    std::vector<Impl::Field> valueFields;
    uint64_t valuesPerPoint = 0;
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const uint64_t count = i < header.counts.size() ? static_cast<uint64_t>(header.counts[i]) : 1;
        Impl::Field field;
        // Both factors are between 1 and 32767, so the 64-bit product cannot overflow.
        field.width = static_cast<uint64_t>(header.sizes[i]) * count;
        field.kind = scan.kinds[i] == PCD_POSITION ? Impl::Field::POSITION
                     : scan.kinds[i] == PCD_COLOR  ? Impl::Field::COLOR
                                                   : Impl::Field::OTHER;
        field.axis = positionIndex(header.fields[i], false);
        fields.push_back(field);
        field.width = count;
        valueFields.push_back(field);
        valuesPerPoint += count;
    }
    const Impl::Placement placement = Impl::placeFields(fields, info);
    info.values = Impl::placeValues(valueFields);
    if (placement == Impl::Placement::TOO_WIDE) {
        Logger::fatal("PointCloudFileFormat::readPCDInformation() -> record wider than 65535 bytes : {}", path);
        return false;
    }

    info.pointCount = header.points;
    // Without a stated count the image size decides, for example 640 x 480 = 307200. If that
    // product overflows, the count stays 0 instead of refusing the file as checkPCDHeader does.
    if (info.pointCount == 0 && !pointsOfImage(header, info.pointCount)) {
        info.pointCount = 0;
    }
    info.dataFormat = format;
    // Both a layout with no flags and fields in an order the placement rejects end here, with the
    // field names logged for the user.
    if (info.layoutFlags() == 0 || placement == Impl::Placement::ORDER) {
        reportUnsupportedLayout(header);
        return false;
    }
    info.color = Header::Information::Color::fromNames(header.fields);
    // PCL keeps "rgb" as a float whose bits are the colour; float channels of their own run from 0 to 1.
    bool floatColor = false, otherColor = false;
    for (size_t i = 0; i < header.fields.size() && i < header.types.size(); ++i) {
        if (scan.kinds[i] == PCD_COLOR) {
            (equalsIgnoreCase(header.types[i], "F") ? floatColor : otherColor) = true;
        }
    }
    // Set when the typed colour fields are all F: F F F gives 1, F F U gives 0, and so does a
    // header without a TYPE line.
    info.color.floating = floatColor && !otherColor ? 1 : 0;
    // Has to come after the placement and the count, since both go into the test. This is the one
    // exit that sets dataShort, which lets a caller tell short data from a bad header.
    if (!Impl::countFitsData(info, valuesPerPoint)) {
        Logger::fatal("PointCloudFileFormat::readPCDInformation() -> {} points do not fit in the data : {}",
                      info.pointCount, path);
        if (check) {
            check->dataShort = true;
        }
        return false;
    }
    return true;
}

} // namespace Tulm::PointCloudFileFormat
