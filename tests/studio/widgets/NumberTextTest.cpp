// Numbers keep a dot whatever the user's locale says.
#include "studio/widgets/NumberText.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using namespace Tulm::Studio::IntegrationUI;

namespace {

// Switches the whole process to a German locale (decimal comma) for one test.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The name is copied into a string because the buffer setlocale returns may be overwritten
        // by the next setlocale call, and TearDown still needs the old name.
        saved = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            // Skipping in SetUp keeps the test body from running, while TearDown still runs and
            // sets the saved locale again.
            GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps.sh makes one)";
        }
        char probe[16];
        std::snprintf(probe, sizeof(probe), "%.1f", 2.5);
        ASSERT_STREQ(probe, "2,5"); // the locale is really in force
    }
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }

    std::string saved;
};

} // namespace

TEST_F(GermanLocale, ParseNumberReadsTheCLocaleOnly) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"2.5", true, 2.5}, {" 1e-6 ", true, 1e-6}, {"-90", true, -90}, {"2,5", false, 0}, {"", false, 0},
                 {"abc", false, 0},  {"1.5x", false, 0},     {"nan", false, 0},  {"inf", false, 0}, {"  ", false, 0}};
    for (const Case& c : cases) {
        // No case parses to -7, so the value shows whether a rejected text left the output
        // untouched.
        double value = -7;
        EXPECT_EQ(ParseNumber(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(value, -7) << c.text;
        }
    }
    // A null text must be refused before either pointer is followed.
    EXPECT_FALSE(ParseNumber(nullptr, nullptr));
}

TEST_F(GermanLocale, FormatNumbersPrintsADot) {
    char text[64];
    FormatNumbers(text, sizeof(text), "[ %f, %f ]", 1.5, -2.0);
    EXPECT_STREQ(text, "[ 1.500000, -2.000000 ]");
    // The locale is back after the call.
    std::snprintf(text, sizeof(text), "%.1f", 2.5);
    EXPECT_STREQ(text, "2,5");
}

TEST_F(GermanLocale, NumberFieldsTypedWithADotUnderTheScope) {
    HeadlessUI ui;
    double value = 0;
    ImVec2 field;
    auto draw = HeadlessUI::inWindow("numbers", ImVec2(400, 200), [&] {
        // Built inside the draw callback, so it is alive in every frame while InputDouble formats
        // the value and reads the typed text.
        CNumericScope numbers;
        ImGui::InputDouble("value", &value, 0, 0, "%.6f");
        // A point just inside the field's top left corner, kept for the click after the first
        // frame.
        field = ImVec2(ImGui::GetItemRectMin().x + 20, ImGui::GetItemRectMin().y + 5);
    });
    ui.frame(draw);
    ui.click(field, draw);
    ui.retype("2.25", draw);
    ui.tap(Tulm::KeyCode::kEnter, draw);
    EXPECT_DOUBLE_EQ(value, 2.25);
}
