/*
 * Keeps a POI's plan label and its link to a geometry in step with edits. Link changes are
 * recorded as a bit in pendingFlags; update later clears the bits it handles, calls touch and
 * brings the label's text and anchor up to date. The label exists only after initialize, so update
 * also works without one. The geometry is a plain pointer that the POI does not own, and
 * onLinkRemoved drops it.
 */
#include "studio/document/POIItem.h"

#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"
#include "studio/document/ScratchText.h"

#include <cstring>

namespace Tulm::Studio::IntegrationUI {

POIItem::POIItem() {
    itemType = ItemType::POI;
}

POIItem::~POIItem() {
    if (linked) {
        if (Project* owner = project()) {
            owner->linkRegistry().unlink(linked, this);
        }
    }
}

TypeFactoryBase* POIItem::typeFactory() const {
    return &POIItemTypeFactory::instance();
}

bool POIItem::isBroken() const {
    return !isPresent() || category == 0;
}

void POIItem::initialize() {
    // A second call keeps the existing label, and with it the anchor.
    if (!planLabel) {
        planLabel = std::make_unique<Tulm::Plan::Label>();
        setOwnerItem(*planLabel, this);
    }
}

void POIItem::setLinkedGeometry(GeometryItem* geometry) {
    if (geometry == linked) {
        return;
    }
    Project* owner = project();
    // The old geometry is unlinked while the field still names it. A null argument then leaves the
    // POI without a link.
    if (linked && owner) {
        owner->linkRegistry().unlink(linked, this);
    }
    linked = geometry;
    if (linked && owner) {
        owner->linkRegistry().link(linked, this);
    }
    pendingFlags |= LinkChanged;
}

void POIItem::update() {
    const std::string& text = displayText.text(LocaleConfig::current().primary);
    if (planLabel) {
        // Set on each update, because the label holds only the string's address and the string is
        // chosen by the current locale.
        planLabel->text = &text;
    }
    if (pendingFlags & DisplayTextChanged) {
        pendingFlags &= ~DisplayTextChanged;
        touch();
        const bool multiLine = text.find('\n') != std::string::npos;
        if (multiLine != ((state & MultiLine) != 0)) {
            state = multiLine ? (state | MultiLine) : (state & ~MultiLine);
        }
    }
    // Edits of the panels and tables: whoever watches the POI's revision (the tables, the export) sees them.
    constexpr uint32_t kFieldBits = FullTextChanged | CategoryChanged | VisibilityChanged | DisplayChanged | UsageChanged;
    if (pendingFlags & kFieldBits) {
        pendingFlags &= ~kFieldBits;
        touch();
    }
    if (pendingFlags & LinkChanged) {
        pendingFlags &= ~LinkChanged;
        touch();
        if (planLabel) {
            // The null check comes first because the later tests use the geometry. If any test
            // fails, the label is let go instead of staying held on an old shape.
            if (linked && ReferenceInfo::dispose(linked) && linked->isPresent() && linked->shape()) {
                planLabel->anchor.attachOffset(linked->shape(), planLabel->point);
            } else {
                planLabel->anchor.clear();
            }
        }
    }
}

void POIItem::onLinkChanged(Identifiable* target) {
    if (target == linked) {
        pendingFlags |= LinkChanged;
    }
}

void POIItem::onLinkRemoved(Identifiable* target) {
    // The registry is walking the target's dependents: only the own field changes here.
    if (target == linked) {
        linked = nullptr;
        pendingFlags |= LinkChanged;
    }
}

const char* POIItem::displayName() const {
    const std::string& text = displayText.text(LocaleConfig::current().primary);
    if (text.empty()) {
        return Identifiable::displayName();
    }
    if (!(state & MultiLine)) {
        return text.c_str();
    }
    char* line = ScratchText::next();
    // One byte of the buffer is kept for the terminator, so a longer text is cut. A text of two
    // lines, "Main" and "hall", becomes "Main hall".
    const size_t n = std::min(text.size(), ScratchText::Capacity - 1);
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        line[i] = c == '\t' || c == '\n' ? ' ' : c;
    }
    line[n] = '\0';
    return line;
}

const Tulm::Plan::Object* POIItem::getPlanObject() const {
    return planLabel.get();
}

Tulm::Plan::Object* POIItem::getPlanObject() {
    return planLabel.get();
}

} // namespace Tulm::Studio::IntegrationUI
