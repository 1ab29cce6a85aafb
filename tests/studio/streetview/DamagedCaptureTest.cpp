// Captures on which HDF5 itself fails (a global heap that loops for ever, a string size that makes it copy past its
// buffer, a root attribute table it closes unfilled), opened the way a street-view item opens its capture: each is
// refused within the time limit after its check in a child process, with the toast, and the program goes on to
// load a sound capture, whose check is made once.
#include "studio/streetview/StreetViewNodeMaker.h"

#include "studio/streetview/StreetView.h"

#include "CaptureFixtures.h"
#include "CapturedLog.h"
#include "ScratchFolder.h"
#include "TestPaths.h"
#include "studio/document/SharedContext.h"

#include "Tulm/Format/HDF5Probe.h"
#include "Tulm/UI/Toasts.h"
#include "studio/core/Notification.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using Tulm::Studio::StreetView;

namespace {

class DamagedCaptures : public ::testing::Test {
protected:
    void SetUp() override {
        Tulm::Format::HDF5Probe::forget();
        Tulm::Studio::Notification::setEnabled(true);
        view = StreetView::create(context);
    }
    void TearDown() override { context->destroy(view); }

    // Loads `path` as the item's update does; the seconds it took.
    double load(const std::string& path, bool& loaded) {
        maker.reset(*view);
        const auto start = std::chrono::steady_clock::now();
        loaded = maker.load(*view, path);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    Tulm::Context* context = sharedContext();
    Tulm::Studio::IntegrationUI::StreetViewNodeMaker maker;
    StreetView* view = nullptr;
};

TEST_F(DamagedCaptures, AreRefusedInTimeWithAToastAndASoundCaptureStillLoads) {
    for (const char* name : {"capture-heap-loop.sv", "capture-heap-overlap.sv", "capture-attribute-table.sv"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VELMORA_TEST_DATA) + "/damaged/" + name;
        CapturedLog log;
        const size_t toasts = Tulm::Widgets::Toasts::queue().size();
        bool loaded = true;
        const double seconds = load(path, loaded);
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(view->wasRefused());
        EXPECT_EQ(view->shotCount(), 0u);
        EXPECT_LT(seconds, 10.0);
        EXPECT_TRUE(log.saw("[WARN] HDF5Probe::passes() -> refused a street-view capture")) << name;
        ASSERT_EQ(Tulm::Widgets::Toasts::queue().size(), toasts + 1) << "one toast";
        const auto& toast = Tulm::Widgets::Toasts::queue().back();
        EXPECT_EQ(toast.level, Tulm::Studio::Notification::ERROR);
        EXPECT_EQ(toast.title, "Not Loaded");
        EXPECT_NE(toast.message.find("damaged"), std::string::npos) << toast.message;
        EXPECT_NE(toast.message.find(path), std::string::npos) << toast.message;
    }

    if (!CaptureFixtures::hasH5py() || !CaptureFixtures::hasConvert()) {
        GTEST_SKIP() << "python3-h5py (for /usr/bin/python3) or ImageMagick's convert is not installed";
    }
    ScratchFolder folder;
    ASSERT_TRUE(CaptureFixtures::write(folder.path(), "capture('c.sv', 1, 'png')\n"));
    const std::string sound = (folder / "c.sv").string();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        CapturedLog log;
        bool loaded = false;
        const double seconds = load(sound, loaded);
        EXPECT_TRUE(loaded);
        EXPECT_FALSE(view->wasRefused());
        EXPECT_EQ(view->shotCount(), 4u);
        // The first load checks the file in a child (the figure goes to the test's output); the second finds
        // the verdict kept.
        EXPECT_EQ(log.count("HDF5Probe::passes() -> checked a street-view capture"), pass == 0 ? 1u : 0u);
        std::printf("sound capture load %d: %.1f ms\n", pass, seconds * 1000.0);
    }
}

} // namespace
