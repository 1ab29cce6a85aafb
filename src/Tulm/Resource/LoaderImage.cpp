#include "Tulm/Resource/LoaderImage.h"

#include "Tulm/Core/Logger.h"

namespace Tulm {

Resource* LoaderImage::load(const std::string& path, const Options*) {
    Logger::warn("LoaderImage::load() -> no reader for this format yet : {}", path);
    return nullptr;
}

Resource* LoaderImage::load(const void*, size_t size, const Options*) {
    Logger::warn("LoaderImage::load() -> no reader for this format yet : {} bytes", size);
    return nullptr;
}

Resource* LoaderImage::loadAsync(const std::string& path, const Options* options) {
    return load(path, options);
}

} // namespace Tulm
