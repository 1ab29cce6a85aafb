// Forms drawn from format trees on a headless UI: hidden, disabled and fixed fields, and the array editor's drag,
// remove and append, driven by the mouse.
#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentableFormatArray.h"
#include "studio/schema/DocumentableFormatObject.h"
#include "studio/schema/DocumentableValue.h"

#include "studio/schema/FormDriver.h"
#include "studio/schema/SchemaTestSupport.h"

#include "Tulm/UI/Icons.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;
using schematest::FormDriver;

namespace {

constexpr const char* kHandleIcon = Tulm::Icons::DragHandle;
// Columns where the handle, the element's fields and the remove button lie in the form window.
constexpr float kHandleX = 36.0f;
// Measured from the right edge, so it follows the form's width.
constexpr float kRemoveX = FormDriver::kWidth - 18.0f;

// A holder and its form for a schema whose first member is an array. Tests take an ID path from
// elementScope() or arrayScope(), let the form locate the widget, act on it with the mouse and
// read the outcome back through names() and elements(). The form's lambda captures this, so an
// ArrayForm must stay where it was built.
class ArrayForm {
public:
    explicit ArrayForm(const char* schema) {
        holder.loadFormat(std::string(schema));
        holder.resetValue();
    }
    DocumentableFormatObject* root() { return holder.format->asObject(); }
    DocumentableFormatArray* array() { return root()->children[0]->asArray(); }
    // Looked up again on each call, so it shows the list as it is after a drag, a removal or an
    // append.
    DocumentableValue::List& elements() { return *(*holder.value->list())[0]->list(); }
    // The first field (a text) of every element.
    std::string names() {
        // A space follows each name, the last one too, which is why the expected orders end with a
        // space.
        std::string out;
        for (const auto& element : elements()) {
            out += *(*element->list())[0]->get<std::string>() + " ";
        }
        return out;
    }
    // The last scope is the element's value and not its index, so an element's widget IDs are tied
    // to the element rather than to its place in the list. The value is fetched at the call, so i
    // counts in the current order.
    std::vector<std::function<void()>> elementScope(size_t i) {
        return {FormDriver::scope(root()), FormDriver::scope(0), FormDriver::scope(array()),
                FormDriver::scope(elements()[i].get())};
    }
    // One level shorter than elementScope(), because the append button belongs to the array and
    // not to an element.
    std::vector<std::function<void()>> arrayScope() {
        return {FormDriver::scope(root()), FormDriver::scope(0), FormDriver::scope(array())};
    }

    // Declared before form so that it is destroyed after it; the form's lambda renders this
    // holder.
    DocumentHolder holder;
    FormDriver form{[this] { holder.render(); }};
};

constexpr const char* kThree = R"({"list": [{"name": "e0", "v": 0}, {"name": "e1", "v": 1}, {"name": "e2", "v": 2}]})";

} // namespace

