/*
 * Loads a street-view capture from an HDF5 file. `read` opens the file, fills `header` from the
 * root attributes, then walks the timestamp groups and turns each readable camera pose into a shot
 * of the owner. `readImage` later fetches the pixels of one camera at one timestamp; it relies on
 * the header and the file handle that `read` leaves behind, so `read` comes first. The header's
 * version decides where poses and images lie in the file. With a null owner the same walk runs and
 * creates nothing, which is how `passesProbe` uses it.
 */
#include "studio/streetview/CaptureReader.h"

#include "studio/streetview/StreetViewObject.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Format/HDF5Access.h"
#include "Tulm/Format/HDF5Probe.h"

#include <hdf5.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace Tulm::Studio {

using filament::math::double3;
using Tulm::Format::HDF5Handle;
using Tulm::Format::HDF5Quiet;
using Tulm::Format::HDF5ReadLeading;

namespace {

// A named object because `compression` returns a reference, which must outlive the call.
const std::string kNone = "none";

// Absent leaves a field at its default in silence; Malformed does the same, but the caller logs a
// warning.
enum class Attribute { Absent, Read, Malformed };

// An attribute opened with its stored type and extent.
struct OpenAttribute {
    // When the attribute cannot be opened, type and space become -1 and nothing is asked of HDF5
    // with a bad id; `holds` then answers false.
    OpenAttribute(hid_t object, const char* name)
        : attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose),
          type(attribute.valid() ? H5Aget_type(attribute) : -1, H5Tclose),
          space(attribute.valid() ? H5Aget_space(attribute) : -1, H5Sclose) {}
    // Of this type class and exactly this many elements.
    bool holds(H5T_class_t kind, hssize_t points) const {
        // The point count is negative on failure, so it cannot equal the positive count asked for.
        // A scalar attribute counts as one point, like an array of one element.
        return type.valid() && space.valid() && H5Tget_class(type) == kind &&
               H5Sget_simple_extent_npoints(space) == points;
    }

    // The order of these members matters: they are initialised as declared, and type and space are
    // read from the attribute. They are closed in reverse, the attribute last.
    HDF5Handle attribute;
    HDF5Handle type;
    HDF5Handle space;
};

// A one-element integer attribute, converted by HDF5 to 64 bits and then range-checked: whatever width the file
// stored it in, the field gets its value or nothing.
Attribute readInteger(hid_t object, const char* name, int64_t low, int64_t high, int64_t& out) {
    // A negative answer, meaning the lookup itself failed, is treated as absent too.
    if (H5Aexists(object, name) <= 0) {
        return Attribute::Absent;
    }
    const OpenAttribute a(object, name);
    if (!a.holds(H5T_INTEGER, 1)) {
        return Attribute::Malformed;
    }
    // Read at full width first, so that a stored 4294967297 is refused for a 32-bit field and does
    // not wrap to 1. `out` is written only on success.
    int64_t value = 0;
    if (H5Aread(a.attribute, H5T_NATIVE_INT64, &value) < 0 || value < low || value > high) {
        return Attribute::Malformed;
    }
    out = value;
    return Attribute::Read;
}

// The range is that of the field's own type, so the cast below cannot change the value: 200 is
// refused for a signed 8-bit field, whose maximum is 127. Unless the result is Read, the field
// keeps what it held.
template <typename T> void readIntegerField(hid_t root, const char* name, T& field, const std::string& path) {
    int64_t value = 0;
    const Attribute result =
        readInteger(root, name, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value);
    if (result == Attribute::Read) {
        field = T(value);
    } else if (result == Attribute::Malformed) {
        Tulm::Logger::warn("StreetView::CaptureReader::read() -> attribute \"{}\" is not a {}-bit integer : {}", name,
                           sizeof(T) * 8, path);
    }
}

