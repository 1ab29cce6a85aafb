#include "Tulm/Resource/LoaderAssimp.h"

#include "Tulm/Core/Logger.h"

namespace Tulm {

Resource* LoaderAssimp::load(const std::string& path, const Options*) {
    Logger::warn("LoaderAssimp::load() -> no reader for this format yet : {}", path);
    return nullptr;
}

Resource* LoaderAssimp::load(const void*, size_t size, const Options*) {
    Logger::warn("LoaderAssimp::load() -> no reader for this format yet : {} bytes", size);
    return nullptr;
}

Resource* LoaderAssimp::loadAsync(const std::string& path, const Options* options) {
    return load(path, options);
}

} // namespace Tulm
