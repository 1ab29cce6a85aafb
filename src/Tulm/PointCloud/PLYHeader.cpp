/*
 * Reads the text header of a PLY file, either to recognise the format or to fill the shared
 * Information with vertex layout, point count and data range. readPLYInformation goes through the
 * header once: it looks for the vertex element, collects its properties, then reads the elements
 * after it up to end_header. The current line stays in `words`, so the line that ends one stage is
 * the first the next one looks at. Afterwards layout and count are tested against the data, and
 * the count may be lowered when records of later elements follow the vertices.
 */
#include "Tulm/PointCloud/PLYHeader.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/FieldLayout.h"
#include "Tulm/PointCloud/PLYLaterElements.h"
#include "Tulm/PointCloud/PointCloudFileInput.h"

#include <algorithm>
#include <charconv>

namespace Tulm::PointCloudFileFormat {

namespace {

constexpr int END_HEADER_LINES = 20;
constexpr uint64_t PLY_FIRST_LINES_SKIP = 512;

struct TypeSize {
    std::string_view type;
    uint16_t size;
};

constexpr TypeSize SCALAR_TYPES[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},    {"uint8", 1},
                                     {"short", 2}, {"ushort", 2},  {"int16", 2},   {"uint16", 2},
                                     {"int", 4},   {"uint", 4},    {"int32", 4},   {"uint32", 4},
                                     {"float", 4}, {"float32", 4}, {"float64", 8}, {"double", 8}};
constexpr TypeSize POSITION_TYPES[] = {{"float", 4}, {"float32", 4}, {"float64", 8}, {"double", 8}};
// The 2-byte types are absent here, so "ushort red" is not taken as a colour. It becomes a field
// to skip, 2 bytes wide by SCALAR_TYPES, just as "short x" does for positions.
constexpr TypeSize COLOR_TYPES[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},
                                    {"int", 4},   {"uint", 4},    {"int32", 4},  {"uint32", 4},
                                    {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};

// The size of `type` in `table`, 0 when it is not there.
template <size_t N> uint16_t sizeOf(const TypeSize (&table)[N], std::string_view type) {
    for (const TypeSize& entry : table) {
        if (entry.type == type) {
            return entry.size;
        }
    }
    return 0;
}

bool isFloatType(std::string_view type) {
    return type == "float" || type == "float32" || type == "double" || type == "float64";
}

// The words of the next header line; blanks at the end of a line, or doubled, make no words.
std::vector<std::string> plyTokens(std::istream& in, uint64_t skipLimit) {
    for (;;) {
        std::vector<std::string> words = readTokens(in, "comment", nullptr, skipLimit);
        // An empty list means there is no further line to work on, while a list of empty words is
        // a blank line and the loop goes on. Callers can therefore treat an empty result as the
        // end of the header.
        if (words.empty()) {
            return words;
        }
        words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
        if (!words.empty()) {
            return words;
        }
    }
}

// An element that holds records: any count but a plain 0.
bool hasRecords(const std::vector<std::string>& words) {
    // Only the exact word "0" counts as no records. A missing count, "00" or a word that is no
    // number is taken as records, so such an element is not passed over.
    return words.size() < 3 || words[2] != "0";
}

bool firstWordIs(const std::vector<std::string>& words, std::string_view word) {
    return !words.empty() && equalsIgnoreCase(words[0], word);
}

// A position or colour property that will be decoded. The list of them keeps file order, which
// readPLYInformation relies on when it takes entries by index.
struct Property {
    uint16_t size;
    std::string name;
    bool floating;
};

} // namespace

uint8_t plyDataFormatOf(std::string_view word) {
    // dataFormatOf also serves the PCD header, so the word for big-endian data is matched here
    // first. The match is case-sensitive.
    return word == "binary_big_endian" ? uint8_t(BINARY_BIG_ENDIAN) : dataFormatOf(word);
}

