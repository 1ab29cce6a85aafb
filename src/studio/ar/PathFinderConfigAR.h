#pragma once

#include "studio/document/Identifiable.h"

#include "route/RoutePathConfig.h"

namespace Tulm::Studio::IntegrationUI {

// A named path-finder configuration: how routes are searched from and to a point and which shape layers act as
// regions and line-of-sight obstacles. The project names one for every stage; a stage may name its own.
class PathFinderConfigAR : public Identifiable {
public:
    // Pending-update bit: changed since the path finder last looked; the path finder consumes it.
    static constexpr uint32_t ConfigChanged = 0x20;

    const std::type_info& typeInfo() const override { return typeid(PathFinderConfigAR); }
    const char* typeName() const override { return "PathFinderConfigAR"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "PathFinderConfigAR"; }

    Tulm::Route::RoutePathConfig config;
};

} // namespace Tulm::Studio::IntegrationUI
