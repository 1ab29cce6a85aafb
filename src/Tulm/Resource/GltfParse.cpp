#include "Tulm/Resource/detail/GltfParse.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/GltfImporter.h"
#include "Tulm/Resource/detail/GltfAccess.h"
#include "Tulm/Resource/detail/GltfDraco.h"

#include <tiny_gltf.h>

#include <strings.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

namespace Tulm {

namespace {

// What the confined file callbacks know: the one folder files may come from.
struct Confinement {
    std::string folder;
};

bool allowedPath(const std::string& path, const Confinement& c) {
    if (c.folder.empty() || path.size() <= c.folder.size() + 1 || path.compare(0, c.folder.size(), c.folder) != 0 ||
        path[c.folder.size()] != '/') {
        return false;
    }
    return GltfImporter::isConfinedUri(path.substr(c.folder.size() + 1));
}

bool fileExists(const std::string& path, void* user) {
    struct stat st;
    return allowedPath(path, *static_cast<Confinement*>(user)) && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

// Files named in a glTF written on a case-insensitive system may differ in case from the names on disk: a name
// that is not found as it is is looked for in its folder regardless of case, one segment at a time, never
// leaving the model's folder.
std::string expandPath(const std::string& path, void* user) {
    const Confinement& c = *static_cast<Confinement*>(user);
    std::error_code ec;
    if (!allowedPath(path, c) || std::filesystem::exists(path, ec)) {
        return path;
    }
    std::filesystem::path found(c.folder);
    const std::string relative = path.substr(c.folder.size() + 1);
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string segment = relative.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (std::filesystem::exists(found / segment, ec)) {
            found /= segment;
            continue;
        }
        std::string match;
        for (auto it = std::filesystem::directory_iterator(found, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.size() == segment.size() && strncasecmp(name.c_str(), segment.c_str(), name.size()) == 0 &&
                (match.empty() || name < match)) {
                match = name;
            }
        }
        if (match.empty()) {
            return path;
        }
        found /= match;
    }
    return found.string();
}

bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    if (!allowedPath(path, *static_cast<Confinement*>(user))) {
        if (err) {
            *err += "file outside the model's folder : " + path + "\n";
        }
        return false;
    }
    return gltf::readFile(path, *out);
}

bool writeWholeFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}

// Images stay encoded at parse time; the importer decodes them itself, on its worker when asynchronous. The bytes
// tinygltf hands over for an image in a buffer view are not checked against the buffer: those are taken after
// parsing, from the checked view (`takeViewImages`).
bool keepEncodedImage(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
    if (image->bufferView >= 0) {
        image->width = -1;
        image->height = -1;
        return true;
    }
    if (!bytes || size <= 0) {
        return false;
    }
    image->image.assign(bytes, bytes + size);
    image->width = -1;
    image->height = -1;
    return true;
}

// The encoded bytes of the images stored in buffer views; an image whose view leaves its buffer stays empty (its
// textures are left out).
void takeViewImages(tinygltf::Model& model) {
    for (size_t i = 0; i < model.images.size(); ++i) {
        tinygltf::Image& image = model.images[i];
        if (image.bufferView < 0) {
            continue;
        }
        size_t size = 0;
        std::string error;
        const unsigned char* bytes = gltf::viewData(model, image.bufferView, size, error);
        if (!bytes || size == 0) {
            Logger::warn("GltfImporter::parse() -> image {} not read : {}", i, error.empty() ? "empty view" : error);
            image.image.clear();
            continue;
        }
        image.image.assign(bytes, bytes + size);
    }
}

// The major version a glTF's asset names ("2.0" -> 2); 0 when it is not a number.
int majorVersion(const std::string& version) {
    int major = 0;
    size_t i = 0;
    for (; i < version.size() && i < 4 && version[i] >= '0' && version[i] <= '9'; ++i) {
        major = major * 10 + (version[i] - '0');
    }
    return i > 0 && (i == version.size() || version[i] == '.') ? major : 0;
}

bool supportedExtension(const std::string& name) {
    static const char* const known[] = {"KHR_draco_mesh_compression", "KHR_materials_unlit", "KHR_mesh_quantization",
                                        "KHR_texture_transform"};
    for (const char* k : known) {
        if (name == k) {
            return true;
        }
    }
    return false;
}

} // namespace

bool GltfImporter::isConfinedUri(const std::string& relative) {
    if (relative.empty() || relative[0] == '/') {
        return false;
    }
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

namespace gltf {

std::unique_ptr<tinygltf::Model> parseModel(const void* data, size_t size, bool binary, const std::string& folder) {
    if (!data || size == 0) {
        Logger::warn("GltfImporter::parse() -> no data : {}", folder);
        return nullptr;
    }
    if (size >= (size_t(1) << 32)) {
        Logger::warn("GltfImporter::parse() -> file of 4 GiB or more : {} bytes", size);
        return nullptr;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!binary && size >= 4 && std::memcmp(bytes, "glTF", 4) == 0) {
        binary = true;
    }
    // glTF 1.0's binary container (version 1) is not the one tinygltf reads; it would only say "invalid".
    if (binary && size >= 8 && std::memcmp(bytes, "glTF", 4) == 0) {
        uint32_t container = 0;
        std::memcpy(&container, bytes + 4, 4);
        if (container != 2) {
            Logger::warn("GltfImporter::parse() -> glTF version not supported : {} (binary container)", container);
            return nullptr;
        }
    }
    std::vector<unsigned char> rewritten;
    if (standInDracoIndices(bytes, size, binary, rewritten)) {
        bytes = rewritten.data();
        size = rewritten.size();
    }
    auto model = std::make_unique<tinygltf::Model>();
    Confinement confinement{folder};
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(keepEncodedImage, nullptr);
    loader.SetFsCallbacks({fileExists, expandPath, readWholeFile, writeWholeFile, &confinement});
    std::string error, warning;
    bool ok = false;
    try {
        ok = binary ? loader.LoadBinaryFromMemory(model.get(), &error, &warning, bytes, unsigned(size), folder)
                    : loader.LoadASCIIFromString(model.get(), &error, &warning, reinterpret_cast<const char*>(bytes),
                                                 unsigned(size), folder);
    } catch (const std::exception& e) {
        error = e.what();
        ok = false;
    }
    if (!ok) {
        while (!error.empty() && error.back() == '\n') {
            error.pop_back();
        }
        Logger::warn("GltfImporter::parse() -> glTF refused : {}", error);
        return nullptr;
    }
    // tinygltf reads glTF 1.0 (objects where 2.0 has arrays) as an empty model without a word.
    if (majorVersion(model->asset.version) != 2) {
        Logger::warn("GltfImporter::parse() -> glTF version not supported : {}", model->asset.version);
        return nullptr;
    }
    takeViewImages(*model);
    for (const std::string& name : model->extensionsRequired) {
        if (!supportedExtension(name)) {
            Logger::warn("GltfImporter::parse() -> required extension not supported : {}", name);
            return nullptr;
        }
    }
    std::string dracoError;
    if (!decodeDraco(*model, dracoError)) {
        Logger::warn("GltfImporter::parse() -> Draco mesh not decoded : {}", dracoError);
        return nullptr;
    }
    return model;
}

} // namespace gltf

} // namespace Tulm
