#pragma once

#include "studio/document/Identifiable.h"
#include "studio/document/Reference.h"

#include <memory>

namespace Tulm {
class Context;
}

namespace Tulm::Carto {
class POIAtlas;
}

namespace Tulm::Studio::IntegrationUI {

// A named style of the AR client's POIs: the POI atlas asset their icons come from and the model asset of a sign
// POI. The project's AR appendix names the style in use. Its panel shows the atlas the style would draw with,
// loaded in memory (never written): the atlas asset's, or the context's built-in one while the style names none
// that is live.
class POIStyleAR : public Identifiable {
public:
    POIStyleAR();
    ~POIStyleAR() override;

    const std::type_info& typeInfo() const override { return typeid(POIStyleAR); }
    const char* typeName() const override { return "POIStyleAR"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "POIStyleAR"; }

    // Loads the atlas again when none is loaded yet or the atlas reference changed; the built-in atlas when the
    // reference has no live target or its file does not load. Returns the loaded atlas, null only without any.
    Tulm::Carto::POIAtlas* refreshAtlas(Tulm::Context* context);
    Tulm::Carto::POIAtlas* atlasShown() const { return shownAtlas; }

    Reference atlas;   // an asset of the POI atlas
    Reference signPOI; // an asset of the sign model

private:
    // The loaded atlas, ours (`ownAtlas`) or the context's built-in one, which is never destroyed here.
    Tulm::Carto::POIAtlas* shownAtlas = nullptr;
    std::unique_ptr<Tulm::Carto::POIAtlas> ownAtlas;
};

} // namespace Tulm::Studio::IntegrationUI
