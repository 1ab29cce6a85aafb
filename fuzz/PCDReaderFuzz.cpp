// PCD files come from outside (PCL and the tools built on it): any bytes, as a file named *.pcd. Detection, the
// header reader and the point readers must refuse what they cannot read without crashing or reading out of bounds.
#include "PointCloudReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pointcloudfuzz::readAll(data, size, "pcd");
    return 0;
}
