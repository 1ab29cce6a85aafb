/*
 * Loads a whole shape file in the HDF5 layout when constructed, then answers later calls from
 * memory. The constructor runs HdfShapeFile in a child process, which walks layers and objects and
 * sends them through Writer as one byte stream; in the parent, parse() decodes that stream with
 * Reader into layerInfos and stored, two vectors indexed by the same part number. The stream's
 * format exists only as the order of calls in writeAll() and parse(), so a change to one must be
 * mirrored in the other. A caller selects a part, reads its objects, then finishes it, after which
 * its objects can no longer be read.
 */
#include "Tulm/Format/ShapeObjectIteratorHDF.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Format/ChildProcess.h"
#include "Tulm/Format/HDF5Access.h"

#include <hdf5.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include <unistd.h>

namespace Tulm::Format {

namespace {

// Sent both first and last: the closing copy shows that the child got to the end of writeAll().
constexpr uint32_t StreamMagic = 0x35485356; // "VSH5"
constexpr size_t ConversionBufferSize = 1048576;
const double zeros[3] = {0.0, 0.0, 0.0};

// The object header as it is read; members are matched by name, so the file's order and padding do not matter.
struct ObjectHeader {
    // Sent through the pipe as raw bytes: 16 + 64 + 8 = 88 bytes, with the doubles starting at
    // offset 16.
    int32_t nSHPType;
    int32_t nShapeId;
    int32_t nParts;
    int32_t nVertices;
    double dfXMin;
    double dfYMin;
    double dfZMin;
    double dfMMin;
    double dfXMax;
    double dfYMax;
    double dfZMax;
    double dfMMax;
    int32_t bMeasureIsUsed;
    int32_t bFastModeReadObject;
};

// Buffered writes to the pipe; a failed write ends the child.
class Writer {
public:
    // The descriptor is borrowed: it is written to here but not closed.
    explicit Writer(int fd) : fd(fd) {}
    // Whatever is still below the 64 KiB threshold, the closing marker included, goes out here.
    ~Writer() { flush(); }
    // The data is appended whole before the threshold is tested. A null pointer with size 0 adds
    // nothing, which writeAll() relies on for objects without vertices.
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        buffer.insert(buffer.end(), p, p + size);
        if (buffer.size() >= 65536) {
            flush();
        }
    }
    // Copies the value's memory as it stands, padding included, so T must be plain data and
    // Reader::value() must be called with the same type.
    template <typename T> void value(const T& v) { bytes(&v, sizeof(T)); }
    void flush() {
        size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
            // A signal interrupted the call before any byte was written, so the same range is
            // tried again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ::_exit(3);
            }
            // A pipe may accept only part of the request; the next round continues after the bytes
            // already taken.
            done += size_t(n);
        }
        buffer.clear();
    }

private:
    int fd;
    std::vector<unsigned char> buffer;
};

