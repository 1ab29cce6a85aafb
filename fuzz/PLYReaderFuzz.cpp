// PLY files come from outside (scanners, other tools): any bytes, as a file named *.ply. Detection, the header
// reader and the point readers must refuse what they cannot read without crashing or reading out of bounds.
#include "PointCloudReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pointcloudfuzz::readAll(data, size, "ply");
    return 0;
}
