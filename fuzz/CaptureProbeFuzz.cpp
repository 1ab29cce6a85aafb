// Street-view capture files through the check the studio makes before it reads one: the capture reader's whole
// reading runs first in a child process (Tulm::Format::HDF5Probe), and a file that passes is then read here as
// the studio reads it. A file on which HDF5 crashes or hangs must be refused by the check; one that passes must
// read here without a sanitizer report.
//
// Input: the file's bytes.
#include "QuietLogger.h"
#include "studio/streetview/CaptureReader.h"

#include "Tulm/Format/HDF5Probe.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

std::string& inputPath() {
    static std::string path;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogger::install();
    // A hanging input costs the time limit each run: a short one keeps the round going.
    Tulm::Format::HDF5Probe::setTimeoutMilliseconds(1000);
    char path[] = "/tmp/velmora-capture-fuzz-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        std::abort();
    }
    ::close(fd);
    inputPath() = path;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = inputPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::abort();
    }
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) {
        std::abort();
    }
    // Every input is new, whatever its size and time stamp.
    Tulm::Format::HDF5Probe::forget();
    if (!Tulm::Studio::StreetView::CaptureReader::passesProbe(path)) {
        return 0;
    }
    Tulm::Studio::StreetView::CaptureReader reader(path, nullptr);
    reader.read();
    return 0;
}
