#pragma once

#include "Tulm/Resource/Resource.h"

namespace Tulm {

class Context;

// Placeholder loader registered under the KTX loader's extensions until its reader exists: every load fails
// with a log line, so a path of this kind loads as nothing.
class LoaderKTX : public ResourceLoader {
public:
    explicit LoaderKTX(Context* context) : context(context) {}

    Resource* load(const std::string& path, const Options* options) override;
    Resource* load(const void* data, size_t size, const Options* options) override;
    Resource* loadAsync(const std::string& path, const Options* options) override;

private:
    Context* context;
};

} // namespace Tulm