// The reading itself, run in the child: everything it learns goes to the pipe; it never logs.
class HdfShapeFile {
public:
    explicit HdfShapeFile(const std::string& path) {
        // Turns off HDF5's automatic error printing; failures are seen through return values
        // alone.
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        // The other handles stay at -1 and the layer list empty, so writeAll() still sends a
        // complete stream, with its open flag at 0.
        if (file < 0) {
            return;
        }
        headerType = H5Tcreate(H5T_COMPOUND, sizeof(ObjectHeader));
        H5Tinsert(headerType, "nSHPType", HOFFSET(ObjectHeader, nSHPType), H5T_NATIVE_INT32);
        H5Tinsert(headerType, "nShapeId", HOFFSET(ObjectHeader, nShapeId), H5T_NATIVE_INT32);
        H5Tinsert(headerType, "nParts", HOFFSET(ObjectHeader, nParts), H5T_NATIVE_INT32);
        H5Tinsert(headerType, "nVertices", HOFFSET(ObjectHeader, nVertices), H5T_NATIVE_INT32);
        H5Tinsert(headerType, "dfXMin", HOFFSET(ObjectHeader, dfXMin), H5T_NATIVE_DOUBLE);
        H5Tinsert(headerType, "dfYMin", HOFFSET(ObjectHeader, dfYMin), H5T_NATIVE_DOUBLE);
        H5Tinsert(headerType, "dfZMin", HOFFSET(ObjectHeader, dfZMin), H5T_NATIVE_DOUBLE);
        H5Tinsert(headerType, "dfMMin", HOFFSET(ObjectHeader, dfMMin), H5T_NATIVE_DOUBLE);
        H5Tinsert(headerType, "dfXMax", HOFFSET(ObjectHeader, dfXMax), H5T_NATIVE_DOUBLE);
        H5Tinsert(headerType, "dfYMax", HOFFSET(ObjectHeader, dfYMax), H5T_NATIVE_DOUBLE);
        H5Tinsert(headerType, "dfZMax", HOFFSET(ObjectHeader, dfZMax), H5T_NATIVE_DOUBLE);
        H5Tinsert(headerType, "dfMMax", HOFFSET(ObjectHeader, dfMMax), H5T_NATIVE_DOUBLE);
        H5Tinsert(headerType, "bMeasureIsUsed", HOFFSET(ObjectHeader, bMeasureIsUsed), H5T_NATIVE_INT32);
        H5Tinsert(headerType, "bFastModeReadObject", HOFFSET(ObjectHeader, bFastModeReadObject), H5T_NATIVE_INT32);
        conversion.resize(ConversionBufferSize);
        background.resize(ConversionBufferSize);
        transfer = H5Pcreate(H5P_DATASET_XFER);
        // HDF5 asks allocate() for the memory of variable-length sequences, so what it returns
        // belongs to this object and needs no freeing by the reader.
        H5Pset_vlen_mem_manager(transfer, &HdfShapeFile::allocate, this, &HdfShapeFile::release, this);
        // The property list keeps these raw pointers, so neither vector may be resized while the
        // list is in use.
        H5Pset_buffer(transfer, ConversionBufferSize, conversion.data(), background.data());
        vertexType = H5Tvlen_create(H5T_NATIVE_DOUBLE);
        H5G_info_t root{};
        // One link is too few for both the layer table and an object. The link count must be set
        // before readLayers(), which uses it as an upper limit.
        if (H5Gget_info(file, &root) >= 0 && root.nlinks > 1) {
            links = root.nlinks;
            readLayers();
        }
    }

    ~HdfShapeFile() {
        if (vertexType >= 0) {
            H5Tclose(vertexType);
        }
        if (transfer >= 0) {
            H5Pclose(transfer);
        }
        if (headerType >= 0) {
            H5Tclose(headerType);
        }
        if (file >= 0) {
            H5Fclose(file);
        }
    }

    // Order of the stream: marker, open flag, layer count, all layer records, then for each object
    // a presence byte, followed for present ones by the header and the X, Y, Z and M arrays, and
    // finally the marker.
    void writeAll(Writer& out) {
        out.value(StreamMagic);
        out.value(uint8_t(file >= 0 ? 1 : 0));
        out.value(uint32_t(layers.size()));
        for (const ShapeObjectIteratorHDF::LayerInfo& layer : layers) {
            out.value(layer);
        }
        std::vector<double> arrays;
        for (const ShapeObjectIteratorHDF::LayerInfo& layer : layers) {
            for (int i = 0; i < layer.objectCount; ++i) {
                ObjectHeader header{};
                const double* data[4] = {};
                const bool present = readObject(layer, i, header, data);
                // An unreadable object still sends its byte, so the following objects keep their
                // indices.
                out.value(uint8_t(present ? 1 : 0));
                if (present) {
                    out.value(header);
                    for (const double* array : data) {
                        out.bytes(array, sizeof(double) * size_t(header.nVertices));
                    }
                }
            }
            // Within a layer the buffers stay at their grown size; dropping them here keeps one
            // layer's large objects from holding memory during the next.
            release();
        }
        out.value(StreamMagic);
    }

private:
    // Hands out the next of the eight buffers in turn, grown when too small; nothing is freed per object.
    static void* allocate(size_t size, void* self) {
        // Rotation gives consecutive requests different memory: four sequences starting at next ==
        // 6 get buffers 6, 7, 0 and 1. A pointer holds until its buffer's turn comes round again.
        auto* reader = static_cast<HdfShapeFile*>(self);
        std::vector<unsigned char>& buffer = reader->buffers[reader->next];
        reader->next = (reader->next + 1) % reader->buffers.size();
        if (buffer.size() < size) {
            buffer.resize(size);
        }
        // Only a request for 0 bytes gets here; one byte makes the returned pointer non-null.
        if (buffer.empty()) {
            buffer.resize(1);
        }
        return buffer.data();
    }
    static void release(void*, void*) {}

