#pragma once

namespace Tulm::Studio::IntegrationUI {

class CourseAR;
class GeometryItem;
class Identifiable;
class Layer;
class Project;
class Reference;
class Statable;
class TourAR;
struct ObjectConfigAR;

// Building tours and ranges from the selection: courses from selected graph nodes, custom ranges from the
// geometries that hold objects. Only a new course and "Course - Remove" are undoable; the links are written
// directly, as every AR link is, and touch what they change so that the project counts as changed. Main thread
// only.
namespace CourseAction {

// The AR display settings of a model (its appendix's), a model appendix, a video, an audio or an info-panel item.
ObjectConfigAR* GetObjectConfigAR(Statable* object);
// The reference to the geometry that is the object's custom range: a graph node's or POI's appendix's, the AR
// settings', a tour's; null for anything else.
Reference* GetCustomRangeReference(Identifiable* object);
// Points the reference at the object unless it is its target already; true when it changed.
bool SetReference(Reference& reference, Identifiable* target);

// A new course in the tour's layer ("Item - Add", applied at once) of a random colour, filled from the selection.
CourseAR* CreateCourse(TourAR* tour);
// The course becomes the selected graph nodes in selection order.
void FillCourseFromSelection(CourseAR* course);
// Every selected item joins the course's models (those there already stay).
void AddSelectionToCourse(CourseAR* course);
// Every item of the layer whose position the geometry holds gets it as its custom range (the layer must be on the
// geometry's stage); the others keep theirs.
void AssignCustomRange(GeometryItem* geometry, Layer* layer);
// Each selected object with a custom range gets the geometry of the shape layer that holds it and lies nearest
// (shape positions compared; the earlier one on a tie), or none.
void LinkCustomRangeAutomatically(Layer* shapes);
// "Course - Remove" for a course of a tour, recorded and applied at once; false for anything but a course.
bool RemoveCourse(Identifiable* object);

} // namespace CourseAction

} // namespace Tulm::Studio::IntegrationUI
