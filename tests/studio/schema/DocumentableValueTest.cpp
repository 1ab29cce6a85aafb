// Values: kinds replace each other cleanly, lists own their children, clones are deep.
#include "studio/schema/DocumentableValue.h"

#include "studio/schema/DocumentableValueWatch.h"

#include <gtest/gtest.h>

using Tulm::Studio::IntegrationUI::DocumentableValue;
using Tulm::Studio::IntegrationUI::DocumentableValueWatch;

namespace {

// Callers pass temporaries such as text("a"), so the value must keep its own copy of the string
// and not the pointer it is given.
std::unique_ptr<DocumentableValue> text(const std::string& s) {
    auto v = std::make_unique<DocumentableValue>();
    v->setString(&s);
    return v;
}

// [["a", 1], "b"]
std::unique_ptr<DocumentableValue> nested() {
    auto root = std::make_unique<DocumentableValue>();
    auto inner = std::make_unique<DocumentableValue>();
    // makeList() returns the value itself, which allows the chained call. It has to run before any
    // list() access on a new value.
    inner->makeList()->list()->push_back(text("a"));
    auto one = std::make_unique<DocumentableValue>();
    one->set<int>(1);
    inner->list()->push_back(std::move(one));
    // The move leaves `inner` null, so both of its children have to be in place before this line.
    root->makeList()->list()->push_back(std::move(inner));
    root->list()->push_back(text("b"));
    return root;
}

} // namespace

TEST(DocumentableValue, IsAlignedAndStartsZeroedAndEmpty) {
    auto v = std::make_unique<DocumentableValue>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.get()) % 64, 0u);
    EXPECT_TRUE(v->empty());
    // Reading an int from an empty value yields the zeroed storage, not a null pointer.
    EXPECT_EQ(*v->get<int>(), 0);
    v->reset();
    EXPECT_TRUE(v->empty());
}

// A single value passes through int, string, list, array, matrix and bool, so each setter has to
// release what the one before it left. The string and the list hold memory of their own, which
// makes a missed release visible to a leak checker.
TEST(DocumentableValue, ChangingKindReplacesTheOldContent) {
    DocumentableValue v;
    const std::string longText(200, 'x'); // on the heap, so a leak of it would show
    v.setString(&longText);
    v.set<int>(7);
    EXPECT_TRUE(v.is<int>());
    EXPECT_FALSE(v.is<std::string>());
    EXPECT_EQ(*v.get<int>(), 7);

    v.makeList()->list()->push_back(text(longText));
    v.set<std::array<double, 3>>({1.0, 2.0, 3.0});
    EXPECT_EQ((*v.get<std::array<double, 3>>())[2], 3.0);

    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // setMatrix() returns the stored elements. Index 15 is the last of the 16, so this also shows
    // that the copy reaches the end.
    EXPECT_EQ(v.setMatrix(identity)[15], 1.0);
    v.setString(nullptr);
    EXPECT_EQ(*v.get<std::string>(), "");
    v.set<bool>(true);
    EXPECT_TRUE(*v.get<bool>());
    v.reset();
    EXPECT_TRUE(v.empty());
}

// A null string means "make this a string" and not "clear it": an empty value becomes "", but
// "abc" stays. In the same way makeList() on a list returns the same value with its children
// intact.
TEST(DocumentableValue, SetStringAndMakeListKeepWhatIsThere) {
    DocumentableValue v;
    v.setString(nullptr);
    EXPECT_EQ(*v.get<std::string>(), "");
    const std::string abc = "abc";
    v.setString(&abc);
    v.setString(nullptr);
    EXPECT_EQ(*v.get<std::string>(), "abc");

    DocumentableValue list;
    list.makeList()->list()->push_back(text("kept"));
    EXPECT_EQ(list.makeList(), &list);
    ASSERT_EQ(list.list()->size(), 1u);
    EXPECT_EQ(*list.list()->front()->get<std::string>(), "kept");
}

TEST(DocumentableValue, ClonesAreDeep) {
    auto source = nested();
    auto copy = source->clone();
    *(*(*copy->list())[0]->list())[0]->get<std::string>() = "changed";
    EXPECT_EQ(*(*(*source->list())[0]->list())[0]->get<std::string>(), "a");
    // This resets the unique_ptr and frees the whole source tree, so the reads below would touch
    // freed memory if the clone shared any node.
    source.reset();
    EXPECT_EQ(*(*(*copy->list())[0]->list())[1]->get<int>(), 1);
    EXPECT_EQ(*(*copy->list())[1]->get<std::string>(), "b");

    DocumentableValue matrix;
    // A null matrix still gives writable storage, which is why an element can be assigned straight
    // through the result.
    matrix.setMatrix(nullptr)[5] = 2.5;
    auto matrixCopy = matrix.clone();
    EXPECT_NE(matrixCopy->matrix(), matrix.matrix());
    matrix.reset();
    EXPECT_EQ(matrixCopy->matrix()[5], 2.5);

    DocumentableValue number;
    number.set<float>(0.5f);
    EXPECT_EQ(*number.clone()->get<float>(), 0.5f);
    EXPECT_TRUE(DocumentableValue().clone()->empty());
}

TEST(DocumentableValue, WatchTokensGoNullWhenTheirValueIsFreed) {
    auto root = nested();
    // A plain pointer, since the list keeps ownership. After the erase below it dangles, and only
    // the token may be asked about it.
    DocumentableValue* grandchild = (*(*root->list())[0]->list())[0].get();
    DocumentableValueWatch::Token deep = DocumentableValueWatch::watch(grandchild);
    DocumentableValueWatch::Token top = DocumentableValueWatch::watch(root.get());
    EXPECT_EQ(*deep, grandchild);
    root->list()->erase(root->list()->begin()); // frees the subtree holding the grandchild
    EXPECT_EQ(*deep, nullptr);
    EXPECT_EQ(*top, root.get());
    root.reset();
    EXPECT_EQ(*top, nullptr);
    deep.reset();
    top.reset();
    // Null tokens still count as watched until they are released, so both are reset before this
    // check. The count is shared, so a token held elsewhere in the process would show here too.
    EXPECT_EQ(DocumentableValueWatch::watched(), 0u);
}
