#pragma once

#include "studio/document/ItemPlannable.h"
#include "studio/document/LocaleString.h"

#include <memory>

namespace Tulm::Plan {
class Label;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;

// A point of interest, shown on the plan as a label with its display text and optionally held on a geometry.
// Main thread only.
class POIItem : public ItemPlannable {
public:
    // Pending-update bits.
    enum PendingBits : uint32_t {
        FullTextChanged = 0x20,
        DisplayTextChanged = 0x40,
        CategoryChanged = 0x80,
        VisibilityChanged = 0x100,
        DisplayChanged = 0x200,
        LinkChanged = 0x400,
        UsageChanged = 0x800,
    };
    // State bit: the display text (current locale) holds a line feed.
    static constexpr uint32_t MultiLine = 0x2000000;

    POIItem();
    // Leaves its geometry's dependents first, so the registry never calls a deleted POI.
    ~POIItem() override;

    const std::type_info& typeInfo() const override { return typeid(POIItem); }
    const char* typeName() const override { return "POIItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "POI"; }
    const POIItem* asPOIItem() const override { return this; }
    POIItem* asPOIItem() override { return this; }
    bool isPOIItem() const override { return true; }

    // Not present, or no category set.
    bool isBroken() const override;
    void initialize() override;
    void update() override;
    void onLinkChanged(Identifiable* target) override;
    void onLinkRemoved(Identifiable* target) override;
    // The display text of the current locale on one line; the number form when it is empty.
    const char* displayName() const override;
    const Tulm::Plan::Object* getPlanObject() const override;
    Tulm::Plan::Object* getPlanObject() override;

    // Links the POI to the geometry (null unlinks it) in the project's link registry; the same geometry again
    // changes nothing.
    void setLinkedGeometry(GeometryItem* geometry);
    GeometryItem* linkedGeometry() const { return linked; }
    Tulm::Plan::Label* label() const { return planLabel.get(); }

    LocaleString fullText;
    LocaleString displayText;
    int32_t category = 0;   // 0: not set
    int32_t visibility = 3; // bit 0 map, bit 1 AR
    int32_t display = 3;    // bit 0 icon, bit 1 text
    int32_t usage = 0;      // bit 0 destination

private:
    GeometryItem* linked = nullptr;
    std::unique_ptr<Tulm::Plan::Label> planLabel;
};

} // namespace Tulm::Studio::IntegrationUI
