/*
 * Posts toasts through the notification switch and checks the static toast queue, comparing sizes
 * with a count taken beforehand, then checks the name and icon of each level.
 */
#include "studio/core/Notification.h"

#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Toasts.h"

#include <gtest/gtest.h>

using Tulm::Studio::Notification;
using Tulm::Widgets::Toasts;

TEST(Notification, PostsOnlyWhileEnabled) {
    HeadlessUI ui;
    ui.frame([] {});
    const size_t before = Toasts::queue().size();
    Notification::setEnabled(false);
    EXPECT_FALSE(Notification::isEnabled());
    // A post while disabled returns -1 and queues nothing; a queued one gets an id above 0, which
    // remove() takes later.
    EXPECT_EQ(Notification::post(Notification::SUCCESS, "Uploaded", "project.vmp"), -1);
    EXPECT_EQ(Toasts::queue().size(), before);

    Notification::setEnabled(true);
    int32_t id = Notification::post(Notification::SUCCESS, "Uploaded", "project.vmp");
    ASSERT_GT(id, 0);
    EXPECT_EQ(Toasts::queue().back().id, id);
    EXPECT_DOUBLE_EQ(Toasts::queue().back().end - Toasts::queue().back().start, 3.0);
    ui.frame([] { Notification::render(); });
    Notification::remove(id);
    EXPECT_EQ(Toasts::queue().size(), before);
}

TEST(Notification, StudioLevelTitlesAndIcons) {
    const char* names[] = {"Debug", "Info", "Success", "Warning", "Error"};
    const char* icons[] = {Tulm::Icons::Debug, Tulm::Icons::Info, Tulm::Icons::Success, Tulm::Icons::Warning,
                           Tulm::Icons::Error};
    // The level number is the index into both arrays, so their order must follow the levels from
    // Debug at 0 to Error at 4.
    for (int level = 0; level < Toasts::kLevelCount; ++level) {
        ASSERT_NE(Toasts::style(level), nullptr);
        EXPECT_EQ(Toasts::style(level)->name, names[level]);
        EXPECT_EQ(Toasts::style(level)->icon, icons[level]);
    }
}
