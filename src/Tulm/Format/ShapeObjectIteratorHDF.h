#pragma once

#include "Tulm/Format/ShapeObjectIterator.h"

#include <cstdint>
#include <vector>

namespace Tulm::Format {

// A shape file in the program's own HDF5 layout (".h5shp"): a table of layer records in "SHPHandleInfo", one
// dataset per object holding its header ("#<number>") and one holding its X, Y, Z and M sequences
// ("#<number>V"). Each layer is a part.
//
// The HDF5 library trusts the sizes a file states (a damaged global heap makes it write past its own buffers), so
// the file is read in a child process, through fixed 1 MiB conversion buffers and eight reused variable-length
// buffers, and the objects come back over a pipe. A child that crashes, hangs or reports nonsense leaves the
// source without parts. Main thread only.
class ShapeObjectIteratorHDF : public ShapeObjectIterator {
public:
    // One "SHPHandleInfo" record: 60 packed bytes in the file.
    struct LayerInfo {
        int32_t shapeType = 0;
        int32_t objectCount = 0;
        int32_t firstObject = 0;
        double min[3] = {0.0, 0.0, 0.0};
        double max[3] = {0.0, 0.0, 0.0};
    };
    static constexpr size_t LayerInfoSize = 60;

    explicit ShapeObjectIteratorHDF(const std::string& path);
    ~ShapeObjectIteratorHDF() override;

    void selectPart(int part) override;
    int partCount() const override;
    int shapeType() const override;
    int objectCount() const override;
    const double* boundsMin() const override;
    const double* boundsMax() const override;
    SHPObject* readObject(int index) override;
    // Frees the part's vertex data.
    void finishPart() override;

    bool isOpen() const { return opened; }
    const std::vector<LayerInfo>& layers() const { return layerInfos; }

    // How long the reading child may take before it is stopped.
    static constexpr int ReadTimeoutMilliseconds = 60000;

private:
    struct StoredObject {
        SHPObject header{};
        size_t offset = 0; // into `vertices`: X, Y, Z and M, nVertices each
        bool present = false;
    };
    struct StoredLayer {
        std::vector<StoredObject> objects;
        std::vector<double> vertices;
    };

    bool parse(const std::vector<unsigned char>& stream);
    const LayerInfo* currentLayer() const;

    bool opened = false;
    std::vector<LayerInfo> layerInfos;
    std::vector<StoredLayer> stored;
    int selected = -1;
    SHPObject object{};
};

} // namespace Tulm::Format