    void release() {
        for (auto& buffer : buffers) {
            // Swapping with an empty vector gives the capacity back, which clear() would keep.
            // Pointers handed out earlier end here.
            std::vector<unsigned char>().swap(buffer);
        }
        next = 0;
    }

    // Adds layers only after the table's type and length have passed the checks; an early return
    // leaves the list empty.
    void readLayers() {
        if (H5Lexists(file, "SHPHandleInfo", H5P_DEFAULT) <= 0) {
            return;
        }
        HDF5Handle dataset(H5Dopen2(file, "SHPHandleInfo", H5P_DEFAULT), H5Dclose);
        // Read in the file's own element type and copied as bytes: that type must be a sequence of 60-byte records.
        HDF5Handle fileType(dataset.valid() ? H5Dget_type(dataset) : -1, H5Tclose);
        if (!fileType.valid() || H5Tget_class(fileType) != H5T_VLEN) {
            return;
        }
        HDF5Handle element(H5Tget_super(fileType), H5Tclose);
        if (!element.valid() || H5Tget_size(element) != ShapeObjectIteratorHDF::LayerInfoSize) {
            return;
        }
        HDF5Handle memoryType(H5Tvlen_create(element), H5Tclose);
        hvl_t sequence{0, nullptr};
        if (!memoryType.valid() || !HDF5ReadLeading(dataset, memoryType, transfer, 1, &sequence) || !sequence.p ||
            sequence.len > links) {
            return;
        }
        const auto* bytes = static_cast<const unsigned char*>(sequence.p);
        for (size_t i = 0; i < sequence.len; ++i) {
            const unsigned char* record = bytes + i * ShapeObjectIteratorHDF::LayerInfoSize;
            ShapeObjectIteratorHDF::LayerInfo info;
            // Copied field by field because the file packs 4 + 4 + 4 + 24 + 24 = 60 bytes, while
            // the struct in memory may pad before its doubles. Record 2, for example, starts at
            // byte 120.
            std::memcpy(&info.shapeType, record + 0, 4);
            std::memcpy(&info.objectCount, record + 4, 4);
            std::memcpy(&info.firstObject, record + 8, 4);
            std::memcpy(info.min, record + 12, 24);
            std::memcpy(info.max, record + 36, 24);
            // Every object needs a dataset of its own: a layer cannot count more objects than the root has links.
            if (info.objectCount < 0 || info.firstObject < 0 || hsize_t(info.objectCount) > links) {
                // The layer is kept with no objects instead of being dropped, so later layers keep
                // their part numbers.
                info.objectCount = 0;
            }
            layers.push_back(info);
        }
        // The records lie in one of the buffers, so this must wait until the last one has been
        // copied.
        release();
    }

    // Reads the header first, then the vertex sequences if it counts any. On success `data` points
    // into the rotating buffers, so the caller must use it before further reads; with no vertices
    // the pointers stay null.
    bool readObject(const ShapeObjectIteratorHDF::LayerInfo& layer, int index, ObjectHeader& header,
                    const double* (&data)[4]) {
        // Added in 64 bits so that two large int32 values cannot overflow. With firstObject 5 and
        // index 2 the names are "#7" and "#7V".
        const std::string name = "#" + std::to_string(int64_t(layer.firstObject) + index);
        if (H5Lexists(file, name.c_str(), H5P_DEFAULT) <= 0) {
            return false;
        }
        {
            HDF5Handle dataset(H5Dopen2(file, name.c_str(), H5P_DEFAULT), H5Dclose);
            if (!dataset.valid() || !HDF5ReadLeading(dataset, headerType, transfer, 1, &header)) {
                return false;
            }
        }
        // A negative count must stop here, since it is later cast to size_t.
        if (header.nSHPType != layer.shapeType || header.nVertices < 0) {
            return false;
        }
        if (header.nVertices == 0) {
            return true;
        }
        const std::string vertexName = name + "V";
        if (H5Lexists(file, vertexName.c_str(), H5P_DEFAULT) <= 0) {
            return false;
        }
        HDF5Handle dataset(H5Dopen2(file, vertexName.c_str(), H5P_DEFAULT), H5Dclose);
        // Zeroed so that a sequence the read does not fill has length 0 and fails the check below.
        hvl_t sequences[4] = {};
        if (!dataset.valid() || !HDF5ReadLeading(dataset, vertexType, transfer, 4, sequences)) {
            return false;
        }
        // Each sequence must hold exactly the vertices the header counts: the arrays are walked to that count.
        for (int k = 0; k < 4; ++k) {
            if (sequences[k].len != size_t(header.nVertices) || !sequences[k].p) {
                return false;
            }
            data[k] = static_cast<const double*>(sequences[k].p);
        }
        return true;
    }

