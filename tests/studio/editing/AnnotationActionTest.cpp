/*
 * Checks how annotations become templates in a project's list and how a template is applied to a
 * new label. Importing copies an annotation into annotationPrototypes and returns its index;
 * removing takes a template's pointer, and currentPrototype selects by index the one that
 * ApplyTemplate reads. The fixture builds a source annotation with a distinctive transform, so
 * that the tests can tell which parts of it a template keeps and which come from the clicked
 * point. The forms without a project argument work on the project held by the global context,
 * which the test that uses them must put back.
 */
#include "studio/editing/AnnotationAction.h"

#include "studio/core/GlobalContext.h"
#include "studio/widgets/TransformParts.h"
#include "studio/document/DocumentTreeObjects.h"
#include "studio/document/AnnotationItem.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tulm::Studio::IntegrationUI;
using Tulm::Studio::GlobalContext;

namespace {

class AnnotationActionTree : public DocumentTree::TreeFixture {
protected:
    // The rotation is a quaternion about y: sin and cos take half the angle, so 0.4 stands for a
    // turn of 0.8 radians. The turn and the x and z offsets are there to be dropped by a template;
    // the height 3.5 and the three unequal scales must survive.
    AnnotationItem* placedAnnotation(const std::string& name) {
        auto* stage = addStage(nullptr, "S");
        auto* layer = addLayer(stage, DocumentTree::LayerType::General, "L");
        auto* annotation = addItem<AnnotationItem>(layer, name);
        annotation->classId = "door";
        annotation->anchor = 4;
        annotation->color = float4(0.25f, 0.5f, 0.75f, 1.0f);
        TransformParts parts;
        parts.translation[0] = 12.0;
        parts.translation[1] = 3.5;
        parts.translation[2] = -7.0;
        parts.rotation[1] = std::sin(0.4);
        parts.rotation[3] = std::cos(0.4);
        parts.scale[0] = 1.0;
        parts.scale[1] = 2.0;
        parts.scale[2] = 0.5;
        annotation->setTransform(TransformParts::toMatrix(parts));
        return annotation;
    }
};

} // namespace

TEST_F(AnnotationActionTree, ATemplateKeepsTheClassAnchorColourHeightAndSize) {
    AnnotationItem* annotation = placedAnnotation("Front door");
    EXPECT_EQ(AnnotationAction::ImportAsTemplate(*project, annotation), 0);
    ASSERT_EQ(project->annotationPrototypes.size(), 1u);
    AnnotationItem* made = project->annotationPrototypes[0];
    EXPECT_NE(made, annotation);
    // The template is an object of its own, so it needs a new uuid and id even though its content
    // is copied.
    EXPECT_NE(made->uuid, annotation->uuid);
    EXPECT_NE(made->id, annotation->id);
    EXPECT_EQ(made->name, "Front door");
    EXPECT_EQ(made->classId, "door");
    EXPECT_EQ(made->anchor, 4);
    EXPECT_EQ(made->color, annotation->color);
    EXPECT_EQ(made->layer(), nullptr) << "a template belongs to no layer";

    // Translation (0, y, 0), no rotation, the scale unchanged.
    const mat4 m = made->getTransform();
    // The first index is the column, so the last group is the translation: x 12 and z -7 have
    // become 0 and the height 3.5 stays. The plain diagonal 1, 2, 0.5 shows that the turn is gone.
    const double expected[4][4] = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0.5, 0}, {0, 3.5, 0, 1}};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(m[c][r], expected[c][r], 1e-9) << c << "," << r;
        }
    }
}

TEST_F(AnnotationActionTree, UnnamedTemplatesAreNumberedAfterTheList) {
    AnnotationItem* unnamed = placedAnnotation("");
    AnnotationItem* named = placedAnnotation("Sign");
    EXPECT_EQ(AnnotationAction::ImportAsTemplate(*project, unnamed), 0);
    EXPECT_EQ(AnnotationAction::ImportAsTemplate(*project, named), 1);
    EXPECT_EQ(AnnotationAction::ImportAsTemplate(*project, unnamed), 2);
    // The number is the template's place in the list plus one, not a count of the unnamed ones:
    // the named template at index 1 uses up number 2, so the next unnamed one is #3.
    EXPECT_EQ(project->annotationPrototypes[0]->name, "Annotation #1");
    EXPECT_EQ(project->annotationPrototypes[1]->name, "Sign");
    EXPECT_EQ(project->annotationPrototypes[2]->name, "Annotation #3");
    EXPECT_EQ(AnnotationAction::ImportAsTemplate(*project, nullptr), -1);
    EXPECT_EQ(project->annotationPrototypes.size(), 3u);
}

