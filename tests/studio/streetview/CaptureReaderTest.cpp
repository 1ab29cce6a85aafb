// The capture reader on captures written by h5py: the three layout versions with raw, PNG and JPEG images (the
// JPEG pixels compared with ImageMagick's decoding), the header's rules, and hostile files (sizes out of range,
// 8-byte attributes, missing datasets, a zero focal length, images that do not decode or are of another size),
// each checked with h5dump where the file's own form is the point.
#include "studio/streetview/CaptureReader.h"

#include "studio/streetview/StreetView.h"
#include "studio/streetview/StreetViewObject.h"

#include "CaptureFixtures.h"
#include "CapturedLog.h"
#include "ScratchFolder.h"
#include "studio/document/SharedContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using Tulm::Studio::StreetView;
using filament::math::double3;

namespace {

using Shot = StreetView::Object;

// Relies on the order of the outline's points: the step from point 2 to point 1 runs along the
// image's right-hand direction.
double3 rightOf(const Shot& shot) {
    const double3* v = shot.outline();
    return normalize(v[1] - v[2]);
}

void expectNear(const double3& a, const double3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

// Each test writes a capture into its own scratch folder and loads it through a StreetView node.
// The nodes belong to the context, so they are collected in `views` and given back at the end.
class CaptureReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CaptureFixtures::hasH5py() || !CaptureFixtures::hasConvert()) {
            // Skipping in SetUp() keeps the test body from running, while TearDown() still runs
            // and then finds no views.
            GTEST_SKIP() << "python3-h5py (for /usr/bin/python3) or ImageMagick's convert is not installed";
        }
    }
    void TearDown() override {
        for (StreetView* view : views) {
            context->destroy(view);
        }
    }
    // Writes the capture with `script` (after the fixtures' prelude) and loads "c.sv" into a new node.
    StreetView* load(const std::string& script, bool* loaded = nullptr) {
        // An EXPECT, since ASSERT cannot be used in a function that returns a value; on failure
        // the script is printed and the load still goes ahead.
        EXPECT_TRUE(CaptureFixtures::write(folder.path(), script)) << script;
        StreetView* view = StreetView::create(context);
        // Recorded before loading, so that a node whose load fails is destroyed too.
        views.push_back(view);
        const bool ok = view->load((folder / "c.sv").string());
        if (loaded) {
            *loaded = ok;
        }
        return view;
    }
    // Null when the capture has no such shot, so callers assert before using it.
    static Shot* find(StreetView& view, int32_t timestamp, const std::string& camera) {
        for (Shot* shot : view.shots) {
            if (shot->timestampIndex == timestamp && shot->cameraName == camera) {
                return shot;
            }
        }
        return nullptr;
    }
    // The pixels a reader should give for shot (t, c), as the fixture wrote them beside the file.
    std::vector<uint8_t> expectedPixels(int t, int c) const {
        return CaptureFixtures::readBytes(folder / ("c.sv." + std::to_string(t) + "." + std::to_string(c) + ".rgba"));
    }
    // Not a plain count: it asks every shot to prepare its texture, which reads and uploads the
    // image, and then counts those that got one.
    static int textures(StreetView& view) {
        int n = 0;
        for (Shot* shot : view.shots) {
            shot->prepareTexture();
            n += shot->texture != nullptr;
        }
        return n;
    }

    Tulm::Context* context = sharedContext();
    ScratchFolder folder;
    std::vector<StreetView*> views;
};

struct Layout {
    std::optional<int> version; // none: no "version" attribute
    std::optional<std::string> compression;
};

class CaptureLayouts : public CaptureReader, public ::testing::WithParamInterface<Layout> {};

// Writes an optional as a Python literal for the script, None when it is empty.
std::string pythonValue(const std::optional<int>& v) {
    return v ? std::to_string(*v) : "None";
}
// The text goes between single quotes without any escaping, so it must not contain a quote or a
// backslash.
std::string pythonValue(const std::optional<std::string>& v) {
    return v ? "'" + *v + "'" : "None";
}

} // namespace