// A string attribute, variable or fixed length.
Attribute readString(hid_t object, const char* name, std::string& out) {
    if (H5Aexists(object, name) <= 0) {
        return Attribute::Absent;
    }
    const OpenAttribute a(object, name);
    if (!a.holds(H5T_STRING, 1)) {
        return Attribute::Malformed;
    }
    const hid_t type = a.type;
    const hid_t attribute = a.attribute;
    if (H5Tis_variable_str(type) > 0) {
        HDF5Handle memory(H5Tcopy(H5T_C_S1), H5Tclose);
        // HDF5 converts no text between character sets: the memory type takes the file's (h5py writes UTF-8).
        if (!memory.valid() || H5Tset_size(memory, H5T_VARIABLE) < 0 || H5Tset_cset(memory, H5Tget_cset(type)) < 0) {
            return Attribute::Malformed;
        }
        // For a variable-length string HDF5 allocates the text and hands back a pointer, which can
        // be null for an empty string. It is copied first and then freed through HDF5, whose
        // allocator made it.
        char* text = nullptr;
        if (H5Aread(attribute, memory, &text) < 0) {
            return Attribute::Malformed;
        }
        out = text ? text : "";
        H5free_memory(text);
        return Attribute::Read;
    }
    // A fixed-length type states its size in the file. Refusing 0 and anything above 256 bytes
    // bounds the buffer made below.
    const size_t size = H5Tget_size(type);
    if (size == 0 || size > 256) {
        return Attribute::Malformed;
    }
    HDF5Handle memory(H5Tcopy(H5T_C_S1), H5Tclose);
    if (!memory.valid() || H5Tset_size(memory, size) < 0 || H5Tset_cset(memory, H5Tget_cset(type)) < 0) {
        return Attribute::Malformed;
    }
    std::vector<char> text(size + 1, '\0');
    if (H5Aread(attribute, memory, text.data()) < 0) {
        return Attribute::Malformed;
    }
    // The size counts the padding, so the text ends at the first zero byte: "png" in an 8-byte
    // attribute yields three characters and compares equal in `readImage`.
    out.assign(text.data(), strnlen(text.data(), size));
    return Attribute::Read;
}

// Four finite floating-point values.
bool readIntrinsics(hid_t object, const std::string& name, std::array<double, 4>& out) {
    // Floating-point values of either precision are accepted and converted to double; an integer
    // attribute is refused by its type class. `out` changes only when all four values are good.
    const OpenAttribute a(object, name.c_str());
    if (!a.holds(H5T_FLOAT, 4)) {
        return false;
    }
    std::array<double, 4> values{};
    if (H5Aread(a.attribute, H5T_NATIVE_DOUBLE, values.data()) < 0) {
        return false;
    }
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    out = values;
    return true;
}

// Callback of H5Aiterate2; `data` is the vector to append to. Returning 0 continues the listing, a
// positive value would end it early.
herr_t collectName(hid_t, const char* name, const H5A_info_t*, void* data) {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
}

// The i-th member of a group in increasing name order; empty when there is none.
std::string memberName(hid_t group, hsize_t i) {
    // Asked twice: with no buffer the call returns the name's length without its terminator, and
    // the second call fetches the text.
    const ssize_t length = H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
    if (length <= 0) {
        return {};
    }
    // The string has `length` characters plus its own terminator, and the second call is told
    // `length` + 1 bytes, so HDF5's closing zero lands on that terminator.
    std::string name(size_t(length), '\0');
    if (H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, name.data(), size_t(length) + 1,
                           H5P_DEFAULT) < 0) {
        return {};
    }
    return name;
}

// A group that cannot be queried counts as empty, so loops over its members do not run.
hsize_t memberCount(hid_t group) {
    H5G_info_t info;
    return H5Gget_info(group, &info) < 0 ? 0 : info.nlinks;
}

