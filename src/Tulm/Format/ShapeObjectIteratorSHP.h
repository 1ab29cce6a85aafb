#pragma once

#include "Tulm/Format/ShapeObjectIterator.h"

#include <vector>

namespace Tulm::Format {

// A shapefile read through shapelib, in its fast read mode (one reused object record). One part.
class ShapeObjectIteratorSHP : public ShapeObjectIterator {
public:
    explicit ShapeObjectIteratorSHP(const std::string& path);
    ~ShapeObjectIteratorSHP() override;

    int partCount() const override;
    int shapeType() const override;
    int objectCount() const override;
    const double* boundsMin() const override;
    const double* boundsMax() const override;
    SHPObject* readObject(int index) override;
    void releaseObject(SHPObject* object) override;

    bool isOpen() const { return handle != nullptr; }

private:
    SHPHandle handle = nullptr;
    std::vector<double> zeroes;
};

} // namespace Tulm::Format
