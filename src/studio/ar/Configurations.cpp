// The four AR configurations: the two schema-driven ones and the path finder and POI style.
#include "studio/ar/ARReferences.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/document/Asset.h"
#include "studio/files/FileSystem.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentTemplateRegistry.h"

#include "Tulm/Carto/POIAtlasBuilder.h"
#include "Tulm/Core/Logger.h"

namespace Tulm::Studio::IntegrationUI {

IndicatorConfigAR::IndicatorConfigAR() = default;
IndicatorConfigAR::~IndicatorConfigAR() = default;

TypeFactoryBase* IndicatorConfigAR::typeFactory() const {
    return &IndicatorConfigARTypeFactory::instance();
}

void IndicatorConfigAR::initialize() {
    // The template fills in only when there is no document yet, so one that is already set
    // survives a call to initialize().
    if (!document) {
        document = DocumentHolder::fromTemplate(DocumentTemplateRegistry::find(typeid(IndicatorConfigAR)));
    }
}

POIConfigAR::POIConfigAR() = default;
POIConfigAR::~POIConfigAR() = default;

TypeFactoryBase* POIConfigAR::typeFactory() const {
    return &POIConfigARTypeFactory::instance();
}

void POIConfigAR::initialize() {
    if (!document) {
        document = DocumentHolder::fromTemplate(DocumentTemplateRegistry::find(typeid(POIConfigAR)));
    }
}

TypeFactoryBase* PathFinderConfigAR::typeFactory() const {
    return &PathFinderConfigARTypeFactory::instance();
}

POIStyleAR::POIStyleAR() = default;
POIStyleAR::~POIStyleAR() = default;

TypeFactoryBase* POIStyleAR::typeFactory() const {
    return &POIStyleARTypeFactory::instance();
}

// Keeps one atlas between calls and rebuilds it only when the reference reports a change. A
// rebuild destroys the previous own atlas, so callers should ask again rather than hold on to the
// returned pointer.
Tulm::Carto::POIAtlas* POIStyleAR::refreshAtlas(Tulm::Context* context) {
    // This runs before the early return so that the reference is followed on each call, even while
    // an atlas is already cached.
    const bool changed = atlas.update();
    if (shownAtlas && !changed) {
        return shownAtlas;
    }
    // The plain pointer may refer to the own atlas, so it is cleared before that atlas is
    // destroyed.
    shownAtlas = nullptr;
    ownAtlas.reset();
    if (const Asset* asset = liveAssetOf(atlas)) {
        Tulm::Carto::POIAtlas::Builder builder;
        const FileSystem::Path path = FileSystem::toPath(asset->filePath());
        std::string error;
        if (builder.load(asset->filePath(), &error)) {
            ownAtlas = builder.build(context, FileSystem::toUTF8String(path.stem()));
        }
        // A file that cannot be read and a build that yields nothing both end here, with no own
        // atlas.
        if (!ownAtlas) {
            Tulm::Logger::warn("POIStyleAR::refreshAtlas() -> the atlas does not load, the built-in one is shown : {}",
                               FileSystem::toUTF8String(path));
        }
        shownAtlas = ownAtlas.get();
    }
    // Reached without a live asset or after a failed load. The built-in atlas is held by plain
    // pointer only and is not released here. Once cached, it also keeps a bad file from being read
    // again until the reference changes.
    if (!shownAtlas && context) {
        shownAtlas = Tulm::Carto::POIAtlas::LoadDefault(context);
    }
    return shownAtlas;
}

} // namespace Tulm::Studio::IntegrationUI
