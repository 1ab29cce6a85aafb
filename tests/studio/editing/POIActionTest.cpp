// The POI menu: linking to the containing polygon of a layer, unlinking, and setting the category outside the
// history.
#include "studio/editing/POIAction.h"

#include "studio/commands/CommandPOILinkGeometry.h"
#include "studio/document/POIItem.h"

#include "GeometryFixture.h"

using namespace GeometryTests;
using namespace Tulm::Studio::IntegrationUI;

namespace {

// Places POIs in a Symbol layer and shapes in the fixture's geometry layer, hands mixed selections
// to POIAction, and checks links, categories and history. The selections contain geometry items on
// purpose, since the actions have to pass over whatever is not a POI. Linking and unlinking go
// through the history and can be undone, while setting the category leaves no entry. Each action
// is flushed before its result is read.
class POIActions : public GeometryFixture {
protected:
    POIActions() { symbols = addLayer(stage, LayerType::Symbol, "pois"); }
    POIItem* poi(const std::string& name, double x, double y) {
        auto* p = addItem<POIItem>(symbols, name);
        p->setPosition(ground(x, y));
        return p;
    }
    Layer* symbols;
};

TEST_F(POIActions, LinkAutomaticallyTakesTheFirstContainingPolygonInOneEntry) {
    // The line runs straight through the POI at (15, 5), so that POI stays unlinked because of the
    // kind of shape and not because of its distance.
    GeometryItem* line = addShape(lines({{{-1, 5}, {20, 5}}}), "line");
    GeometryItem* a = addShape(square(0, 0, 10), "A");
    GeometryItem* inner = addShape(square(2, 2, 2), "inner");
    GeometryItem* old = addShape(square(50, 50, 1), "old");
    POIItem* in = poi("in", 3, 3);
    POIItem* out = poi("out", 30, 30);
    POIItem* onLine = poi("line", 15, 5);
    // An existing link to a far square shows that automatic linking replaces it, and that undo
    // returns to that square and not to no link.
    in->setLinkedGeometry(old);
    frame();
    POIAction::LinkAutomatically({in, out, onLine, line}, layer);
    flush();
    EXPECT_EQ(in->linkedGeometry(), a) << "A comes before the inner square in the layer";
    EXPECT_EQ(out->linkedGeometry(), nullptr);
    EXPECT_EQ(onLine->linkedGeometry(), nullptr) << "lines hold no POI";
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(lastEntry(), "POI - Link Automatically To..");
    undo();
    EXPECT_EQ(in->linkedGeometry(), old);
    redo();
    EXPECT_EQ(in->linkedGeometry(), a);
    (void)inner;
}

TEST_F(POIActions, UnlinkRecordsOneCommandPerLinkedPOI) {
    GeometryItem* g = addShape(square(0, 0, 1), "g");
    GeometryItem* h = addShape(square(5, 0, 1), "h");
    POIItem* p = poi("p", 0, 0);
    POIItem* q = poi("q", 0, 0);
    POIItem* free = poi("free", 0, 0);
    p->setLinkedGeometry(g);
    q->setLinkedGeometry(h);
    frame();
    // Includes a POI without a link and a geometry item; neither may disturb the single entry that
    // holds both unlinks.
    POIAction::Unlink({p, q, free, g});
    flush();
    EXPECT_EQ(p->linkedGeometry(), nullptr);
    EXPECT_EQ(q->linkedGeometry(), nullptr);
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(lastEntry(), "POI - Unlink");
    undo();
    EXPECT_EQ(p->linkedGeometry(), g);
    EXPECT_EQ(q->linkedGeometry(), h);

    // The arguments are the POI, its old geometry and its new one. A null new geometry makes this
    // an unlink and decides the name.
    CommandPOILinkGeometry unlink(p, g, nullptr);
    EXPECT_STREQ(unlink.name(), "POI - Unlink Geometry");
    // Cleared before each step, so the flag checked afterwards can only come from that redo or
    // undo.
    p->pendingFlags = 0;
    unlink.redo();
    EXPECT_EQ(p->linkedGeometry(), nullptr);
    EXPECT_TRUE(p->pendingFlags & POIItem::LinkChanged) << "the display follows the link";
    p->pendingFlags = 0;
    unlink.undo();
    EXPECT_EQ(p->linkedGeometry(), g);
    EXPECT_TRUE(p->pendingFlags & POIItem::LinkChanged);
    // Built only for its name and never run.
    CommandPOILinkGeometry link(p, nullptr, g);
    EXPECT_STREQ(link.name(), "POI - Link Geometry");
}

TEST_F(POIActions, SetCategoryChangesEverySelectedPOIWithoutHistory) {
    POIItem* p = poi("p", 0, 0);
    POIItem* q = poi("q", 0, 0);
    GeometryItem* g = addShape(square(0, 0, 1), "g");
    POIAction::SetCategory({p, q, g}, 1234);
    flush();
    EXPECT_EQ(p->category, 1234);
    EXPECT_EQ(q->category, 1234);
    // With no entry recorded, undo cannot bring the earlier categories back.
    EXPECT_EQ(entries(), 0);
}

} // namespace