// Every layout describes the same kind of scene, so one loop checks them all and only the expected
// pose depends on the version. Two timestamps with two cameras each give the four shots.
TEST_P(CaptureLayouts, ShotsPosesIntrinsicsAndImages) {
    const Layout layout = GetParam();
    bool loaded = false;
    StreetView* view =
        load("capture('c.sv', " + pythonValue(layout.version) + ", " + pythonValue(layout.compression) + ")\n", &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(view->isLoaded());
    ASSERT_EQ(view->shotCount(), 4u);

    // A file without the attribute has to read exactly like version 0.
    const int version = layout.version.value_or(0);
    // An inside-out box: the first position replaces both corners, and the later ones widen it.
    double3 low(1e300), high(-1e300);
    int32_t id = 0;
    for (int t = 0; t < 2; ++t) {
        for (int c = 0; c < 2; ++c) {
            Shot* shot = find(*view, t, c == 0 ? "cam0" : "cam1");
            ASSERT_NE(shot, nullptr) << t << " " << c;
            // The ids run through the cameras of one timestamp before the next one: t0/cam0 is 1,
            // t0/cam1 is 2, t1/cam0 is 3 and t1/cam1 is 4.
            EXPECT_EQ(shot->id, ++id) << "consecutive ids in file order";
            EXPECT_EQ(shot->timestampName, "t" + std::to_string(t));
            double3 position, direction, right;
            if (version == 2) {
                // Already y-up, so the translation is taken over unchanged. Right is the first
                // column of the stored rotation and the viewing direction the third, which for
                // cam1's quarter turn gives (0, 0, -1) and (1, 0, 0).
                position = double3(4.0 + 10 * t, 5.0 + c, 6.0);
                direction = c == 0 ? double3(0, 0, 1) : double3(1, 0, 0);
                right = c == 0 ? double3(1, 0, 0) : double3(0, 0, -1);
            } else {
                // Stored z-up (x, y, z) comes in as (x, z, -y).
                position = double3(1.0 + 10 * t, 3.0, -(2.0 + (version == 1 ? c : 0)));
                // Stored directions turn the same way as positions: (0, 1, 0) comes in as (0, 0,
                // -1). Right is then direction cross up, with up being +y. For a position, shot
                // (1, 1) of version 1 is stored as (11, 3, 3) and expected at (11, 3, -3); version
                // 0 has one position per timestamp, so the camera index is not added there.
                direction = c == 0 ? double3(0, 0, -1) : double3(1, 0, 0);
                right = c == 0 ? double3(1, 0, 0) : double3(0, 0, 1);
            }
            expectNear(shot->anchor(), position, "position");
            expectNear(shot->forward(), direction, "direction");
            expectNear(rightOf(*shot), right, "right");
            low = min(low, position);
            high = max(high, position);
            if (c == 0) {
                // The outer parentheses keep the commas inside the braces from being read as
                // further macro arguments.
                EXPECT_EQ((std::array<double, 4>{shot->fx, shot->fy, shot->cx, shot->cy}),
                          (std::array<double, 4>{1000, 1000, 960, 540}));
            } else {
                EXPECT_EQ((std::array<double, 4>{shot->fx, shot->fy, shot->cx, shot->cy}),
                          (std::array<double, 4>{0, 0, 0, 0}))
                    << "a camera without intrinsics";
            }
            // The image as the fixture meant it (raw and PNG exactly, JPEG as ImageMagick decodes it).
            ASSERT_EQ(shot->imageWidth, 4u);
            ASSERT_EQ(shot->imageHeight, 2u);
                        // Loads the pixels without making a texture, so that they can still be
                        // compared byte by byte.
                        ASSERT_TRUE(view->loadShotImage(*shot));
            const std::vector<uint8_t> expected = expectedPixels(t, c);
            // 4 x 2 pixels of four bytes each.
            ASSERT_EQ(expected.size(), 32u);
            // JPEG decoders may round differently, so a few steps per byte are allowed; raw and
            // PNG lose nothing and must match exactly.
            const int tolerance = layout.compression && *layout.compression == "jpg" ? 4 : 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_LE(std::abs(int(shot->pixels.get()[i]) - int(expected[i])), tolerance) << "byte " << i;
            }
            // Given up again, so that textures() at the end starts from shots that hold no pixels.
            shot->pixels.reset();
        }
    }
    // The middle of the box around the camera positions, not their mean. In version 1 the corners
    // are (1, 3, -3) and (11, 3, -2), so the centre is (6, 3, -2.5).
    expectNear(view->center, (low + high) * 0.5, "centre");
    const std::vector<Shot*>* first = view->findFrame(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), 2u) << "both cameras of the first timestamp";
    // The capture has only the timestamps 0 and 1; an index beyond them gives null and not an
    // empty list.
    EXPECT_EQ(view->findFrame(7), nullptr);
    EXPECT_EQ(textures(*view), 4) << "every image becomes a texture";
}