// The half of the target the mouse is released on decides the place: the lower half puts the
// element behind the target, the upper half in front. Dragging 2 onto the upper half of 1 gives e0
// e2 e1. Dragging 0 onto the upper half of 1 asks for the place it already has, so nothing moves.
TEST(DocumentForm, DragsMoveElements) {
    struct Case {
        int from;
        int onto;
        bool lowerHalf;
        const char* order;
    } cases[] = {
        {0, 2, true, "e1 e2 e0 "},
        {2, 0, false, "e2 e0 e1 "},
        {1, 1, true, "e0 e1 e2 "},
        {0, 1, false, "e0 e1 e2 "},
        {2, 1, false, "e0 e2 e1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.onto));
        // A new form for each case, since a drag changes the order the next case would start from.
        ArrayForm form(kThree);
        auto from = form.form.locate(form.form.idOf(form.elementScope(size_t(c.from)), kHandleIcon), {kHandleX});
        auto onto = form.form.locate(form.form.idOf(form.elementScope(size_t(c.onto)), kHandleIcon), {kHandleX});
        ASSERT_TRUE(from && onto);
        // Two pixels inside the edge, clearly in the wanted half and still on the target.
        const float y = c.lowerHalf ? onto->bottom - 2.0f : onto->top + 2.0f;
        form.form.drag(from->center(), ImVec2(onto->x, y));
        EXPECT_EQ(form.names(), c.order);
    }
}

TEST(DocumentForm, RemoveAndAppendButtons) {
    ArrayForm form(kThree);
    *(*form.elements()[2]->list())[1]->get<int>() = 42;
    auto remove = form.form.locate(form.form.idOf(form.elementScope(1), "###button.remove"), {kRemoveX});
    ASSERT_TRUE(remove);
    form.form.click(remove->center());
    EXPECT_EQ(form.names(), "e0 e2 ");
    // The 42 was set on the third element, and it is found at index 1 after the removal. The
    // element itself moved up with its edited value and was not rebuilt from defaults.
    EXPECT_EQ(*(*form.elements()[1]->list())[1]->get<int>(), 42);

    auto append = form.form.locate(form.form.idOf(form.arrayScope(), "###button.append"), {200.0f});
    ASSERT_TRUE(append);
    form.form.click(append->center());
    // The element defaults of the schema, not a copy of the last element.
    EXPECT_EQ(form.names(), "e0 e2 e0 ");
    // A copy of the last element would have brought e2 and 42 here.
    EXPECT_EQ(*(*form.elements()[2]->list())[1]->get<int>(), 0);
}

// The !a attribute takes away the controls that change the array's length or order. The same
// columns and IDs find the buttons in the other tests, so a failed lookup here means that they are
// not drawn.
TEST(DocumentForm, FixedArrayHasNoHandlesRemoveOrAppend) {
    ArrayForm form(R"({"list$$!a": [{"name": "e0", "v": 0}, {"name": "e1", "v": 1}]})");
    EXPECT_FALSE(form.form.locate(form.form.idOf(form.elementScope(0), kHandleIcon), {kHandleX}));
    EXPECT_FALSE(form.form.locate(form.form.idOf(form.elementScope(0), "###button.remove"), {kRemoveX}));
    EXPECT_FALSE(form.form.locate(form.form.idOf(form.arrayScope(), "###button.append"), {200.0f}));
    // The elements are still drawn: the first one's number field is there.
    auto scope = form.elementScope(0);
    // Inside an element the path goes on with the element's format and the child's index; index 1
    // is v, whose label is drawn as V.
    scope.push_back(FormDriver::scope(form.array()->element));
    scope.push_back(FormDriver::scope(1));
    EXPECT_TRUE(form.form.locate(form.form.idOf(scope, "V"), {200.0f}));
    EXPECT_EQ(form.elements().size(), 2u);
}

// Both schemas draw their elements in sections; the added ! makes the array start closed. The
// second element has no name, which must not disturb the drawing.
TEST(DocumentForm, ClosedSectionsHideTheirElements) {
    ArrayForm open(R"({"list$$C": [{"name": "front", "v": 0}, {"v": 1}]})");
    ArrayForm closed(R"({"list$$C!": [{"name": "front", "v": 0}, {"v": 1}]})");
    EXPECT_TRUE(open.form.locate(open.form.idOf(open.elementScope(0), "###button.remove"), {kRemoveX}));
    EXPECT_FALSE(closed.form.locate(closed.form.idOf(closed.elementScope(0), "###button.remove"), {kRemoveX}));
    EXPECT_LT(closed.form.contentHeight, open.form.contentHeight);
}

// Equal heights with a form that lacks the member show that a hidden field leaves no gap, not even
// an empty row. The third form proves that the member would take up height if it were drawn.
TEST(DocumentForm, HiddenFieldsAreNotDrawnButStillWritten) {
    DocumentHolder hidden;
    hidden.loadFormat(std::string(R"({"a": 1, "type$$!r": 7, "b": 2})"));
    hidden.resetValue();
    DocumentHolder without;
    without.loadFormat(std::string(R"({"a": 1, "b": 2})"));
    without.resetValue();
    DocumentHolder shown;
    shown.loadFormat(std::string(R"({"a": 1, "type": 7, "b": 2})"));
    shown.resetValue();
    FormDriver hiddenForm([&] { hidden.render(); });
    FormDriver withoutForm([&] { without.render(); });
    FormDriver shownForm([&] { shown.render(); });
    EXPECT_EQ(hiddenForm.contentHeight, withoutForm.contentHeight);
    EXPECT_GT(shownForm.contentHeight, hiddenForm.contentHeight);
    nlohmann::json out;
    hidden.toJson(out);
    // nlohmann::json sorts its keys, so type comes last here although the schema has it in the
    // middle.
    EXPECT_EQ(out.dump(), R"({"a":1,"b":2,"type":7})");
}

// Runs the same drag on an editable and a disabled field. The editable case shows that the gesture
// does change a value, so an unchanged value in the other case is down to the attribute.
TEST(DocumentForm, DisabledFieldsCannotBeChanged) {
    for (const char* schema : {R"({"speed": 1.0})", R"({"speed$$!e": 1.0})"}) {
        SCOPED_TRACE(schema);
        DocumentHolder holder;
        holder.loadFormat(std::string(schema));
        holder.resetValue();
        FormDriver form([&] { holder.render(); });
        // Found where the editable field lies (a disabled one does not take the hover).
        DocumentHolder plain;
        plain.loadFormat(std::string(R"({"speed": 1.0})"));
        plain.resetValue();
        FormDriver plainForm([&] { plain.render(); });
        // The position comes from the plain form and is used on the tested one, which relies on
        // both laying the field out at the same place.
        auto at = plainForm.locate(
            plainForm.idOf({FormDriver::scope(plain.format), FormDriver::scope(0)}, "Speed"), {100.0f});
        ASSERT_TRUE(at);
        form.drag(at->center(), ImVec2(at->x + 60.0f, at->center().y));
        const float speed = *(*holder.value->list())[0]->get<float>();
        // Bit 0x1 is what !e sets; reading it from the format picks the expectation for the schema
        // at hand.
        if (holder.format->asObject()->children[0]->attributes & 0x1) {
            EXPECT_EQ(speed, 1.0f);
        } else {
            EXPECT_GT(speed, 1.0f);
        }
    }
}

// The text after @ gives both members the label Speed. Their IDs still differ because the child's
// index, 0 or 1, is pushed around each field.
TEST(DocumentForm, SiblingsWithTheSameLabelAreEditedApart) {
    DocumentHolder holder;
    holder.loadFormat(std::string(R"({"a@Speed": 1.0, "b@Speed": 1.0})"));
    holder.resetValue();
    FormDriver form([&] { holder.render(); });
    auto first = form.locate(form.idOf({FormDriver::scope(holder.format), FormDriver::scope(0)}, "Speed"), {100.0f});
    ASSERT_TRUE(first);
    form.drag(first->center(), ImVec2(first->x + 60.0f, first->center().y));
    EXPECT_GT(*(*holder.value->list())[0]->get<float>(), 1.0f);
    EXPECT_EQ(*(*holder.value->list())[1]->get<float>(), 1.0f);
}

TEST(DocumentForm, SectionHeadersAreDragHandles) {
    ArrayForm form(R"({"list$$C": [{"name": "e0", "v": 0}, {"name": "e1", "v": 1}, {"name": "e2", "v": 2}]})");
    auto header = [&](size_t i) {
        auto scope = form.elementScope(i);
        // The header sits in a scope of its own below the element. PushOverrideID pushes the given
        // ID as it is, without hashing it again with the stack, so the path must do the same to
        // reach the same ID.
        scope.push_back([] { ImGui::PushOverrideID(ImGui::GetID("###header")); });
        return form.form.locate(form.form.idOf(scope, "###section.header"), {200.0f});
    };
    auto first = header(0);
    auto last = header(2);
    ASSERT_TRUE(first && last);
    // The lower half of the last header puts the element behind it, as with the handles.
    form.form.drag(first->center(), ImVec2(last->x, last->bottom - 2.0f));
    EXPECT_EQ(form.names(), "e1 e2 e0 ");
}

// A header shows the element's name with its index when the name is the first field, and just the
// index otherwise. In the second schema v comes first, so even the element named front is headed
// #0.
TEST(DocumentForm, SectionHeadersNameTheirElements) {
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {R"({"list$$C": [{"name": "front", "v": 0}, {"name": "back", "v": 1}]})", {"front (#0)", "back (#1)"}},
        {R"({"list$$C": [{"v": 0, "name": "front"}, {"v": 1}]})", {"#0", "#1"}},
    };
    for (const auto& [schema, headers] : cases) {
        SCOPED_TRACE(schema);
        DocumentHolder holder;
        holder.loadFormat(std::string(schema));
        holder.resetValue();
        std::string shown;
        FormDriver form([&] {
            // ImGui's logging collects the text of the widgets drawn between here and LogFinish(),
            // which lets the test read headers without looking at pixels.
            ImGui::LogToBuffer();
            holder.render();
            // Copied before LogFinish(), which clears the buffer. Each frame overwrites shown, so
            // the checks see the last one.
            shown = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        for (const char* header : headers) {
            EXPECT_NE(shown.find(header), std::string::npos) << shown;
        }
        // ImGui does not display what follows ##, so the ID part of a label must not turn up in
        // the text.
        EXPECT_EQ(shown.find("###header"), std::string::npos) << shown;
        if (std::string(headers[0]) == "#0") {
            EXPECT_EQ(shown.find("(#"), std::string::npos) << shown;
        }
    }
}