TEST_F(AnnotationActionTree, RemovingATemplateLeavesNoCurrentTemplate) {
    AnnotationItem* annotation = placedAnnotation("A");
    AnnotationAction::ImportAsTemplate(*project, annotation);
    AnnotationAction::ImportAsTemplate(*project, annotation);
    AnnotationItem* first = project->annotationPrototypes[0];
    AnnotationItem* second = project->annotationPrototypes[1];
    // The current template is an index, and removing entry 0 moves the second template from 1 to
    // 0. The choice is cleared, not shifted to follow that template.
    project->currentPrototype = 1;
    EXPECT_TRUE(AnnotationAction::RemoveTemplate(*project, first));
    EXPECT_EQ(project->currentPrototype, -1) << "index 1 would now be past the list";
    ASSERT_EQ(project->annotationPrototypes.size(), 1u);
    EXPECT_EQ(project->annotationPrototypes[0], second);
    // The pointer is no longer in the list, so a second removal reports false and changes nothing.
    EXPECT_FALSE(AnnotationAction::RemoveTemplate(*project, first));
    EXPECT_FALSE(AnnotationAction::RemoveTemplate(*project, annotation)) << "an annotation in a layer";
    EXPECT_EQ(project->annotationPrototypes.size(), 1u);
}

TEST_F(AnnotationActionTree, TheShortFormsUseTheCurrentProject) {
    AnnotationItem* annotation = placedAnnotation("A");
    GlobalContext* global = GlobalContext::Instance();
    // The global context is shared by the tests of the process, so its project is remembered here
    // and put back at the end.
    Project* before = global->project;
    global->SetProject(nullptr);
    EXPECT_EQ(AnnotationAction::ImportAsTemplate(annotation), -1);
    EXPECT_FALSE(AnnotationAction::RemoveTemplate(annotation));
    global->SetProject(project);
    EXPECT_EQ(AnnotationAction::ImportAsTemplate(annotation), 0);
    EXPECT_TRUE(AnnotationAction::RemoveTemplate(project->annotationPrototypes[0]));
    global->SetProject(before);
}

TEST_F(AnnotationActionTree, ANewLabelTakesTheCurrentTemplateAtTheClickedPoint) {
    AnnotationItem* annotation = placedAnnotation("Door");
    AnnotationAction::ImportAsTemplate(*project, annotation);
    const filament::math::quat quarterTurn = filament::math::quat::fromAxisAngle(double3(0, 1, 0), M_PI / 2);
    // The list holds one template, so 0 is the only valid index; -1 and 1 lie on either side of
    // it.
    for (int32_t current : {-1, 1, 0}) {
        project->currentPrototype = current;
        auto* label = addItem<AnnotationItem>(annotation->layer(), "");
        // The clicked height 99 differs from the template's 3.5, so the result shows which one was
        // used: 99 without a template, 3.5 with one.
        AnnotationAction::ApplyTemplate(*project, *label, double3(5, 99, -2), quarterTurn);
        const mat4 m = label->getTransform();
        if (current != 0) {
            // No template (none chosen, or an index past the list): only placed.
            EXPECT_EQ(label->classId, "") << current;
            EXPECT_EQ(label->anchor, AnnotationItem::DefaultAnchor);
            EXPECT_EQ(m[3], double4(5, 99, -2, 1)) << current;
            continue;
        }
        EXPECT_EQ(label->classId, "door");
        EXPECT_EQ(label->anchor, 4);
        EXPECT_EQ(label->color, annotation->color);
        TransformParts parts;
        TransformParts::fromMatrix(parts, m);
        EXPECT_NEAR(parts.translation[0], 5.0, 1e-9) << "x and z from the point";
        EXPECT_NEAR(parts.translation[1], 3.5, 1e-9) << "the template's height";
        EXPECT_NEAR(parts.translation[2], -2.0, 1e-9);
        EXPECT_NEAR(parts.scale[0], 1.0, 1e-9);
        EXPECT_NEAR(parts.scale[1], 2.0, 1e-9);
        EXPECT_NEAR(parts.scale[2], 0.5, 1e-9);
        EXPECT_NEAR(parts.euler[1], 90.0, 1e-6) << "the given rotation";
    }
}