bool checkPLYHeader(const char* path, HeaderScope scope) {
    const auto file = Impl::PointCloudFileInput::open(path, "checkPLYHeader");
    if (!file) {
        return false;
    }
    std::istream& in = file->stream();
    const uint64_t skip = scope == HeaderScope::FIRST_LINES ? PLY_FIRST_LINES_SKIP : HEADER_BYTES_LIMIT;
    if (!firstWordIs(plyTokens(in, skip), "ply")) {
        Logger::fatal("The first letter of ply file should be ply.");
        return false;
    }
    const std::vector<std::string> format = plyTokens(in, skip);
    // The format is judged only when it stands directly after the first line. A different second
    // line is passed over, and the search for end_header starts with the third.
    if (firstWordIs(format, "format")) {
        const std::string word = format.size() > 1 ? format[1] : std::string();
        if (plyDataFormatOf(word) == NONE) {
            Logger::fatal("DATA '{}' does not support.", word);
            return false;
        }
    }
    // plyTokens passes over blank lines itself, so unlike in scanHeader they use up none of the
    // 20.
    for (int line = 0; scope == HeaderScope::WHOLE || line < END_HEADER_LINES; ++line) {
        const std::vector<std::string> words = plyTokens(in, skip);
        if (words.empty() || file->position() > HEADER_BYTES_LIMIT) {
            return false;
        }
        if (firstWordIs(words, "end_header")) {
            return true;
        }
    }
    return false;
}