INSTANTIATE_TEST_SUITE_P(
    CaptureReader, CaptureLayouts,
    ::testing::Values(Layout{0, "none"}, Layout{1, "none"}, Layout{2, "none"}, Layout{0, "png"}, Layout{1, "png"},
                      Layout{2, "png"}, Layout{0, "jpg"}, Layout{1, "jpg"}, Layout{2, "jpg"},
                      Layout{std::nullopt, std::string("none")}, Layout{1, std::nullopt}),
    [](const ::testing::TestParamInfo<Layout>& info) {
        // Test names allow only letters, digits and underscores and must differ, so a missing
        // version reads "vNone" and a missing compression "absent", apart from the compression
        // that is called "none".
        return "v" + (info.param.version ? std::to_string(*info.param.version) : std::string("None")) + "_" +
               info.param.compression.value_or("absent");
    });

namespace {

// One spoiled capture and what is left of it. `shots` and `textures` are counted apart because a
// shot can stay in the capture without a usable image.
struct Case {
    const char* name;
    // After `capture(...)`; `f` is not open yet.
    const char* script;
    bool loads;
    size_t shots;
    int textures;
    // Null when no particular message is asked for; the test then does not look at the log.
    const char* warning;
    // What h5dump must show of the file, to prove it is as hostile as meant.
    const char* dumped;
};

// How far a fault reaches shows in the counts. A bad pose costs the shot (3 shots, 3 textures), a
// bad image only its texture (4 and 3), and an unusable image size or compression all textures (4
// and 0). An 8-byte attribute is fine as long as its value fits 32 bits: a width of 4 loads, 1 <<
// 40 does not. In the case with the dataset "s", that name sorts before "t0" and becomes timestamp
// 0, so three timestamps are counted and the four shots remain.
const Case kCases[] = {
    {"version 3", "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f.attrs['version'] = np.int32(3)\n", false, 0,
     0, ".sv file version is 3, and it is not supported currently.", nullptr},
    {"no images counted", "capture('c.sv', 1, num_imgs=0)\n", false, 0, 0, nullptr, nullptr},
    {"no num_imgs", "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: del f.attrs['num_imgs']\n", false, 0, 0,
     nullptr, nullptr},
    {"no shots", "capture('c.sv', 1, timestamps=0, num_imgs=4)\n", false, 0, 0, "the capture holds no readable shot",
     nullptr},
    {"not HDF5", "open(os.path.join(base, 'c.sv'), 'w').write('not a capture')\n", false, 0, 0,
     "not an HDF5 file that can be opened", nullptr},
    {"image width 100000",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f.attrs['image_width'] = np.int32(100000)\n", true, 4, 0,
     "image size 100000 x 2 is not usable", nullptr},
    {"image of 16384 x 16384",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f:\n    f.attrs['image_width'] = np.int32(16384)\n    "
     "f.attrs['image_height'] = np.int32(16384)\n",
     true, 4, 0, "image size 16384 x 16384 is not usable", nullptr},
    {"image height below 0",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f.attrs['image_height'] = np.int32(-3)\n", true, 4, 0,
     "image size 4 x -3 is not usable", nullptr},
    {"8-byte image width", "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f.attrs['image_width'] = np.int64(4)\n",
     true, 4, 4, nullptr, "H5T_STD_I64LE"},
    {"8-byte image height past 32 bits",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f.attrs['image_height'] = np.int64(1 << 40)\n", true, 4, 0,
     "attribute \"image_height\" is not a 32-bit integer", "H5T_STD_I64LE"},
    {"8-byte timestamp count past 32 bits",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f.attrs['num_timestamps'] = np.int64(1 << 40)\n", false,
     0, 0, "attribute \"num_timestamps\" is not a 32-bit integer", "H5T_STD_I64LE"},
    {"intrinsics of eight numbers",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f.attrs['intrinsic/cam1'] = np.arange(8.0)\n", true, 4, 4,
     "\"intrinsic/cam1\" is not four finite numbers", "SIMPLE { ( 8 ) / ( 8 ) }"},
    {"missing direction", "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: del f['t1/cam1/direction']\n", true, 3,
     3, "the pose of camera \"cam1\" at \"t1\" cannot be read", nullptr},
    {"short pose",
     "p = capture('c.sv', 2)\nwith h5py.File(p, 'a') as f:\n    del f['t0/cam0/pose']\n    f['t0/cam0/pose'] = "
     "np.zeros((2, 4))\n",
     true, 3, 3, "the pose of camera \"cam0\" at \"t0\" cannot be read", nullptr},
    {"position not a number",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f['t0/cam1/position'][...] = [np.nan, 0.0, 0.0]\n", true,
     3, 3, "the pose of camera \"cam1\" at \"t0\"", nullptr},
    {"timestamps beyond the groups",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f.attrs['num_timestamps'] = np.int32(5)\n", true, 4, 4,
     "5 timestamps named but 2 found", nullptr},
    {"timestamp that is no group",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f:\n    f['s'] = np.zeros(3)\n    "
     "f.attrs['num_timestamps'] = np.int32(3)\n",
     true, 4, 4, "timestamp 0 (\"s\") has no cameras", nullptr},
    {"image that does not decode",
     "p = capture('c.sv', 1, 'png')\nwith h5py.File(p, 'a') as f:\n    del f['t0/cam0/image']\n    f['t0/cam0/image'] "
     "= np.frombuffer(b'\\x89PNG not really', np.uint8)\n",
     true, 4, 3, "is not a 4 x 2 PNG or JPEG", nullptr},
    {"image of another size",
     "p = capture('c.sv', 1, 'jpg')\nbig, _ = encode(pattern(8, 8, 0), 'jpg')\nwith h5py.File(p, 'a') as f:\n    del "
     "f['t1/cam0/image']\n    f['t1/cam0/image'] = big\n",
     true, 4, 3, "(found 8 x 8)", nullptr},
    {"raw image smaller than the header",
     "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f:\n    del f['t0/cam1/image']\n    f['t0/cam1/image'] = "
     "np.zeros((1, 4, 4), np.uint8)\n",
     true, 4, 3, "the image is not 2 x 4 x 4 or larger", nullptr},
    {"missing image", "p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: del f['t1/cam1/image']\n", true, 4, 3,
     "no image of camera \"cam1\" at \"t1\"", nullptr},
    {"unknown compression", "capture('c.sv', 1, 'webp')\n", true, 4, 0, "compression \"webp\" is not supported",
     nullptr},
};

class HostileCaptures : public CaptureReader, public ::testing::WithParamInterface<Case> {};

} // namespace

