// glTF files come from outside (imported assets, dropped files): any bytes, text or binary. The importer's parse
// step must refuse them or hand over a model whose images lie inside their buffers, and every accessor of an
// accepted model must read, as floats and as unsigned values, or fail, without reading past a buffer. Building
// the Filament objects is left out: it needs an engine, and reads the model only through these same accessors.
// Bytes from memory read no files.
#include "QuietLogger.h"
#include "Tulm/Resource/detail/GltfAccess.h"
#include "Tulm/Resource/detail/GltfParse.h"

#include <tiny_gltf.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "GltfImportFuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (QuietLogger::install(), true);
    (void)quiet;
    const std::unique_ptr<tinygltf::Model> model = Tulm::gltf::parseModel(data, size, false, std::string());
    if (!model) {
        return 0;
    }
    // Touching every byte lets the sanitizer see an image taken from past its buffer.
    unsigned sum = 0;
    for (const tinygltf::Image& image : model->images) {
        for (unsigned char c : image.image) {
            sum += c;
        }
    }
    (void)sum;
    for (size_t i = 0; i < model->accessors.size(); ++i) {
        const tinygltf::Accessor& a = model->accessors[i];
        // An accessor without a view of its own is zeros (and sparse values): large ones only cost memory.
        if (a.bufferView < 0 && a.count > (size_t(1) << 20)) {
            continue;
        }
        std::string error;
        std::vector<float> floats;
        if (Tulm::gltf::readFloats(*model, int(i), floats, 0, false, error)) {
            check(floats.size() == a.count * size_t(Tulm::gltf::componentCount(a.type)), "float count");
        }
        std::vector<uint32_t> values;
        if (Tulm::gltf::readUints(*model, int(i), values, 4, error)) {
            check(values.size() == a.count * 4, "value count");
        }
    }
    return 0;
}
