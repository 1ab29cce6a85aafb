// The paste box: text to matrix in every layout, with and without the z-up step, in the C locale whatever the
// user's locale; and what a confirmed paste does to a stage and its undo.
#include "studio/panels/ConfirmBoxDelegatorPasteTransform.h"

#include "studio/editing/CommandStageTransform.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/panels/EditableStage.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/GraphEdgeItem.h"

#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentTree;

namespace {

// Checks how pasted text becomes a matrix and how that matrix is applied to a stage. Each row of
// kCases goes through a fresh box in checkTable(), which runs in the process's own locale and
// again under a German one. A text that fails to parse must leave the box's last matrix in place
// and make it unconfirmable. The stage tests then call ApplyStagePaste(), whose command waits in
// the shared manager until flush(), and compare the items' transforms after paste, undo and redo.
struct ParseCase {
    const char* name;
    const char* text;
    // In mode 0 the text lists the matrix row by row, in mode 1 the numbers fill the columns, and
    // mode 2 takes three translation values and a quaternion with w first.
    int mode;
    // Turns a z-up matrix into the y-up frame, where (x, y, z) becomes (x, z, -y): the translation
    // (5, 6, 7) is expected as (5, 7, -6).
    bool zUp;
    bool valid;
    // Expected matrix rows (only read when valid).
    double rows[4][4];
};

// Extra numbers are ignored in mode 0, yet seventeen numbers are refused in mode 2. The comma is
// always a separator, so "1,5 2 3 1 0 0 0" holds eight numbers and fails too. In the length-two
// quaternion w and z are both 1.414, which normalise to 0.7071 each and give the 90 degree
// rotation.
const ParseCase kCases[] = {
    {"identity", "1.0 0.0 0.0 0.0\n0.0 1.0 0.0 0.0\n0.0 0.0 1.0 0.0\n0.0 0.0 0.0 1.0", 0, false, true,
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"identity z-up", "1.0 0.0 0.0 0.0\n0.0 1.0 0.0 0.0\n0.0 0.0 1.0 0.0\n0.0 0.0 0.0 1.0", 1, true, true,
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"rows with trailing commas", "1, 0, 0, 5,\n0, 1, 0, 6,\n0, 0, 1, 7,\n0, 0, 0, 1", 0, false, true,
     {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, {0, 0, 0, 1}}},
    {"row-major puts the numbers down the columns", "1, 0, 0, 5,\n0, 1, 0, 6,\n0, 0, 1, 7,\n0, 0, 0, 1", 1, false,
     true, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}},
    {"z-up translation", "1, 0, 0, 5,\n0, 1, 0, 6,\n0, 0, 1, 7,\n0, 0, 0, 1", 0, true, true,
     {{1, 0, 0, 5}, {0, 1, 0, 7}, {0, 0, 1, -6}, {0, 0, 0, 1}}},
    {"translation and unit quaternion", "1 2 3 1 0 0 0", 2, false, true,
     {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}}},
    // 90 degrees about z, given with length 2: any non-zero length is the same rotation.
    {"quaternion of length two", "0 0 0 1.41421356237 0 0 1.41421356237", 2, false, true,
     {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"zero quaternion is no rotation", "4,5,6,0,0,0,0", 2, false, true,
     {{1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}, {0, 0, 0, 1}}},
    {"several commas in a row", "1,,,0,0,0 0 1 0 0 0 0 1 0 0 0 0 1", 0, false, true,
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"seventeen numbers read as sixteen", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 99", 0, false, true,
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"leading bracket", "[1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]", 0, false, false, {}},
    {"exponent 999", "1e999 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 0, false, false, {}},
    {"exponent -400", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1e-400", 0, false, false, {}},
    {"infinity is no number", "inf 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 0, false, false, {}},
    {"blank before a comma stops", "1 ,2 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 0, false, false, {}},
    {"decimal comma separates two numbers", "1,5 2 3 1 0 0 0", 2, false, false, {}},
    {"too few", "1 2 3", 0, false, false, {}},
    {"seventeen fail the seven of mode 2", "1 2 3 1 0 0 0 0 0 0 0 0 0 0 0 0 0", 2, false, false, {}},
    {"semicolon", "1; 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 0, false, false, {}},
};

// The table, once in the process's own locale.
void checkTable() {
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new box for each case, so no text, mode or matrix carries over from the row before.
        ConfirmBoxDelegatorPasteTransform box(1, 0, nullptr);
        ASSERT_TRUE(box.valid); // a fresh box holds the identity
        // Column 3 is the translation. Marking it with nines makes the old matrix differ from the
        // identity, so a failure that reset the box would be noticed.
        box.matrix[3] = double4(9, 9, 9, 1); // the last good value that a failure must keep
        const mat4 before = box.matrix;
        box.text = c.text;
        box.mode = c.mode;
        box.zUp = c.zUp;
        // The return value, the valid field and isConfirmable() must agree, so that a box with
        // unreadable text cannot be confirmed.
        EXPECT_EQ(box.parse(), c.valid);
        EXPECT_EQ(box.valid, c.valid);
        EXPECT_EQ(box.isConfirmable(), c.valid);
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                // The table is written as rows and columns, while mat4 is indexed by column first,
                // hence the swapped indices for the old matrix.
                const double expected = c.valid ? c.rows[r][col] : before[col][r];
                EXPECT_NEAR(box.matrix[col][r], expected, 1e-9) << "row " << r << " column " << col;
            }
        }
    }
}

} // namespace

TEST(ConfirmBoxDelegatorPasteTransform, ParsesTheTable) {
    checkTable();
}

TEST(ConfirmBoxDelegatorPasteTransform, ParsesTheTableUnderGerman) {
    // Copied into a string because the buffer behind the returned pointer may be overwritten by
    // the next setlocale() call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps.sh makes one)";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    // Proves that the decimal comma is really in force; otherwise the second run of the table
    // would show nothing new.
    ASSERT_STREQ(probe, "2,5");
    checkTable();
    // The locale belongs to the whole process and would affect later tests. A fatal failure inside
    // checkTable() returns only from that function, so this line is still reached.
    std::setlocale(LC_ALL, saved.c_str());
}

// Opening a box type that is already open hands back the same box with its contents and replaces
// the callback, so only the latest opener hears the result.
TEST(ConfirmBoxDelegatorPasteTransform, ReopenedBoxKeepsTextAndAnswersTheNewOpener) {
    Tulm::Studio::ConfirmBoxManager manager;
    int first = 0;
    int second = 0;
    auto* box = manager.open<ConfirmBoxDelegatorPasteTransform>(
        [&](ConfirmBoxDelegatorPasteTransform*, int result) { first = result; });
    box->text = "1 2 3 1 0 0 0";
    box->mode = PasteTranslationQuaternion;
    box->zUp = false;
    // The fields were set directly, so the matrix has to be brought up to date by hand.
    box->parse();
    auto* again = manager.open<ConfirmBoxDelegatorPasteTransform>(
        [&](ConfirmBoxDelegatorPasteTransform*, int result) { second = result; });
    EXPECT_EQ(manager.size(), 1u);
    EXPECT_EQ(again->text, "1 2 3 1 0 0 0");
    EXPECT_EQ(again->mode, PasteTranslationQuaternion);
    // Column 3, row 1 is the y translation, the second number of the text; the z-up step is off.
    EXPECT_DOUBLE_EQ(again->matrix[3][1], 2.0);
    again->onClose(2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
    // The callbacks refer to first and second, which are destroyed before the manager; emptying it
    // here drops the box while both still exist.
    manager.clear();
}

namespace {

class StagePaste : public TreeFixture {
protected:
    // The manager is shared by the whole process, so its history must not carry commands on this
    // test's items into the next test.
    void TearDown() override { manager().clear(); }

    static Tulm::Studio::CommandManager& manager() { return CommandContext::Instance().manager; }
    // execute() only queues the undo; flush() makes it run before the test looks at the items.
    static void undo() {
        manager().execute<Tulm::Studio::CommandUndo>();
        manager().flush();
    }
    static void redo() {
        manager().execute<Tulm::Studio::CommandRedo>();
        manager().flush();
    }
};

mat4 translation(double x, double y, double z) {
    return mat4::translation(double3(x, y, z));
}

} // namespace

TEST_F(StagePaste, TranslationMovesEveryItemButEdgesAndUndoesExactly) {
    Stage* stage = addStage();
    Stage* other = addStage();
    Layer* a = addLayer(stage);
    Layer* b = addLayer(stage);
    FakeModel* m1 = addItem<FakeModel>(a);
    FakeModel* m2 = addItem<FakeModel>(b);
    FakeModel* elsewhere = addItem<FakeModel>(addLayer(other));
    auto* edge = addItem<GraphEdgeItem>(b);
    // A rotation and decimals that binary numbers cannot hold exactly, so a transform worked out
    // again through an inverse would hardly be equal to the last bit.
    const mat4 t1 = translation(0.1, 0.2, 0.3) * mat4::rotation(0.7, double3(0, 1, 0));
    const mat4 t2 = mat4::scaling(double3(2.0, 3.0, 4.0));
    m1->setTransform(t1);
    m2->setTransform(t2);
    const mat4 edgeBefore = edge->getTransform();

    ApplyStagePaste(stage, translation(0, 0, 5));
    manager().flush();
    // Two items in two layers, but a single history entry: one undo takes back the whole paste.
    EXPECT_EQ(manager().history().count(), 1);
    for (auto [item, old] : {std::pair{m1, t1}, std::pair{m2, t2}}) {
        // The paste is multiplied on the left, so it acts after the item's own transform. For the
        // scaled model z moves by 5; the other order would scale it to 20.
        const mat4 expected = translation(0, 0, 5) * old;
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                EXPECT_NEAR(item->getTransform()[c][r], expected[c][r], 1e-12);
            }
        }
    }
    EXPECT_EQ(elsewhere->getTransform(), mat4());
    EXPECT_EQ(edge->getTransform(), edgeBefore);

    undo();
    // Exactly the old transforms, not a recomputation through the inverse.
    EXPECT_EQ(m1->getTransform(), t1);
    EXPECT_EQ(m2->getTransform(), t2);
    // A second round shows that redo does not disturb the old transforms kept for undo.
    redo();
    undo();
    EXPECT_EQ(m1->getTransform(), t1);

    // A second paste is a second, nameless history row.
    ApplyStagePaste(stage, translation(1, 0, 0));
    ApplyStagePaste(stage, translation(1, 0, 0));
    manager().flush();
    // The two equal pastes are not merged into one row, and the first paste, which was undone, no
    // longer counts.
    EXPECT_EQ(manager().history().count(), 2);
}

// An all-zero matrix has no inverse, so undo can only work from the transforms kept before the
// paste.
TEST_F(StagePaste, SingularMatrixUndoesToFiniteOldTransforms) {
    Stage* stage = addStage();
    FakeModel* model = addItem<FakeModel>(addLayer(stage));
    const mat4 old = translation(3, 4, 5);
    model->setTransform(old);
    ConfirmBoxDelegatorPasteTransform box(1, 0, nullptr);
    box.zUp = false;
    box.text = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    ASSERT_TRUE(box.parse()); // the box accepts it
    ApplyStagePaste(stage, box.matrix);
    manager().flush();
    undo();
    const mat4 back = model->getTransform();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Checked entry by entry, so a division by a zero determinant shows up as such and not
            // just as a difference.
            EXPECT_TRUE(std::isfinite(back[c][r]));
        }
    }
    EXPECT_EQ(back, old);
}