// A member opened as a group or as a dataset, or -1 when it is missing or of the other kind.
hid_t openGroup(hid_t parent, const std::string& name) {
    // The empty name that `memberName` returns on failure is turned away here. The caller owns the
    // returned id and closes it with H5Gclose.
    if (name.empty() || H5Lexists(parent, name.c_str(), H5P_DEFAULT) <= 0) {
        return -1;
    }
    // A link can exist and still lead nowhere, so the object behind it is looked up before it is
    // opened; that also tells a group from a dataset.
    H5O_info_t info;
    if (H5Oget_info_by_name2(parent, name.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0 || info.type != H5O_TYPE_GROUP) {
        return -1;
    }
    return H5Gopen2(parent, name.c_str(), H5P_DEFAULT);
}

// As `openGroup`, but for datasets: the id is closed with H5Dclose.
hid_t openDataset(hid_t parent, const std::string& name) {
    if (name.empty() || H5Lexists(parent, name.c_str(), H5P_DEFAULT) <= 0) {
        return -1;
    }
    H5O_info_t info;
    if (H5Oget_info_by_name2(parent, name.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0 || info.type != H5O_TYPE_DATASET) {
        return -1;
    }
    return H5Dopen2(parent, name.c_str(), H5P_DEFAULT);
}

// The first three values of a vector dataset.
bool readVector(hid_t parent, const char* name, double3& out) {
    // `out` is already overwritten when a value turns out not to be finite, so callers may use it
    // only after a true result.
    HDF5Handle dataset(openDataset(parent, name), H5Dclose);
    double values[3];
    if (!dataset.valid() || !HDF5ReadLeading(dataset, H5T_NATIVE_DOUBLE, H5P_DEFAULT, 3, values)) {
        return false;
    }
    out = double3(values[0], values[1], values[2]);
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

// The top-left 3 x 4 block of a pose dataset, row by row.
bool readPose(hid_t parent, double (&m)[3][4]) {
    HDF5Handle dataset(openDataset(parent, "pose"), H5Dclose);
    HDF5Handle space(dataset.valid() ? H5Dget_space(dataset) : -1, H5Sclose);
    // The rank is checked before the extents are fetched, because that call writes one entry per
    // dimension and `dims` has room for two.
    if (!space.valid() || H5Sget_simple_extent_ndims(space) != 2) {
        return false;
    }
    hsize_t dims[2];
    H5Sget_simple_extent_dims(space, dims, nullptr);
    if (dims[0] < 3 || dims[1] < 4) {
        return false;
    }
    const hsize_t start[2] = {0, 0};
    const hsize_t count[2] = {3, 4};
    // The memory space has the shape of the selection, so the twelve values fill `m` row by row.
    // From a 4 x 4 pose the last row is left out.
    HDF5Handle memory(H5Screate_simple(2, count, nullptr), H5Sclose);
    if (!memory.valid() || H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) < 0 ||
        H5Dread(dataset, H5T_NATIVE_DOUBLE, memory, space, H5P_DEFAULT, m) < 0) {
        return false;
    }
    for (const auto& row : m) {
        for (double v : row) {
            if (!std::isfinite(v)) {
                return false;
            }
        }
    }
    return true;
}

void warnVersion(int32_t version) {
    Tulm::Logger::warn(".sv file version is {}, and it is not supported currently.", version);
}

} // namespace

// Opens nothing; the file is opened by `read` and kept until destruction, so that `readImage` can
// use it. A null owner means that no shots are made.
StreetView::CaptureReader::CaptureReader(std::string path, StreetView* owner) : path(std::move(path)), owner(owner) {}

StreetView::CaptureReader::~CaptureReader() {
    if (file >= 0) {
        H5Fclose(file);
    }
}

bool StreetView::CaptureReader::hasUsableImageSize() const {
    // The product is taken in 64 bits: 65536 x 65536 would come out as 0 in 32 bits and pass the
    // pixel limit.
    return header.imageWidth > 0 && header.imageHeight > 0 && header.imageWidth <= MaxImageSide &&
           header.imageHeight <= MaxImageSide &&
           uint64_t(header.imageWidth) * uint64_t(header.imageHeight) <= MaxImagePixels;
}

// A file without the attribute, or with one that is not a string, is taken to hold raw pixels.
const std::string& StreetView::CaptureReader::compression() const {
    return header.hasCompression ? header.compression : kNone;
}

bool StreetView::CaptureReader::passesProbe(const std::string& path) {
    return Tulm::Format::HDF5Probe::passes("street-view capture", path, [&path] {
        // The whole of `read`, with no owner to fill: every attribute and dataset it touches, in its order.
        CaptureReader reader(path, nullptr);
        // The result of `read` is not passed on: the callback reports true once the walk has run
        // to its end, even when the capture was refused.
        reader.read();
        return true;
    });
}

bool StreetView::CaptureReader::read() {
    // Against the headers this was built with: the library aborts the program on a mismatch.
    H5check();
    H5open();
    HDF5Quiet quiet;
    // A repeated `read` reuses the handle that is already open.
    if (file < 0) {
        file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    }
    if (file < 0) {
        Tulm::Logger::warn("StreetView::CaptureReader::read() -> not an HDF5 file that can be opened : {}", path);
        return false;
    }
    HDF5Handle root(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
    if (!root.valid() || !readHeader(root)) {
        return false;
    }
    // The image count serves only as this test; the number of shots follows from the groups found
    // in the file.
    if (header.numImages == 0) {
        return false;
    }
    if (header.version < 0 || header.version > 2) {
        warnVersion(header.version);
        return false;
    }
    return readShots(root);
}

bool StreetView::CaptureReader::readHeader(int64_t root) {
    // Starts from defaults, so that an earlier read leaves no values behind for attributes this
    // file lacks.
    header = Header();
    readIntegerField(root, "image_width", header.imageWidth, path);
    readIntegerField(root, "image_height", header.imageHeight, path);
    readIntegerField(root, "num_timestamps", header.numTimestamps, path);
    readIntegerField(root, "num_imgs", header.numImages, path);
    readIntegerField(root, "version", header.version, path);
    std::string text;
    switch (readString(root, "compression", text)) {
    case Attribute::Read:
        header.compression = text;
        header.hasCompression = true;
        break;
    case Attribute::Malformed:
        Tulm::Logger::warn("StreetView::CaptureReader::read() -> attribute \"compression\" is not a string : {}", path);
        break;
    case Attribute::Absent: break;
    }
    readIntegerField(root, "converted_to_yup", header.convertedToYUp, path);
    // Not a failure: the poses are still read, and only the images are given up.
    if (!hasUsableImageSize()) {
        Tulm::Logger::warn("StreetView::CaptureReader::read() -> image size {} x {} is not usable, the shots get no "
                           "images : {}",
                           header.imageWidth, header.imageHeight, path);
    }

    // Names are gathered first and the attributes opened afterwards, outside the iteration.
    std::vector<std::string> names;
    hsize_t index = 0;
    if (H5Aiterate2(root, H5_INDEX_NAME, H5_ITER_INC, &index, collectName, &names) < 0) {
        Tulm::Logger::warn("StreetView::CaptureReader::read() -> the root attributes cannot be listed : {}", path);
    }
    constexpr size_t prefix = 10; // "intrinsic/"
    for (const std::string& name : names) {
        if (name.compare(0, prefix, "intrinsic/") != 0) {
            continue;
        }
        // "intrinsic/cam0" gives the key "cam0", which `readShots` looks up by the camera's member
        // name.
        const std::string camera = name.substr(prefix);
        if (header.intrinsics.count(camera)) {
            continue;
        }
        std::array<double, 4> values{};
        if (readIntrinsics(root, name, values)) {
            header.intrinsics.emplace(camera, values);
        } else {
            Tulm::Logger::warn("StreetView::CaptureReader::read() -> \"{}\" is not four finite numbers, the camera "
                               "gets no intrinsics : {}",
                               name, path);
        }
    }
    return true;
}

bool StreetView::CaptureReader::readShot(int64_t timestamp, int64_t cameras, const std::string& camera,
                                         double3& position, double3& right, double3& direction) {
    const int32_t version = header.version;
    // Version 0 stores one position per timestamp, shared by its cameras, and one direction
    // dataset per camera, so `cameras` is the "directions" group here.
    if (version == 0) {
        double3 p, d;
        if (!readVector(timestamp, "position", p) || !readVector(cameras, camera.c_str(), d)) {
            return false;
        }
        // Stored z-up; the scene is y-up. The right vector is the converted direction's horizontal part turned by
        // -90 degrees about +y.
        position = double3(p.x, p.z, -p.y);
        // For example a stored direction (0, 1, 0) becomes (0, 0, -1) with the right vector (1, 0,
        // 0).
        direction = double3(d.x, d.z, -d.y);
        right = double3(d.y, 0.0, d.x);
        return true;
    }
    HDF5Handle group(openGroup(cameras, camera), H5Gclose);
    if (!group.valid()) {
        return false;
    }
    // Version 1 gives each camera a group with its own position and direction, in the same z-up
    // axes as version 0.
    if (version == 1) {
        double3 p, d;
        if (!readVector(group, "position", p) || !readVector(group, "direction", d)) {
            return false;
        }
        position = double3(p.x, p.z, -p.y);
        direction = double3(d.x, d.z, -d.y);
        right = double3(d.y, 0.0, d.x);
        return true;
    }
    double m[3][4];
    if (!readPose(group, m)) {
        return false;
    }
    // Version 2 takes the vectors from the matrix columns without swapping axes: column 3 is the
    // position, column 0 the right vector, column 2 the direction. Rows (1 0 0 5), (0 1 0 6), (0 0
    // 1 7) give position (5, 6, 7), right (1, 0, 0) and direction (0, 0, 1).
    position = double3(m[0][3], m[1][3], m[2][3]);
    right = double3(m[0][0], m[1][0], m[2][0]);
    direction = double3(m[0][2], m[1][2], m[2][2]);
    return true;
}

bool StreetView::CaptureReader::readShots(int64_t root) {
    const std::map<std::string, std::array<double, 4>> intrinsics = header.intrinsics;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The bounds start inverted, so the first shot's position replaces both.
    double3 low(inf);
    double3 high(std::numeric_limits<double>::lowest());
    const bool images = hasUsableImageSize();
    const hsize_t members = memberCount(root);
    // The sign is tested before the cast, since a negative count would turn into a huge unsigned
    // one. With 100 timestamps named and 60 members present, 60 are visited.
    const hsize_t timestamps = header.numTimestamps > 0 ? std::min<hsize_t>(hsize_t(header.numTimestamps), members) : 0;
    if (header.numTimestamps > 0 && hsize_t(header.numTimestamps) > members) {
        Tulm::Logger::warn("StreetView::CaptureReader::read() -> {} timestamps named but {} found : {}",
                           header.numTimestamps, members, path);
    }
    size_t made = 0;
    for (hsize_t i = 0; i < timestamps; ++i) {
        // Members come in name order, not numeric order: "10" precedes "2".
        const std::string timestampName = memberName(root, i);
        HDF5Handle timestamp(openGroup(root, timestampName), H5Gclose);
        // Version 0 lists a timestamp's cameras in its "directions" group; later versions as its own members.
        HDF5Handle directions(timestamp.valid() && header.version == 0 ? openGroup(timestamp, "directions") : -1,
                              H5Gclose);
        // A borrowed id: the handles above own the groups and close them at the end of each pass.
        const int64_t cameras = header.version == 0 ? int64_t(directions) : int64_t(timestamp);
        if (cameras < 0) {
            Tulm::Logger::warn("StreetView::CaptureReader::read() -> timestamp {} (\"{}\") has no cameras : {}", i,
                               timestampName, path);
            continue;
        }
        const hsize_t count = memberCount(cameras);
        for (hsize_t c = 0; c < count; ++c) {
            const std::string camera = memberName(cameras, c);
            double3 position, right, direction;
            if (!readShot(timestamp, cameras, camera, position, right, direction)) {
                Tulm::Logger::warn("StreetView::CaptureReader::read() -> the pose of camera \"{}\" at \"{}\" cannot "
                                   "be read, the shot is left out : {}",
                                   camera, timestampName, path);
                continue;
            }
            // Counted before the owner is looked at, so a run without an owner returns the same
            // result as a real one.
            ++made;
            if (!owner) {
                continue;
            }
            Object* shot = owner->createShot();
            if (images) {
                shot->imageWidth = uint32_t(header.imageWidth);
                shot->imageHeight = uint32_t(header.imageHeight);
            }
            StreetView::buildArrow(*shot, position, right, direction);
            low = min(low, position);
            high = max(high, position);
            shot->cameraName = camera;
            shot->timestampName = timestampName;
            // The index is the group's place in the file's name order. Skipped timestamps leave
            // gaps, so the indices need not be consecutive.
            shot->timestampIndex = int32_t(i);
            const auto found = intrinsics.find(camera);
            // A camera without usable intrinsics gets zeros for all four values.
            const std::array<double, 4> k = found != intrinsics.end() ? found->second : std::array<double, 4>{};
            shot->fx = k[0];
            shot->fy = k[1];
            shot->cx = k[2];
            shot->cy = k[3];
            shot->flags |= Object::ARROW_CHANGED;
        }
    }
    if (made == 0) {
        Tulm::Logger::warn("StreetView::CaptureReader::read() -> the capture holds no readable shot : {}", path);
        if (owner) {
            // A capture without shots has no centre to look at.
            owner->center = double3(0.0);
        }
        return false;
    }
    if (owner) {
        // The middle of the bounding box, not the mean: x positions 0, 2 and 10 give 5. The table
        // is rebuilt once, after the last shot has been added.
        owner->center = (low + high) * 0.5;
        owner->rebuildTimestampTable();
    }
    return true;
}

bool StreetView::CaptureReader::readImage(StreetView::PixelBuffer& pixels, const std::string& cameraName,
                                          const std::string& timestampName) {
    if (header.version < 0 || header.version > 2) {
        warnVersion(header.version);
        return false;
    }
    // Without a usable size the buffer cannot be dimensioned, and a negative `file` means that no
    // successful open came before.
    if (!hasUsableImageSize() || file < 0) {
        return false;
    }
    HDF5Quiet quiet;
    HDF5Handle root(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
    HDF5Handle timestamp(root.valid() ? openGroup(root, timestampName) : -1, H5Gclose);
    // Version 0 keeps an image at timestamp/images/camera, the later versions at
    // timestamp/camera/image. Each open depends on the one before, so a missing step ends in an
    // invalid dataset and a single warning.
    HDF5Handle group(timestamp.valid() ? openGroup(timestamp, header.version == 0 ? "images" : cameraName) : -1,
                     H5Gclose);
    HDF5Handle dataset(group.valid() ? openDataset(group, header.version == 0 ? cameraName : "image") : -1,
                       H5Dclose);
    if (!dataset.valid()) {
        Tulm::Logger::warn("StreetView::CaptureReader::readImage() -> no image of camera \"{}\" at \"{}\" : {}",
                           cameraName, timestampName, path);
        return false;
    }
    const std::string& kind = compression();
    if (kind == "none") {
        return readRaw(dataset, pixels);
    }
    // The kind is not passed on, because the decoder recognises the format from the bytes
    // themselves.
    if (kind == "png" || kind == "jpg") {
        return readEncoded(dataset, pixels);
    }
    Tulm::Logger::warn("StreetView::CaptureReader::readImage() -> compression \"{}\" is not supported : {}", kind,
                       path);
    return false;
}

bool StreetView::CaptureReader::readRaw(int64_t dataset, StreetView::PixelBuffer& pixels) {
    HDF5Handle space(H5Dget_space(dataset), H5Sclose);
    const hsize_t h = hsize_t(header.imageHeight);
    const hsize_t w = hsize_t(header.imageWidth);
    // Height comes first, then width, then channels. The rank is tested before the extents are
    // written into the three entries.
    hsize_t dims[3] = {0, 0, 0};
    if (!space.valid() || H5Sget_simple_extent_ndims(space) != 3 || H5Sget_simple_extent_dims(space, dims, nullptr) < 0 ||
        dims[0] < h || dims[1] < w || dims[2] < 4) {
        Tulm::Logger::warn("StreetView::CaptureReader::readImage() -> the image is not {} x {} x 4 or larger : {}",
                           h, w, path);
        return false;
    }
    // A buffer brought by the caller is reused and must hold height x width x 4 bytes, 8294400 for
    // 1920 x 1080. One allocated here stays with the caller even when the read below fails.
    if (!pixels) {
        pixels = StreetView::allocatePixels(size_t(h) * size_t(w) * 4);
    }
    if (!pixels) {
        Tulm::Logger::warn("StreetView::CaptureReader::readImage() -> no memory for a {} x {} image : {}", w, h, path);
        return false;
    }
    // Selects the top-left part and the first four channels, so a larger dataset is cropped, not
    // scaled.
    const hsize_t start[3] = {0, 0, 0};
    const hsize_t count[3] = {h, w, 4};
    HDF5Handle memory(H5Screate_simple(3, count, nullptr), H5Sclose);
    if (!memory.valid() || H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) < 0 ||
        H5Dread(dataset, H5T_NATIVE_UINT8, memory, space, H5P_DEFAULT, pixels.get()) < 0) {
        Tulm::Logger::warn("StreetView::CaptureReader::readImage() -> the image cannot be read : {}", path);
        return false;
    }
    return true;
}

bool StreetView::CaptureReader::readEncoded(int64_t dataset, StreetView::PixelBuffer& pixels) {
    HDF5Handle space(H5Dget_space(dataset), H5Sclose);
    // A failed query gives -1, which the test below rejects together with an empty dataset.
    const hssize_t points = space.valid() ? H5Sget_simple_extent_npoints(space) : -1;
    // Every element of the dataset, however it is stored (its storage size differs when it is filtered).
    if (points <= 0 || uint64_t(points) > MaxEncodedBytes || uint64_t(points) > uint64_t(INT32_MAX)) {
        Tulm::Logger::warn("StreetView::CaptureReader::readImage() -> the encoded image holds {} bytes : {}",
                           int64_t(points), path);
        return false;
    }
    // One byte per element, as each is converted to 8 bits on reading. The limit above also keeps
    // the length within the `int` that the decoder takes.
    std::vector<uint8_t> bytes(static_cast<size_t>(points));
    if (H5Dread(dataset, H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) < 0) {
        Tulm::Logger::warn("StreetView::CaptureReader::readImage() -> the encoded image cannot be read : {}", path);
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // The size is checked before anything is decoded.
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels) || w != header.imageWidth ||
        h != header.imageHeight) {
        Tulm::Logger::warn("StreetView::CaptureReader::readImage() -> the image is not a {} x {} PNG or JPEG "
                           "(found {} x {}) : {}",
                           header.imageWidth, header.imageHeight, w, h, path);
        return false;
    }
    // The 4 asks for four channels per pixel whatever the file has; `channels` receives the file's
    // own count. The matching free function travels with the buffer.
    StreetView::PixelBuffer decoded(stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4),
                                    stbi_image_free);
    // The decoder has written `w` and `h` again, so they are compared once more. Until this test
    // passes `pixels` is untouched, and a failure leaves the caller's earlier buffer in place.
    if (!decoded || w != header.imageWidth || h != header.imageHeight) {
        Tulm::Logger::warn("StreetView::CaptureReader::readImage() -> the image cannot be decoded : {}", path);
        return false;
    }
    // The decoder's buffer is the image: no second one, no copy.
    pixels = std::move(decoded);
    return true;
}

} // namespace Tulm::Studio