// Fills `info` as it goes, so on false it may hold some of the values already. Most refusals are
// logged at the place they are found; short data is also told through `check`.
bool readPLYInformation(const char* path, Header::Information& info, InformationCheck* check) {
    const auto file = Impl::PointCloudFileInput::open(path, "readPLYInformation");
    if (!file) {
        return false;
    }
    std::istream& in = file->stream();
    std::vector<std::string> words = plyTokens(in, HEADER_BYTES_LIMIT);
    // This first line is not compared with the magic word, which checkPLYHeader does; it only has
    // to exist and not end the header.
    if (words.empty() || words[0] == "end_header") {
        Logger::fatal("PointCloudFileFormat::readPLYInformation() -> no vertex element : {}", path);
        return false;
    }
    std::string formatWord;
    // Leaves with the vertex line still in `words`, where the block below finds its count.
    for (;;) {
        words = plyTokens(in, HEADER_BYTES_LIMIT);
        if (words.empty() || words[0] == "end_header" || file->position() > HEADER_BYTES_LIMIT) {
            Logger::fatal("PointCloudFileFormat::readPLYInformation() -> no vertex element : {}", path);
            return false;
        }
        if (words[0] == "element" && words.size() > 1 && words[1] == "vertex") {
            break;
        }
        // Its records would stand before the vertices, where no reader looks for them.
        if (words[0] == "element" && hasRecords(words)) {
            Logger::fatal("PointCloudFileFormat::readPLYInformation() -> element '{}' before the vertices : {}",
                          words.size() > 1 ? words[1] : std::string(), path);
            return false;
        }
        if (words[0] == "format") {
            formatWord = words.size() > 1 ? words[1] : std::string();
            info.dataFormat = plyDataFormatOf(formatWord);
        }
    }
    {
        uint64_t count = 0;
        const std::string word = words.size() > 2 ? words[2] : std::string();
        const char* end = word.data() + word.size();
        const auto [at, error] = std::from_chars(word.data(), end, count);
        // The whole word must be an unsigned number: a missing count, "-1" and "12x" are all
        // refused, the last because parsing stops before the end.
        if (word.empty() || error != std::errc() || at != end) {
            Logger::fatal("error to get vertex count");
            return false;
        }
        info.pointCount = count;
    }

    // `supported` lists the properties to decode and `fields` lists all of them, skipped ones
    // included, both in file order. Widths come from the first, positions in the record from the
    // second.
    std::vector<Property> supported;
    std::vector<Impl::Field> fields;
    int group = 0;
    uint64_t recordBytes = 0;
    words = plyTokens(in, HEADER_BYTES_LIMIT);
    while (firstWordIs(words, "property")) {
        if (words.size() < 3) {
            Logger::fatal("ply header has invalid line");
            for (const std::string& word : words) {
                Logger::info("\t{}", word);
            }
            return false;
        }
        const std::string& type = words[1];
        const std::string& name = words[2];
        Impl::Field field;
        uint16_t size = 0;
        if (words.size() == 3) {
            // The assignments inside the conditions leave the matching table's width in `size`.
            // When neither branch matches, the width is looked up again in SCALAR_TYPES below.
            if ((size = sizeOf(POSITION_TYPES, type)) != 0 && positionIndex(name, true) >= 0) {
                field.kind = Impl::Field::POSITION;
                field.axis = positionIndex(name, true);
            } else if ((size = sizeOf(COLOR_TYPES, type)) != 0 && isColorName(name, true)) {
                field.kind = Impl::Field::COLOR;
            } else {
                Logger::debug("this property does not support. \n - {} {} {}", words[0], type, name);
            }
        } else {
            // Logged but not refused here. A list property fails a little later, because "list" is
            // not in SCALAR_TYPES; a scalar with extra words goes on as a field to skip.
            Logger::fatal("the number of words on the property is too long or too short.");
        }
        // Goes up at each name that begins with x or r: x makes it 1 and red makes it 2, so an
        // unsupported "radius" after them makes it 3 and is refused just below.
        if (!name.empty() && (name[0] == 'x' || name[0] == 'r')) {
            ++group;
        }
        if (field.kind == Impl::Field::OTHER) {
            if (group == 3) {
                Logger::fatal("Incorrect placement of file property format.");
                return false;
            }
            size = sizeOf(SCALAR_TYPES, type);
            if (size == 0) {
                Logger::fatal("{} is an undefined byte type.", type);
                return false;
            }
        } else {
            supported.push_back({size, name, isFloatType(type)});
        }
        field.width = size;
        fields.push_back(field);
        // Stop at once rather than read on through a header of endless properties.
        recordBytes += size;
        // A property adds at most 8 bytes, so the sum cannot overflow before this test. A record
        // of doubles is refused at the 8192nd, which brings it to 65536.
        if (recordBytes > 0xFFFF) {
            Logger::fatal("PointCloudFileFormat::readPLYInformation() -> record wider than 65535 bytes : {}", path);
            return false;
        }
        words = plyTokens(in, HEADER_BYTES_LIMIT);
    }

    bool hasAxis[3] = {false, false, false};
    for (const Property& property : supported) {
        const int axis = positionIndex(property.name, true);
        if (axis >= 0) {
            hasAxis[axis] = true;
        }
    }
    // Three supported properties are not enough, since they could be colours or repeat an axis.
    // This refusal logs nothing.
    if (supported.size() < 3 || !hasAxis[0] || !hasAxis[1] || !hasAxis[2]) {
        return false;
    }
    // The skips come from where the skipped properties stand; the widths from the supported ones.
    Header::Information placed;
    // Placed into a scratch object from which only the offset is copied, so the count and format
    // already in `info` stay as they are.
    const Impl::Placement placement = Impl::placeFields(fields, placed);
    info.offset = placed.offset;
    std::vector<Impl::Field> valueFields = fields;
    for (Impl::Field& field : valueFields) {
        // Each property stands for one value whatever its size in bytes, so the fields are placed
        // a second time with a width of 1.
        field.width = 1;
    }
    info.values = Impl::placeValues(valueFields);
    // The first three entries are taken as x, y and z without looking at their names. An order the
    // placement rejects is refused further down, before the function can succeed.
    info.xBytes = supported[0].size;
    info.yBytes = supported[1].size;
    info.zBytes = supported[2].size;
    uint64_t colorBytes = 0;
    std::vector<std::string> names;
    bool mixedColor = false;
    for (size_t i = 0; i < supported.size(); ++i) {
        names.push_back(supported[i].name);
        // Everything from index 3 on counts as colour and is compared with entry 3. A uchar red
        // with a float green differs in size; an int red with a float green has the same 4 bytes
        // and differs in `floating`.
        if (i >= 3) {
            colorBytes += supported[i].size;
            mixedColor =
                mixedColor || supported[i].size != supported[3].size || supported[i].floating != supported[3].floating;
        }
    }
    // The readers take every channel by one width and kind.
    if (mixedColor) {
        Logger::fatal("PointCloudFileFormat::readPLYInformation() -> colour channels of different types : {}", path);
        return false;
    }
    if (placement == Impl::Placement::TOO_WIDE || colorBytes > 0xFFFF) {
        Logger::fatal("PointCloudFileFormat::readPLYInformation() -> record wider than 65535 bytes : {}", path);
        return false;
    }
    info.colorBytes = static_cast<uint16_t>(colorBytes);
    info.color = Header::Information::Color::fromNames(names);
    // One channel can speak for all of them because mixed ones were refused above. Without colour
    // the flag is 0.
    info.color.floating = supported.size() > 3 && supported[3].floating ? 1 : 0;

    // Elements after the vertices (PCL writes a face and a camera element) are not read as points; with records
    // of their own the data holds more than the vertices, and their layout tells where the vertices end.
    bool ended = false;
    bool laterRecords = false;
    std::vector<Impl::PLYElement> later;
    // The first pass looks at the line that ended the property loop, which may already be
    // end_header.
    while (!words.empty() && file->position() <= HEADER_BYTES_LIMIT) {
        if (firstWordIs(words, "end_header")) {
            ended = true;
            break;
        }
        if (firstWordIs(words, "element")) {
            laterRecords = laterRecords || hasRecords(words);
            Impl::PLYElement& element = later.emplace_back();
            element.name = words.size() > 1 ? words[1] : std::string();
            const std::string word = words.size() > 2 ? words[2] : std::string();
            const char* end = word.data() + word.size();
            const auto [at, error] = std::from_chars(word.data(), end, element.count);
            if (word.empty() || error != std::errc() || at != end) {
                // A failed parse can leave part of a number behind, such as 12 from "12x", so the
                // count is set outright and the element marked as unknown.
                element.count = 1;
                element.unknown = true;
            }
        } else if (firstWordIs(words, "property") && !later.empty()) {
            later.back().addProperty(words);
        }
        words = plyTokens(in, HEADER_BYTES_LIMIT);
    }
    // Covers both ways out of the loop without end_header: no more lines, and a header past the
    // byte limit. Without that line the start of the data would be unknown.
    if (!ended) {
        Logger::fatal("PointCloudFileFormat::readPLYInformation() -> no end_header : {}", path);
        return false;
    }
    info.dataBegin = file->position();
    info.dataEnd = file->size() > info.dataBegin ? file->size() : info.dataBegin;

    // Kept as a flag so that both tests below can log their reason before the function gives up.
    bool result = true;
    const uint64_t stride = info.stride();
    const bool binary = info.dataFormat == BINARY || info.dataFormat == BINARY_BIG_ENDIAN;
    // With records behind the vertices the length of the data no longer tells how many vertices
    // there are, so the later elements are handed over to find where they end. Without a `check`,
    // reading those records is allowed.
    if (binary && laterRecords) {
        const Impl::VertexRecords found =
            Impl::findVertexRecords(*file, info.dataBegin, stride, info.pointCount, info.dataFormat != BINARY, later,
                                    !check || check->readLaterRecords);
        // Finding no vertex at all is a failure unless the header itself states 0.
        if (found.status == Impl::VertexRecords::UNTOLD || (found.count == 0 && info.pointCount > 0)) {
            Logger::fatal("PointCloudFileFormat::readPLYInformation() -> the data holds no whole vertex of the {} its "
                          "header gives before the records of the elements after them : {}",
                          info.pointCount, path);
            if (check) {
                check->dataShort = true;
            }
            return false;
        }
        if (found.status == Impl::VertexRecords::FEWER) {
            Logger::warn("PointCloudFileFormat::readPLYInformation() -> the data holds {} of the {} vertices its "
                         "header gives before the records of the elements after them; read to the last whole one : {}",
                         found.count, info.pointCount, path);
        }
        // From here on the count is what was found, so the final test against the data uses that
        // number and not the header's.
        info.pointCount = found.count;
    }
    // With a stride of 15, 150 bytes of data pass and 151 do not. This tests for whole records
    // only; whether there are enough of them is decided by countFitsData. A stride of 0 is left
    // out to avoid dividing by it.
    if (binary && !laterRecords && stride != 0 && (info.dataEnd - info.dataBegin) % stride != 0) {
        Logger::fatal("It seems the file contains dummy data.");
        result = false;
    }
    if (info.xBytes != info.yBytes || info.yBytes != info.zBytes) {
        Logger::fatal("All x,y,z type should be same");
        result = false;
    }
    if (!result) {
        return false;
    }
    if (placement == Impl::Placement::ORDER) {
        Logger::fatal("Incorrect placement of file property format.");
        return false;
    }
    // PLY data is text or binary of either byte order; the table's other words make no PLY file.
    if (info.dataFormat != ASCII && !binary) {
        Logger::fatal("DATA '{}' does not support.", formatWord);
        return false;
    }
    // The number of properties is also the number of values per point, since each field kept above
    // holds one value.
    if (!Impl::countFitsData(info, fields.size())) {
        Logger::fatal("PointCloudFileFormat::readPLYInformation() -> {} points do not fit in the data : {}",
                      info.pointCount, path);
        if (check) {
            check->dataShort = true;
        }
        return false;
    }
    return true;
}

} // namespace Tulm::PointCloudFileFormat
