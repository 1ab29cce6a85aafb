#include "Tulm/PointCloud/PLYHeader.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/FieldLayout.h"
#include "Tulm/PointCloud/PointCloudFileInput.h"

#include <charconv>

namespace Tulm::PointCloudFileFormat {

namespace {

constexpr int END_HEADER_LINES = 20;

struct TypeSize {
    std::string_view type;
    uint16_t size;
};

constexpr TypeSize SCALAR_TYPES[] = {{"char", 1}, {"uchar", 1}, {"short", 2},   {"ushort", 2},  {"int", 4},
                                     {"uint", 4}, {"float", 4}, {"float32", 4}, {"float64", 8}, {"double", 8}};
constexpr TypeSize POSITION_TYPES[] = {{"float", 4}, {"float32", 4}, {"float64", 8}, {"double", 8}};
constexpr TypeSize COLOR_TYPES[] = {{"char", 1}, {"uchar", 1}, {"uint8", 1}, {"int", 4}, {"uint", 4}};

// The size of `type` in `table`, 0 when it is not there.
template <size_t N> uint16_t sizeOf(const TypeSize (&table)[N], std::string_view type) {
    for (const TypeSize& entry : table) {
        if (entry.type == type) {
            return entry.size;
        }
    }
    return 0;
}

bool firstWordIs(const std::vector<std::string>& words, std::string_view word) {
    return !words.empty() && equalsIgnoreCase(words[0], word);
}

struct Property {
    uint16_t size;
    std::string name;
};

} // namespace

bool checkPLYHeader(const char* path) {
    const auto file = Impl::PointCloudFileInput::open(path, "checkPLYHeader");
    if (!file) {
        return false;
    }
    std::istream& in = file->stream();
    if (!firstWordIs(readTokens(in, "comment"), "ply")) {
        Logger::fatal("The first letter of ply file should be ply.");
        return false;
    }
    const std::vector<std::string> format = readTokens(in, "comment");
    if (firstWordIs(format, "format")) {
        const std::string word = format.size() > 1 ? format[1] : std::string();
        if (dataFormatOf(word) == NONE) {
            Logger::fatal("DATA '{}' does not support.", word);
            return false;
        }
    }
    for (int line = 0; line < END_HEADER_LINES; ++line) {
        const std::vector<std::string> words = readTokens(in, "comment");
        if (words.empty()) {
            return false;
        }
        if (firstWordIs(words, "end_header")) {
            return true;
        }
    }
    return false;
}

bool readPLYInformation(const char* path, Header::Information& info) {
    const auto file = Impl::PointCloudFileInput::open(path, "readPLYInformation");
    if (!file) {
        return false;
    }
    std::istream& in = file->stream();
    std::vector<std::string> words = readTokens(in, "comment");
    if (words.empty() || words[0] == "end_header") {
        Logger::fatal("PointCloudFileFormat::readPLYInformation() -> no vertex element : {}", path);
        return false;
    }
    std::string formatWord;
    for (;;) {
        words = readTokens(in, "comment");
        if (words.empty() || words[0] == "end_header") {
            Logger::fatal("PointCloudFileFormat::readPLYInformation() -> no vertex element : {}", path);
            return false;
        }
        if (words[0] == "element" && words.size() > 1 && words[1] == "vertex") {
            break;
        }
        if (words[0] == "format") {
            formatWord = words.size() > 1 ? words[1] : std::string();
            info.dataFormat = dataFormatOf(formatWord);
        }
    }
    {
        uint64_t count = 0;
        const std::string word = words.size() > 2 ? words[2] : std::string();
        const char* end = word.data() + word.size();
        const auto [at, error] = std::from_chars(word.data(), end, count);
        if (word.empty() || error != std::errc() || at != end) {
            Logger::fatal("error to get vertex count");
            return false;
        }
        info.pointCount = count;
    }

    std::vector<Property> supported;
    std::vector<Impl::Field> fields;
    int group = 0;
    uint64_t recordBytes = 0;
    words = readTokens(in, "comment");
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
            if ((size = sizeOf(POSITION_TYPES, type)) != 0 && positionIndex(name, true) >= 0) {
                field.kind = Impl::Field::POSITION;
                field.axis = positionIndex(name, true);
            } else if ((size = sizeOf(COLOR_TYPES, type)) != 0 && isColorName(name, true)) {
                field.kind = Impl::Field::COLOR;
            } else {
                Logger::debug("this property does not support. \n - {} {} {}", words[0], type, name);
            }
        } else {
            Logger::fatal("the number of words on the property is too long or too short.");
        }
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
            supported.push_back({size, name});
        }
        field.width = size;
        fields.push_back(field);
        // Stop at once rather than read on through a header of endless properties.
        recordBytes += size;
        if (recordBytes > 0xFFFF) {
            Logger::fatal("PointCloudFileFormat::readPLYInformation() -> record wider than 65535 bytes : {}", path);
            return false;
        }
        words = readTokens(in, "comment");
    }

    bool hasAxis[3] = {false, false, false};
    for (const Property& property : supported) {
        const int axis = positionIndex(property.name, true);
        if (axis >= 0) {
            hasAxis[axis] = true;
        }
    }
    if (supported.size() < 3 || !hasAxis[0] || !hasAxis[1] || !hasAxis[2]) {
        return false;
    }
    // The skips come from where the skipped properties stand; the widths from the supported ones.
    Header::Information placed;
    const Impl::Placement placement = Impl::placeFields(fields, placed);
    info.offset = placed.offset;
    std::vector<Impl::Field> valueFields = fields;
    for (Impl::Field& field : valueFields) {
        field.width = 1;
    }
    info.values = Impl::placeValues(valueFields);
    info.xBytes = supported[0].size;
    info.yBytes = supported[1].size;
    info.zBytes = supported[2].size;
    uint64_t colorBytes = 0;
    std::vector<std::string> names;
    for (size_t i = 0; i < supported.size(); ++i) {
        names.push_back(supported[i].name);
        if (i >= 3) {
            colorBytes += supported[i].size;
        }
    }
    if (placement == Impl::Placement::TOO_WIDE || colorBytes > 0xFFFF) {
        Logger::fatal("PointCloudFileFormat::readPLYInformation() -> record wider than 65535 bytes : {}", path);
        return false;
    }
    info.colorBytes = static_cast<uint16_t>(colorBytes);
    info.color = Header::Information::Color::fromNames(names);

    bool ended = false;
    for (int line = 0; line < END_HEADER_LINES && !words.empty(); ++line) {
        if (firstWordIs(words, "end_header")) {
            ended = true;
            break;
        }
        words = readTokens(in, "comment");
    }
    if (!ended) {
        Logger::fatal("PointCloudFileFormat::readPLYInformation() -> no end_header : {}", path);
        return false;
    }
    info.dataBegin = file->position();
    info.dataEnd = file->size() > info.dataBegin ? file->size() : info.dataBegin;

    bool result = true;
    const uint64_t stride = info.stride();
    if (info.dataFormat == BINARY && stride != 0 && (info.dataEnd - info.dataBegin) % stride != 0) {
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
    // PLY data is text or little-endian binary; the table's other words make no PLY file.
    if (info.dataFormat != ASCII && info.dataFormat != BINARY) {
        Logger::fatal("DATA '{}' does not support.", formatWord);
        return false;
    }
    if (!Impl::countFitsData(info, fields.size())) {
        Logger::fatal("PointCloudFileFormat::readPLYInformation() -> {} points do not fit in the data : {}",
                      info.pointCount, path);
        return false;
    }
    return true;
}

} // namespace Tulm::PointCloudFileFormat