    // -1 marks a handle that was not created; the destructor closes only the others.
    hid_t file = -1;
    hid_t headerType = -1;
    hid_t transfer = -1;
    hid_t vertexType = -1;
    hsize_t links = 0;
    std::vector<ShapeObjectIteratorHDF::LayerInfo> layers;
    std::vector<unsigned char> conversion;
    std::vector<unsigned char> background;
    std::array<std::vector<unsigned char>, 8> buffers;
    size_t next = 0;
};

// Reads the file in a child process and collects what it sends; false when the child did not finish cleanly.
bool readInChild(const std::string& path, std::vector<unsigned char>& stream) {
    // `out` is declared after `reader` and so destroyed first: the last bytes are flushed before
    // the HDF5 handles close.
    const ChildProcess::Result result = ChildProcess::run(
        [&path](int fd) {
            HdfShapeFile reader(path);
            Writer out(fd);
            reader.writeAll(out);
            return 0;
        },
        ShapeObjectIteratorHDF::ReadTimeoutMilliseconds, &stream);
    return result.outcome == ChildProcess::Outcome::Finished && result.status == 0;
}

// Reads values from the child's stream, failing at its end.
class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& stream) : stream(stream) {}
    template <typename T> bool value(T& v) { return bytes(&v, sizeof(T)); }
    bool bytes(void* out, size_t size) {
        // Compared with what is left instead of adding to position, which could wrap. With 2 bytes
        // left, a request for 4 fails and moves nothing; position therefore stays within the
        // stream.
        if (size > stream.size() - position) {
            return false;
        }
        std::memcpy(out, stream.data() + position, size);
        position += size;
        return true;
    }
    size_t remaining() const { return stream.size() - position; }

private:
    const std::vector<unsigned char>& stream;
    size_t position = 0;
};

} // namespace

ShapeObjectIteratorHDF::ShapeObjectIteratorHDF(const std::string& path) {
    std::vector<unsigned char> stream;
    if (!readInChild(path, stream) || !parse(stream)) {
        Tulm::Logger::warn("ShapeObjectIteratorHDF::ShapeObjectIteratorHDF() -> failed to read file : {}", path);
        // parse() may have stopped halfway, so both vectors are emptied together and partCount()
        // becomes 0.
        layerInfos.clear();
        stored.clear();
        return;
    }
    if (!opened) {
        Tulm::Logger::warn("ShapeObjectIteratorHDF::ShapeObjectIteratorHDF() -> failed to open file : {}", path);
    } else if (layerInfos.empty()) {
        Tulm::Logger::warn("ShapeObjectIteratorHDF::ShapeObjectIteratorHDF() -> no SHPHandleInfo : {}", path);
    }
}

ShapeObjectIteratorHDF::~ShapeObjectIteratorHDF() = default;

