#include "Tulm/Resource/LoaderGLTF.h"

#include "Tulm/Core/Logger.h"

namespace Tulm {

Resource* LoaderGLTF::load(const std::string& path, const Options*) {
    Logger::warn("LoaderGLTF::load() -> no reader for this format yet : {}", path);
    return nullptr;
}

Resource* LoaderGLTF::load(const void*, size_t size, const Options*) {
    Logger::warn("LoaderGLTF::load() -> no reader for this format yet : {} bytes", size);
    return nullptr;
}

Resource* LoaderGLTF::loadAsync(const std::string& path, const Options* options) {
    return load(path, options);
}

} // namespace Tulm