// Runs each row of kCases through the same checks: what the load reports, how much of the capture
// is left, and what was logged.
TEST_P(HostileCaptures, LeaveOutWhatCannotBeReadAndSaySo) {
    const Case& c = GetParam();
    CapturedLog log;
    // Starts as true, so a row that must fail passes only if load() really wrote false.
    bool loaded = true;
    StreetView* view = load(c.script, &loaded);
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(view->isLoaded(), c.loads);
    EXPECT_EQ(view->shotCount(), c.shots);
    // Also does the reading: images are only fetched when a texture is prepared, so the checks on
    // pixels and messages have to come after this line.
    EXPECT_EQ(textures(*view), c.textures) << "no texture from an image that was not read whole";
    for (Shot* shot : view->shots) {
        EXPECT_EQ(shot->pixels, nullptr) << "no buffer is kept";
        // A size the reader refused, such as 100000 x 2, must not be left in the shot, where later
        // code would reckon with it.
        EXPECT_LE(size_t(shot->imageWidth) * shot->imageHeight, size_t(4 * 2));
    }
    if (c.warning) {
        // Either form will do, with the level in front of the text or without it.
        EXPECT_TRUE(log.saw(std::string("[WARN] ") + c.warning) || log.saw(c.warning)) << c.warning;
    }
    if (!c.loads) {
        // With no shot the box around the positions was never filled, and halving its start values
        // would give no usable point.
        EXPECT_EQ(view->center, double3(0.0)) << "no centre at infinity";
    }
    // Without h5dump only this proof is left out; the rest of the test still counts.
    if (c.dumped && CaptureFixtures::hasH5dump()) {
        EXPECT_NE(CaptureFixtures::h5dumpHeader(folder / "c.sv").find(c.dumped), std::string::npos) << c.dumped;
    }
}