// Fills the members as it goes, so after false they may be partly filled and the caller must clear
// them. Counts are checked against the bytes left before memory is sized by them.
bool ShapeObjectIteratorHDF::parse(const std::vector<unsigned char>& stream) {
    Reader in(stream);
    uint32_t magic = 0;
    uint8_t open = 0;
    uint32_t count = 0;
    if (!in.value(magic) || magic != StreamMagic || !in.value(open) || !in.value(count) ||
        count > in.remaining() / sizeof(LayerInfo)) {
        return false;
    }
    opened = open != 0;
    layerInfos.resize(count);
    for (LayerInfo& layer : layerInfos) {
        if (!in.value(layer)) {
            return false;
        }
    }
    stored.resize(count);
    for (size_t l = 0; l < count; ++l) {
        const LayerInfo& layer = layerInfos[l];
        StoredLayer& target = stored[l];
        // Each object takes at least its presence byte, so a count above the remaining bytes
        // cannot be true.
        if (layer.objectCount < 0 || size_t(layer.objectCount) > in.remaining()) {
            return false;
        }
        target.objects.resize(size_t(layer.objectCount));
        for (StoredObject& o : target.objects) {
            uint8_t present = 0;
            if (!in.value(present)) {
                return false;
            }
            if (!present) {
                continue;
            }
            ObjectHeader header{};
            // A vertex takes four doubles, 32 bytes: with 3200 bytes left, at most 100 vertices
            // are accepted.
            if (!in.value(header) || header.nVertices < 0 ||
                size_t(header.nVertices) > in.remaining() / (4 * sizeof(double))) {
                return false;
            }
            o.present = true;
            o.header.nSHPType = header.nSHPType;
            o.header.nShapeId = header.nShapeId;
            // No part arrays are stored, so the record claims no parts whatever the header counted.
            o.header.nParts = 0;
            o.header.nVertices = header.nVertices;
            o.header.dfXMin = header.dfXMin;
            o.header.dfYMin = header.dfYMin;
            o.header.dfZMin = header.dfZMin;
            o.header.dfMMin = header.dfMMin;
            o.header.dfXMax = header.dfXMax;
            o.header.dfYMax = header.dfYMax;
            o.header.dfZMax = header.dfZMax;
            o.header.dfMMax = header.dfMMax;
            o.header.bMeasureIsUsed = header.bMeasureIsUsed;
            o.header.bFastModeReadObject = header.bFastModeReadObject;
            // Kept as an index, not a pointer, because the vector moves as it grows. After a first
            // object of 3 vertices the next one starts at offset 12.
            o.offset = target.vertices.size();
            target.vertices.resize(o.offset + 4 * size_t(header.nVertices));
            if (!in.bytes(target.vertices.data() + o.offset, 4 * sizeof(double) * size_t(header.nVertices))) {
                return false;
            }
        }
    }
    uint32_t end = 0;
    return in.value(end) && end == StreamMagic;
}

// Null until a valid part is selected; selectPart() stores any number, and the range is tested
// here. A non-null result also makes `selected` a valid index into stored.
const ShapeObjectIteratorHDF::LayerInfo* ShapeObjectIteratorHDF::currentLayer() const {
    return selected >= 0 && size_t(selected) < layerInfos.size() ? &layerInfos[size_t(selected)] : nullptr;
}

void ShapeObjectIteratorHDF::selectPart(int part) {
    selected = part;
}

int ShapeObjectIteratorHDF::partCount() const {
    return int(layerInfos.size());
}

int ShapeObjectIteratorHDF::shapeType() const {
    const LayerInfo* layer = currentLayer();
    return layer ? layer->shapeType : 0;
}

int ShapeObjectIteratorHDF::objectCount() const {
    const LayerInfo* layer = currentLayer();
    return layer ? layer->objectCount : 0;
}

const double* ShapeObjectIteratorHDF::boundsMin() const {
    const LayerInfo* layer = currentLayer();
    return layer ? layer->min : zeros;
}

const double* ShapeObjectIteratorHDF::boundsMax() const {
    const LayerInfo* layer = currentLayer();
    return layer ? layer->max : zeros;
}

SHPObject* ShapeObjectIteratorHDF::readObject(int index) {
    // Tested against the stored objects, not the layer's objectCount, because finishPart() empties
    // the former and leaves the latter.
    if (!currentLayer() || index < 0 || size_t(index) >= stored[size_t(selected)].objects.size()) {
        return nullptr;
    }
    StoredLayer& layer = stored[size_t(selected)];
    const StoredObject& o = layer.objects[size_t(index)];
    if (!o.present) {
        return nullptr;
    }
    // There is a single record, so the next successful call overwrites the one returned before.
    object = o.header;
    if (object.nVertices > 0) {
        // The four arrays lie end to end: with 3 vertices, X starts at 0, Y at 3, Z at 6 and M at
        // 9.
        double* base = layer.vertices.data() + o.offset;
        const size_t n = size_t(object.nVertices);
        object.padfX = base;
        object.padfY = base + n;
        object.padfZ = base + 2 * n;
        object.padfM = base + 3 * n;
    }
    return &object;
}

void ShapeObjectIteratorHDF::finishPart() {
    if (currentLayer()) {
        // The swap returns the memory. The layer record stays, so type, count and bounds can still
        // be asked for.
        std::vector<double>().swap(stored[size_t(selected)].vertices);
        stored[size_t(selected)].objects.clear();
    }
}

} // namespace Tulm::Format
