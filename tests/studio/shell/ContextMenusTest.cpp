// The hierarchy and scene context menus, driven through a headless UI frame.
#include "studio/shell/ContextMenus.h"

#include "studio/panels/UIProbe.h"
#include "studio/core/GlobalContext.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/DocumentTreeObjects.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/POIItem.h"

#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/Screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace DocumentTree;

namespace {

// Records the parameters the menus write.
class RecordingManipulator : public Tulm::CameraManipulator {
public:
    // Only a reference to the vector is kept, so the vector must outlive the manipulator.
    RecordingManipulator(filament::Camera* camera, std::vector<std::string>& written)
        : CameraManipulator(camera), written(written) {}
    // Nothing is passed on to the base class, so the camera does not move. The cast cuts off
    // decimals: 0.4 would be recorded as "=0".
    bool setParameter(std::string_view name, double value) override {
        written.emplace_back(std::string(name) + "=" + std::to_string(static_cast<int>(value)));
        return true;
    }
    std::vector<std::string>& written;
};

// The menus find their project and their requests through the global context, which all tests
// share. The fixture puts its own project there and restores the saved one at the end.
class Menus : public TreeFixture {
protected:
    Menus() {
        savedProject = global->project;
        global->project = project;
        // A request left in the context would be taken up by the first frame drawn and open a menu
        // the test did not ask for.
        global->SetObject("item.context.request", nullptr);
        global->SetObject("item.context.target", nullptr);
        stage = addStage(nullptr, "stage");
        for (const char* name : {"Shape A", "Shape B", "Shape C"}) {
            layers.push_back(addLayer(stage, LayerType::Shape, name));
        }
        symbols = addLayer(stage, LayerType::Symbol, "Symbols");
        frame();
        project->selection().setCurrentStage(stage);
        // The first shape layer is the current one, so the other two remain as targets for moving
        // a selection.
        project->selection().setCurrentLayer(layers[0]);
    }
    ~Menus() override {
        // Both entries may point into this fixture's tree, so they are cleared before the tree
        // goes away.
        global->SetObject("item.context.request", nullptr);
        global->SetObject("item.context.target", nullptr);
        global->project = savedProject;
    }

    // A frame of the menus alone, with a tool window at the display's right edge.
    void draw() {
        // The window covers x from 600 to 800. Clicks at x 100 or 300 fall on the open scene, and
        // one at 700 falls on the window.
        ImGui::SetNextWindowPos(ImVec2(600, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 600));
        ImGui::Begin("Tool");
        ImGui::End();
        ContextMenus::render();
        // Open states and ids are read within the frame and at the same level as render(), because
        // ImGui derives a popup's id from the current window's id stack. The tests use the stored
        // results after the frame has ended.
        hierarchyOpen = ImGui::IsPopupOpen("##context.menu.hierarchy");
        hierarchyPopupId = ImGui::GetID("##context.menu.hierarchy");
        sceneOpen = ImGui::IsPopupOpen("##context.menu.scene");
        scenePopupId = ImGui::GetID("##context.menu.scene");
    }
    std::function<void()> body() {
        return [this] { draw(); };
    }
    // ImGui recognises clicks by comparing button states between frames, so hovering, pressing and
    // releasing each need a frame of their own.
    void rightClick(ImVec2 at) {
        ui.mouse(at, false);
        ui.frame(body());
        ui.io().MouseDown[1] = true;
        ui.frame(body());
        ui.io().MouseDown[1] = false;
        ui.frame(body());
    }
    ImGuiWindow* scenePopup() const { return popupWindow(scenePopupId); }
    // ImGui names a popup's window after its id in this form. The result is null until the popup
    // has been drawn once; afterwards the window stays findable even when closed, so finding it
    // does not prove that the menu is open.
    static ImGuiWindow* popupWindow(ImGuiID id) {
        char name[32];
        ImFormatString(name, sizeof name, "##Popup_%08x", id);
        return ImGui::FindWindowByName(name);
    }
    // The items of a menu window, probed down its left side.
    std::set<ImGuiID> itemsOf(const ImGuiWindow* menu) {
        // The probe moves the mouse, so it changes what is hovered. The popup must already have
        // its final size, or the lower entries are missed.
        return IdsOnLine(ui, menu->Pos.x + 20, menu->Pos.y, menu->Pos.y + menu->Size.y, body());
    }