INSTANTIATE_TEST_SUITE_P(CaptureReader, HostileCaptures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // Turns "8-byte image width" into "8_byte_image_width". Two names
                                 // that differ only in punctuation would collide. The cast is
                                 // needed because isalnum() is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// Only the second focal length is zero, so both have to be checked: a reader that looked at the
// first alone would still offer a camera view.
TEST_F(CaptureReader, AZeroFocalLengthGivesNoCameraView) {
    StreetView* view =
        load("p = capture('c.sv', 1)\nwith h5py.File(p, 'a') as f: f.attrs['intrinsic/cam0'] = np.array([1000.0, 0.0, "
             "960.0, 540.0])\n");
    ASSERT_EQ(view->shotCount(), 4u);
    Shot* shot = find(*view, 0, "cam0");
    ASSERT_NE(shot, nullptr);
    EXPECT_FALSE(shot->hasCamera());
    // Takes an array of shots and its length; the address of one pointer serves as an array of
    // one.
    view->selectFrames(&shot, 1);
    view->updatePickables();
    EXPECT_EQ(view->dataset(), shot) << "selectable all the same";
    EXPECT_EQ(view->currentFrame(), nullptr) << "without a view";
}

// Follows one shot through upload, repeated request, release and a second upload. The cache size
// stays at 1 throughout, as it counts shots and not uploads.
TEST_F(CaptureReader, ATextureIsMadeOnceAndAgainAfterItIsReleased) {
    StreetView* view = load("capture('c.sv', 1, 'png')\n");
    Shot* shot = find(*view, 1, "cam1");
    ASSERT_NE(shot, nullptr);
    shot->prepareTexture();
    filament::Texture* first = shot->texture;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shot->pixels, nullptr) << "the bytes went to the upload";
    EXPECT_EQ(view->imageCacheSize(), 1u);
    shot->prepareTexture();
    EXPECT_EQ(shot->texture, first) << "a shot with a texture is left alone";
    EXPECT_EQ(view->imageCacheSize(), 1u);
    // Drops the texture while the shot stays. Its pixels went with the first upload, so the next
    // request has to read the file again, which needs the capture to be still open.
    shot->releaseTexture();
    EXPECT_EQ(shot->texture, nullptr);
    shot->prepareTexture();
    // Only checked against null: the new texture may well get the address of the old one, so
    // comparing with `first` would prove nothing.
    EXPECT_NE(shot->texture, nullptr) << "read and uploaded again";
    EXPECT_EQ(view->imageCacheSize(), 1u) << "the same shot, touched again";
}

// A reset has to take back all that a load set up: the loaded flag, the shots, the lookup by
// timestamp and the counter for ids.
TEST_F(CaptureReader, AResetEndsTheCaptureAndNumbersAnew) {
    StreetView* view = load("capture('c.sv', 1)\n");
    ASSERT_EQ(view->shotCount(), 4u);
    view->reset();
    EXPECT_FALSE(view->isLoaded());
    EXPECT_EQ(view->shotCount(), 0u);
    EXPECT_EQ(view->findFrame(0), nullptr);
    // Four shots were numbered before, so a counter that was not reset would give 5.
    EXPECT_EQ(view->createShot()->id, 1) << "numbered from 1 again";
    // The reader went with the reset: a new load may name another file.
    EXPECT_FALSE(view->load((folder / "absent.sv").string()));
}
