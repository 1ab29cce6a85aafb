#include "Tulm/Resource/LoaderKTX.h"

#include "Tulm/Core/Logger.h"

namespace Tulm {

Resource* LoaderKTX::load(const std::string& path, const Options*) {
    Logger::warn("LoaderKTX::load() -> no reader for this format yet : {}", path);
    return nullptr;
}

Resource* LoaderKTX::load(const void*, size_t size, const Options*) {
    Logger::warn("LoaderKTX::load() -> no reader for this format yet : {} bytes", size);
    return nullptr;
}

Resource* LoaderKTX::loadAsync(const std::string& path, const Options* options) {
    return load(path, options);
}

} // namespace Tulm