    HeadlessUI ui;
    Tulm::Studio::GlobalContext* global = Tulm::Studio::GlobalContext::Instance();
    Project* savedProject = nullptr;
    Stage* stage = nullptr;
    // Holds the shape layers only; the symbol layer is kept apart in `symbols`.
    std::vector<Layer*> layers;
    Layer* symbols = nullptr;
    bool hierarchyOpen = false;
    bool sceneOpen = false;
    ImGuiID scenePopupId = 0;
    ImGuiID hierarchyPopupId = 0;
};

} // namespace

TEST_F(Menus, OnlyAStageOrAGroupOpensTheHierarchyMenu) {
    GeometryItem* shape = addItem<GeometryItem>(layers[0], "shape");
    StageGroup* group = addGroup(project->root, "group");
    struct Case {
        Identifiable* object;
        bool opens;
    };
    // The two objects that must not open the menu come first, followed by the two that must.
    for (const Case& c : {Case{layers[1], false}, Case{shape, false}, Case{stage, true}, Case{group, true}}) {
        ui.io().MouseDown[1] = true;
        ui.mouse(ImVec2(100, 100), true);
        ui.frame(body());
        ui.mouse(ImVec2(100, 100), false);
        // No frame is drawn between raising the button and posting the request, so the menus see
        // both in the same frame.
        ui.io().MouseDown[1] = false;
        // The request arrives with the right button's release, as the Hierarchy posts it.
        global->SetObject("item.context.request", c.object);
        ui.frame(body());
        EXPECT_EQ(hierarchyOpen, c.opens);
        EXPECT_FALSE(sceneOpen); // not in the frame of a request
        // The request is used up in one frame while the target stays, even for objects that open
        // no menu.
        EXPECT_EQ(global->GetObject("item.context.request"), nullptr);
        EXPECT_EQ(global->GetObject("item.context.target"), c.object);
        ui.io().MouseDown[0] = true; // a click elsewhere closes the menu
        ui.frame(body());
        ui.io().MouseDown[0] = false;
        ui.frame(body());
    }
    global->SetObject("item.context.request", stage);
    // Several frames let the popup appear and take its size before its items are probed.
    ui.frames(3, body());
    const ImGuiWindow* menu = popupWindow(hierarchyPopupId);
    ASSERT_NE(menu, nullptr);
    const std::set<ImGuiID> items = itemsOf(menu);
    // ImGui builds the id from "###" onward, so these lookups hold whatever visible text precedes
    // it.
    for (const char* key : {"###stage.select", "###stage.style", "###stage.merge.into"}) {
        EXPECT_TRUE(items.count(ItemIdIn(menu, key))) << key;
    }
}

// The Geometry and POI sections need a selection of that kind alone. Mixing the two leaves only
// Plannable, and a POI beside an annotation keeps Plannable but loses both the POI and the
// Annotation section.
TEST_F(Menus, SectionsFollowTheSelectedKinds) {
    const uint32_t geometry = GeometryItem().typeFactory()->typeBit();
    const uint32_t poi = POIItem().typeFactory()->typeBit();
    const uint32_t annotation = AnnotationItem().typeFactory()->typeBit();
    struct Case {
        uint32_t bits;
        uint32_t sections;
    };
    const Case cases[] = {
        {geometry | poi, ContextMenus::Plannable},
        {geometry, ContextMenus::Plannable | ContextMenus::Geometry},
        {poi, ContextMenus::Plannable | ContextMenus::POI},
        {annotation, ContextMenus::Annotation},
        {annotation | poi, ContextMenus::Plannable},
        {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContextMenus::sceneSections(c.bits), c.sections) << c.bits;
    }

    // Geometry and a POI together: the rotate entry and the camera, nothing of the shape or POI menus.
    project->selection().mixedSelectionAllowed = true;
    project->selection().Add(addItem<GeometryItem>(layers[0], "shape"));
    project->selection().Add(addItem<POIItem>(symbols, "poi"));
    rightClick(ImVec2(100, 100));
    ASSERT_TRUE(sceneOpen);
    ui.frames(2, body()); // the popup takes its size
    const ImGuiWindow* menu = scenePopup();
    ASSERT_NE(menu, nullptr);
    const std::set<ImGuiID> items = itemsOf(menu);
    // The rotate entry sits inside an extra "plannable" id scope, so its hash is seeded with the
    // hash of that scope, itself seeded with the menu's id. The entries below lie directly in the
    // menu and need no such step.
    EXPECT_TRUE(items.count(ImHashStr("###plannable.rotate", 0, ImHashStr("plannable", 0, menu->ID))));
    EXPECT_TRUE(items.count(ItemIdIn(menu, "###camera")));
    EXPECT_FALSE(items.count(ItemIdIn(menu, "###bool.op")));
    EXPECT_FALSE(items.count(ItemIdIn(menu, "###category")));
}

