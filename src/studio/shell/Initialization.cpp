// The start-up steps of the scene side: views, grids, skyboxes, cameras, gizmos, the pick listener, the interaction
// modes, the plan, the overlays, the UI screen.
#include "studio/shell/Initialization.h"

#include "studio/editing/GizmoDragState.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/core/Preference.h"
#include "studio/editing/LabelingModeInteractionHandler.h"
#include "studio/editing/LinkInteractionHandler.h"
#include "studio/editing/LinkInteractionJointVisitor.h"
#include "studio/editing/PickListener.h"
#include "studio/core/StudioWindow.h"
#include "studio/editing/ToolAction.h"
#include "studio/editing/ViewOverlays.h"
#include "studio/shell/FramingFocusCamera.h"
#include "studio/widgets/DamagedFileNotice.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/FigureNodeMaker.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Locatable.h"
#include "studio/document/MainViews.h"
#include "studio/document/ModelResourceMaker.h"
#include "studio/document/PointCloudNodeMaker.h"
#include "studio/document/Project.h"
#include "studio/plan/PlanInstall.h"
#include "studio/plan/ShapeTemplates.h"
#include "studio/streetview/StreetViewNodeMaker.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/Gizmo.h"
#include "Tulm/Draw/Grid.h"
#include "Tulm/Draw/Skybox.h"
#include "Tulm/Input/GestureHandler.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/Renderer.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Scene/OrbitManipulator.h"
#include "Tulm/Scene/PickHandler.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Scene/TRS.h"
#include "Tulm/UI/ScreenUI.h"

#include <math/mat4.h>

#include <cmath>

