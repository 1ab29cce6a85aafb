#pragma once

#include "studio/document/Identifiable.h"
#include "studio/document/Reference.h"

namespace Tulm::Studio::IntegrationUI {

// A named style of the AR client's POIs: the POI atlas asset their icons come from and the model asset of a sign
// POI. The project's AR appendix names the style in use.
class POIStyleAR : public Identifiable {
public:
    const std::type_info& typeInfo() const override { return typeid(POIStyleAR); }
    const char* typeName() const override { return "POIStyleAR"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "POIStyleAR"; }

    Reference atlas;   // an asset of the POI atlas
    Reference signPOI; // an asset of the sign model
};

} // namespace Tulm::Studio::IntegrationUI