TEST_F(Menus, ARightClickOverAToolWindowOrAnOpenPopupOpensNothing) {
    rightClick(ImVec2(700, 100)); // over the tool window
    EXPECT_FALSE(sceneOpen);
    rightClick(ImVec2(100, 100));
    EXPECT_TRUE(sceneOpen);
    ui.frames(2, body());
    const ImGuiWindow* popup = scenePopup();
    ASSERT_NE(popup, nullptr);
    // Copied by value, because the window object is reused: a pointer to it would show the new
    // position after a reopening and the comparison would always hold.
    const ImVec2 opened = popup->Pos;
    rightClick(ImVec2(300, 300)); // a popup is open: not opened again elsewhere
    EXPECT_EQ(scenePopup()->Pos.x, opened.x);
}

TEST_F(Menus, MoveToListsEveryShapeLayerButTheCurrentOne) {
    project->selection().Add(addItem<GeometryItem>(layers[0], "shape"));
    rightClick(ImVec2(100, 100));
    ASSERT_TRUE(sceneOpen);
    ui.frames(2, body());
    ImGuiWindow* popup = scenePopup();
    ASSERT_NE(popup, nullptr);
    const ImGuiID moveTo = ItemIdIn(popup, "###move.to");
    // The search leaves the mouse on the entry it finds, and that hovering opens the submenu
    // during the frames that follow. A negative x means that the entry was not found.
    const ImVec2 at = FindOnLine(ui, moveTo, popup->Pos.x + 20, popup->Pos.y, popup->Pos.y + popup->Size.y, body());
    ASSERT_GE(at.x, 0.0f);
    ui.frames(3, body());
    // ImGui reuses this window name for submenus at the first level, so the Active check below is
    // needed to know that it is being drawn now.
    const ImGuiWindow* submenu = ImGui::FindWindowByName("##Menu_00");
    ASSERT_NE(submenu, nullptr);
    ASSERT_TRUE(submenu->Active);
    const std::set<ImGuiID> items = itemsOf(submenu);
    // Entries are identified by layer id and not by name, so layers with equal names would stay
    // distinct.
    const auto entry = [&](const Layer* layer) { return ItemIdIn(submenu, ("###" + std::to_string(layer->id)).c_str()); };
    EXPECT_FALSE(items.count(entry(layers[0])));
    EXPECT_TRUE(items.count(entry(layers[1])));
    EXPECT_TRUE(items.count(entry(layers[2])));
    // The symbol layer is left out because of its type, the current layer because the shape is
    // already there.
    EXPECT_FALSE(items.count(entry(symbols)));
}

TEST_F(Menus, AMiddleDoubleClickOnTheSceneResetsYawAndPitch) {
    auto* screen = new Tulm::Screen(sharedContext());
    std::vector<std::string> written;
    // The screen owns its manipulator.
    screen->setCameraManipulator(new RecordingManipulator(screen->getCamera()->getCamera(), written));
    Tulm::Screen* savedScreen = global->mainScreen;
    global->mainScreen = screen;
    ui.mouse(ImVec2(100, 100), false);
    // Two presses at one spot, each with its own release frame, make the double click; button 2 is
    // the middle one in ImGui.
    for (int i = 0; i < 2; ++i) {
        ui.io().MouseDown[2] = true;
        ui.frame(body());
        ui.io().MouseDown[2] = false;
        ui.frame(body());
    }
    // The saved screen goes back before the temporary one is destroyed, so the global context
    // never points at a destroyed screen. The recorded lines live in the local vector and can
    // still be read afterwards.
    global->mainScreen = savedScreen;
    sharedContext()->destroy(screen);
    EXPECT_EQ(written, (std::vector<std::string>{"yaw=0", "pitch=0"}));
    EXPECT_FALSE(sceneOpen);
    EXPECT_FALSE(hierarchyOpen);
}