namespace Tulm::Studio {

using filament::math::double2;
using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;
using filament::math::mat4f;

namespace {

// Bounds every per-view loop here. `FramingFocusCamera::Views` has four slots filled with the same
// index, so a larger count needs a larger array there and another entry in `kViewSetups`.
constexpr int kViews = 4;

// What differs between the views besides the orbit parameters, which `setUpManipulator` chooses by
// index.
struct ViewSetup {
    uint8_t gridOrientation;
    bool gridFollowsDistance;
    bool fixedDrag;
};

// Indexed by view. The first two share grid orientation 0; the last two have their own
// orientations, a grid that follows the orbit distance, and rotating and panning switched off.
constexpr ViewSetup kViewSetups[kViews] = {{0, false, false}, {0, false, false}, {1, true, true}, {2, true, true}};

// Null when there is no main screen or the group has no screen at that index, so callers check the
// result before use. The position in the group is the view index used for grids, gizmos and
// focusing.
Screen* viewOf(const GlobalContext& global, int index) {
    if (!global.mainScreen) {
        return nullptr;
    }
    const auto& views = global.mainScreen->groupScreens();
    return index >= 0 && static_cast<size_t>(index) < views.size() ? views[static_cast<size_t>(index)] : nullptr;
}

// Gives view `i` its projection, distance limits and starting pose. Index 3 is handled by the
// default branch, so any further index would get that same side pose.
void setUpManipulator(OrbitManipulatorY& m, int i) {
    // A square 45-degree frustum; the screen layouts fit it to each view's shape and kind. Without it a view keeps
    // the camera's first projection, whose near and far planes the layouts would then copy.
    const double near = i == 0 ? 2.5 : 1.0;
    // The frustum takes its extents at the near plane, so they grow with `near` to keep the angle
    // at 45 degrees: about 1.036 for a near plane of 2.5, about 0.414 for 1.0.
    const double half = near * std::tan(22.5 * M_PI / 180.0);
    m.setCustomProjection(mat4::frustum(-half, half, -half, half, near, 10000.0), near, 10000.0);
    // Applies to all four views. The starting distances lie inside it: 20 for the first view, 18
    // for the second and about 20.02 for the other two.
    m.setParameter("distanceRange", double2(5.0, 5000.0));
    switch (i) {
    case 0:
        m.setParameter("yawInDegrees", 45.0);
        m.setParameter("pitchInDegrees", 45.0);
        m.setParameter("distance", 20.0);
        m.setParameter("useDoubleTapToCenter", true);
        break;
    case 1:
        // A range with equal ends pins the angle. Pitch counts from the vertical here: 0 looks
        // straight down, and the 90 of the next two cases looks level.
        m.setParameter("pitchRangeInDegrees", double2(0.0, 0.0));
        m.setParameter("useDoubleTapToCenter", true);
        // The view looks along -Y, so Y cannot serve as the up vector: it would be parallel to the
        // view direction and leave the matrix undefined. With -Z as up, +X points right on screen.
        m.setModelMatrix(mat4(mat4f::lookAt(float3(0, 20, 0), float3(0, 2, 0), float3(0, 0, -1))));
        break;
    case 2:
        m.setParameter("pitchRangeInDegrees", double2(90.0, 90.0));
        m.setParameter("yawRangeInDegrees", double2(0.0, 0.0));
        m.setModelMatrix(mat4(mat4f::lookAt(float3(0, 1, 20), float3(0, 2, 0), float3(0, 1, 0))));
        break;
    // Same level pitch as the case above, but the eye sits on +X and the yaw is pinned at 90
    // instead of 0.
    default:
        m.setParameter("pitchRangeInDegrees", double2(90.0, 90.0));
        m.setParameter("yawRangeInDegrees", double2(90.0, 90.0));
        m.setModelMatrix(mat4(mat4f::lookAt(float3(20, 1, 0), float3(0, 2, 0), float3(0, 1, 0))));
        break;
    }
}

// A per-view node (grid, gizmo) is seen only in its own view: every view bit cleared but the view's own. A view
// without a layer index shows it everywhere.
uint32_t viewLayerMask(const Screen* view) {
    // Bits 16 to 23 stand for the views. Index 1 gives 0xFF00FFFF with bit 17 set again,
    // 0xFF02FFFF. An index of 8 or more has no bit of its own and gets the full mask, like a
    // missing view.
    const int32_t n = view ? view->groupIndex : -1;
    return n >= 0 && n < 8 ? (~0x00FF0000u | 1u << (16 + n)) : 0xFFFFFFFFu;
}

// Pivot settings 0, 1 and 2 are the three one-hot orientation bits.
int32_t pivotOf(const Gizmo& gizmo) {
    // Local is tested first, and whatever is neither local nor world counts as 2, so the third bit
    // is not checked itself.
    if (gizmo.gizmoFlags & Gizmo::ORIENT_LOCAL) {
        return 0;
    }
    return (gizmo.gizmoFlags & Gizmo::ORIENT_WORLD) ? 1 : 2;
}

// The gizmo passes its target as a plain pointer, which must have been a `Node*` for the cast back
// to hold. A null target, or a node that is not an `ItemNode`, gives null.
IntegrationUI::Item* itemOfTarget(void* target) {
    auto* node = dynamic_cast<IntegrationUI::ItemNode*>(static_cast<Node*>(target));
    return node ? node->item : nullptr;
}

// First of the three drag callbacks. They share the one `GizmoDragState`, so what is recorded here
// is what the change and end callbacks of the same drag work on.
void onGizmoBegin(Gizmo*, void* target, const mat4&, const mat4&, const Impl::TRS&) {
    GlobalContext* global = GlobalContext::Instance();
    IntegrationUI::Item* item = itemOfTarget(target);
    auto* node = static_cast<Node*>(target);
    GizmoDragState& state = GizmoDragState::instance();
    if (!global->project) {
        // With no project there is no selection to read; the state returns to its defaults so that
        // nothing from an earlier drag remains in it.
        state = GizmoDragState{};
        return;
    }
    // Records the target's world transform before the drag moves it, or the identity when there is
    // no target, together with the current selection.
    state.begin(item, node ? node->getWorldTransform() : mat4(), global->project->selection());
}

// Mode and pivot are read from the gizmo on each change instead of being remembered from the start
// of the drag.
void onGizmoChange(Gizmo* gizmo, void*, const mat4&, const mat4&, const Impl::TRS& delta) {
    Impl::TRS record = delta;
    GizmoDragState::instance().change(record.matrix(true), gizmo->getMode(), pivotOf(*gizmo));
}

// Unlike the change callback, this one also passes the command manager and the final transform,
// since the finished drag becomes a history entry.
void onGizmoEnd(Gizmo* gizmo, void*, const mat4&, const mat4& after, const Impl::TRS& delta) {
    Impl::TRS record = delta;
    GizmoDragState::instance().end(IntegrationUI::CommandContext::Instance().manager, after, record.matrix(true),
                                   gizmo->getMode(), pivotOf(*gizmo));
}

// One object for the whole run, built on first use. Its address is handed to `Locatable`, so it
// has to outlive the function that fills it.
IntegrationUI::FramingFocusCamera& framingFocusCamera() {
    static IntegrationUI::FramingFocusCamera camera;
    return camera;
}

} // namespace

// Has to run before the gizmo, plan, draw list and density steps: they find their views through
// `viewOf`, which knows the added screens only once they are created here.
void InitializeMultiViewScreen(GlobalContext& global) {
    if (!global.mainScreen || !global.context) {
        return;
    }
    global.RegisterNamePattern<Grid>("grid.0$%d");
    global.RegisterNamePattern<Skybox>("skybox.0$%d");
    // Starts at 1 because the main screen already exists; three more make four.
    for (int i = 1; i < kViews; ++i) {
        global.mainScreen->createShared();
    }
    Scene* mainScene = global.mainScreen->getScene();
    for (int i = 0; i < kViews; ++i) {
        Screen* view = viewOf(global, i);
        if (!view) {
            continue;
        }
        Skybox* skybox = Skybox::create(global.context, 0.2f, 0.2f, 0.2f, 1.0f);
        if (PickHandler* picks = view->getPickHandler()) {
            // The bits are added with OR, so flags the handler already carries stay set.
            picks->flags |= PickHandler::ENABLED | PickHandler::HOVER_PICKING | PickHandler::POST_EVENTS;
            picks->addGesture(2);
            picks->addGesture(1);
        }
        if (GestureHandler* gestures = view->getGestureHandler()) {
            gestures->addTapRecognizer(16.0f, 0.1f, 0.2f);
            gestures->addDragRecognizer();
        }
        // This raw pointer is also kept by the focus camera, by `MainViews` and, in the last two
        // views, by the grid's distance callback. Replacing a view's manipulator later means
        // updating all of them.
        auto* manipulator = new OrbitManipulatorY(view->getFilamentCamera());
        // The top view is not included: its pinned pitch keeps it looking down, while it can still
        // be panned.
        if (kViewSetups[i].fixedDrag) {
            manipulator->rotatePredicate = [](const OrbitManipulatorY&, uint16_t) { return false; };
            manipulator->panPredicate = [](const OrbitManipulatorY&, uint16_t) { return false; };
        }
        view->setCameraManipulator(manipulator);
        setUpManipulator(*manipulator, i);

        Grid* grid = Grid::create(global.context, kViewSetups[i].gridOrientation, 1.0f);
        if (grid) {
            grid->setElevation(0.0f);
            grid->setLineColor(filament::math::float4(0.2f, 0.2f, 0.2f, 0.2f));
            if (kViewSetups[i].gridFollowsDistance) {
                grid->setUseViewDomain(true);
                // Asks the manipulator at each call instead of storing a number, so the grid
                // follows later zooming and focusing.
                grid->setDistanceProvider([manipulator] { return static_cast<float>(manipulator->distance()); });
            }
            grid->visibilityMask = viewLayerMask(view);
            grid->setParent(view->getScene()->getRoot());
        }
        if (Scene* scene = view->getScene()) {
            scene->setSkybox(skybox);
            if (mainScene) {
                // Taken once: the views get whatever IBL the main scene has at this moment.
                scene->setIBL(mainScene->getIBL());
            }
        }
        global.SetGrid(grid, i);
        global.SetSkybox(skybox, i);
        framingFocusCamera().views[size_t(i)] = manipulator;
        // A street view's focus moves the first view and hands its place to the others.
        IntegrationUI::MainViews::current().views[size_t(i)] = manipulator;
        if (i == 0) {
            IntegrationUI::MainViews::current().main = manipulator;
        }
        if (i == 0) {
            GlobalContext* target = &global;
            // Looked up at each call, so a change of layout counts at the next focus: `setExtent`
            // skips views that are not active when it picks the largest distance. The context is
            // held by pointer and must outlive the camera's use.
            framingFocusCamera().isShown = [target](size_t view) {
                const Screen* screen = viewOf(*target, int(view));
                return screen && screen->isActive();
            };
            IntegrationUI::Locatable::setFocusCamera(&framingFocusCamera());
        }
    }
    // The frusta set above are square; this requests the layout that fits them to the views' real
    // shapes.
    global.SetFlag("screen.layout.dirty");
}

// Needs the views to exist already. For a missing view the gizmo is still made and registered, but
// it has no parent and carries the full visibility mask.
void InitializeGizmos(GlobalContext& global) {
    if (!global.context) {
        return;
    }
    global.RegisterNamePattern<Gizmo>("gizmo.0$%d");
    for (int i = 0; i < kViews; ++i) {
        Gizmo* gizmo = Gizmo::create(global.context);
        if (!gizmo) {
            continue;
        }
        global.SetGizmo(gizmo, i);
        Screen* view = viewOf(global, i);
        gizmo->visibilityMask = viewLayerMask(view);
        gizmo->setMode(Gizmo::TRANSLATE);
        gizmo->setOrientation(Gizmo::Orientation::Local);
        // All four gizmos use the same callbacks and so the same drag state, which holds one drag
        // at a time.
        gizmo->onBegin = onGizmoBegin;
        gizmo->onChange = onGizmoChange;
        gizmo->onEnd = onGizmoEnd;
        if (view) {
            gizmo->setParent(view->getScene()->getRoot());
        }
    }
}

void InitializeEventListeners(GlobalContext& global) { PickListener::Install(global); }

// Does nothing without a main scene. Only the link handler is kept in the context; the labeling
// handler is reachable afterwards just through the scene tree.
void InitializeInteractionHandlers(GlobalContext& global) {
    Node* root = global.mainScene ? global.mainScene->getRoot() : nullptr;
    if (!global.context || !root) {
        return;
    }
    auto* labeling = new IntegrationUI::LabelingModeInteractionHandler(global.context);
    labeling->setParent(root);
    auto* link = new IntegrationUI::LinkInteractionHandler(global.context);
    link->registerVisitor<IntegrationUI::LinkInteractionJointVisitor>();
    link->setParent(root);
    global.linkHandler = link;
}

void InitializePlan(GlobalContext& global) {
    Node* root = global.mainScene ? global.mainScene->getRoot() : nullptr;
    if (!global.context || !root) {
        return;
    }
    // One plan for the run, shown by the perspective and top views; the context destroys it at shutdown.
    Plan::Plan* plan = Plan::Plan::create(global.context);
    global.plan = plan;
    // The text size at the end is written through `plan->renderer` without a null check, so the
    // renderer has to be in place by then.
    IntegrationUI::AttachPlanDelegator(*plan);
    IntegrationUI::AttachPlanRenderer(*plan);
    IntegrationUI::AttachPlanStateHandler(*plan);
    for (int i = 0; i < 2; ++i) {
        if (Screen* view = viewOf(global, i)) {
            plan->attachView(view);
        }
    }
    plan->setParent(root);
    // The stamp tool's templates are read now rather than at its first use, mid-gesture.
    IntegrationUI::ShapeTemplates::instance();
    if (global.preference) {
        // Copied once at start-up; without preferences the renderer keeps the text size it already
        // has.
        plan->renderer->style.values[DrawListStyle::TEXT_SIZE].f = global.preference->planLabelFontSize;
    }
}

// A view with no screen, scene or draw list is passed over. The cast relies on the scene's list
// being a `DrawList`, and the assignment replaces any callback set before.
void InitializeGlobalDrawList(GlobalContext& global) {
    for (int i = 0; i < kViews; ++i) {
        Screen* view = viewOf(global, i);
        Scene* scene = view ? view->getScene() : nullptr;
        if (auto* list = scene ? static_cast<DrawList*>(scene->getDrawList()) : nullptr) {
            list->drawCallback = IntegrationUI::DrawViewOverlays;
        }
    }
}

// The makers are static because they are installed by address and must live on after this function
// returns.
void InitializeItemNodeMakers() {
    static IntegrationUI::ModelResourceMaker models;
    static IntegrationUI::PointCloudNodeMaker clouds;
    static IntegrationUI::FigureNodeMaker figures;
    static IntegrationUI::StreetViewNodeMaker streetViews;
    IntegrationUI::ModelNodeMaker::install(&models);
    // Both callbacks are set before the maker is installed, so no point cloud can be requested
    // from it while its failures would go unreported.
    clouds.notLoaded = [](const std::string& path, const std::string& reason) {
        IntegrationUI::PostNotLoadedNotice(path, reason);
    };
    clouds.refused = [](const std::string& path) { IntegrationUI::PostDamagedFileNotice(path); };
    IntegrationUI::PointCloudMaker::install(&clouds);
    IntegrationUI::FigureMaker::install(&figures);
    IntegrationUI::StreetViewMaker::install(&streetViews);
}

void InitializeEntityShortageNotice(GlobalContext& global) {
    NodeManager* nodes = global.context ? global.context->getNodeManager() : nullptr;
    if (!nodes) {
        return;
    }
    // The project itself is whole: what the engine could not give entities is only missing from the pictures.
    nodes->setShortageHandler([] {
        // The texts are translated when the notice is posted, not when the handler is set, so they
        // follow the language in use at that time.
        Notification::post(Notification::WARNING, IntegrationUI::TranslatedText("Not All Drawn"),
                           IntegrationUI::TranslatedText(
                               "The project holds more than the views can draw: some of its objects are not shown."));
    });
}

// For example, a window 1440 points wide over a 2880 pixel drawable at scale 1.25 gives 2 * 1.25 =
// 2.5. A width of zero or less returns the scale alone, which avoids dividing by zero.
float UIDensity(int windowWidth, int drawableWidth, float uiScale) {
    if (windowWidth <= 0) {
        return uiScale;
    }
    return static_cast<float>(drawableWidth) / static_cast<float>(windowWidth) * uiScale;
}

namespace {

// Views and UI screen get the same value, so overlays and interface text keep matching sizes.
// Screens that do not exist are skipped.
void applyDensity(GlobalContext& global, float k) {
    for (int i = 0; i < kViews; ++i) {
        if (Screen* view = viewOf(global, i)) {
            view->pixelScale = k;
        }
    }
    if (global.uiScreen) {
        global.uiScreen->pixelScale = k;
    }
}

} // namespace

// Without a UI screen nothing is done, and the views keep their pixel scale too.
void InitializeScreenUI(GlobalContext& global, int windowWidth, int drawableWidth, int drawableHeight,
                        float uiScale) {
    if (!global.uiScreen) {
        return;
    }
    global.uiScreen->setViewport(0.0f, 0.0f, static_cast<float>(drawableWidth), static_cast<float>(drawableHeight));
    applyDensity(global, UIDensity(windowWidth, drawableWidth, uiScale));
    if (global.window) {
        // The context is captured by reference and must outlive the window's use of the callback.
        // The scale is captured by value, so later resizes go on using the one given at start-up.
        global.window->resizeCallback = [&global, uiScale](Window*, int width, int, int drawable, int) {
            applyDensity(global, UIDensity(width, drawable, uiScale));
        };
    }
    global.uiScreen->setSetClipboardTextFn(&Window::setClipboardText);
    global.uiScreen->setGetClipboardTextFn(&Window::getClipboardText);
}

} // namespace Tulm::Studio
