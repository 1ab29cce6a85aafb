// Image items over the engine's figures on the no-op back end: a real PNG bound to the item's figure at its size in
// pixels, and files that hold no image leaving the figure unbound, with a log line.
#include "studio/document/FigureNodeMaker.h"

#include "ImageItemFixture.h"
#include "ScratchFolder.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/Figure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace DocumentTree;

namespace {

class RecordingSink : public Tulm::Logger {
public:
    void write(const char* line) override { lines.emplace_back(line); }
    bool holds(const std::string& text) const {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;
};

// Takes the log for one scope and gives the default sink back.
class LogCapture {
public:
    LogCapture() : sink(new RecordingSink()) { Tulm::Logger::install(sink); }
    ~LogCapture() { Tulm::Logger::install(new Tulm::Logger()); }
    RecordingSink* sink;
};

class FigureNodeMakerTest : public ImageItemFixture {
protected:
    FigureNodeMakerTest() : ImageItemFixture(4) {}
};

TEST_F(FigureNodeMakerTest, APngShowsAtItsSizeInPixels) {
    uint32_t width = 0, height = 0;
    if (!pngSize(kReferencePng, width, height)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    ASSERT_NE(width, height) << "a square picture would hide swapped sides";
    ImageItem* item = show(kReferencePng);

    auto* figure = dynamic_cast<Tulm::Figure*>(item->figure);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->getParent(), item->getNode()) << "a bound picture hangs below its item";
    ASSERT_NE(item->liveAsset()->resource(), nullptr);
    const mat4& m = figure->getTransform();
    EXPECT_DOUBLE_EQ(m[0][0], width * ImageItem::MetresPerPixel);
    EXPECT_DOUBLE_EQ(m[1][1], 1.0);
    EXPECT_DOUBLE_EQ(m[2][2], height * ImageItem::MetresPerPixel);
    const Box bounds = item->contentBounds();
    EXPECT_NEAR(bounds.halfExtent.x, width * ImageItem::MetresPerPixel, 1e-9) << "the 2 by 2 quad, scaled";
    EXPECT_NEAR(bounds.halfExtent.z, height * ImageItem::MetresPerPixel, 1e-9);
    EXPECT_EQ(bounds.halfExtent.y, 0.0);

    // A second item of the asset shares its texture through a figure of its own.
    ImageItem* second = show(kReferencePng);
    ASSERT_NE(second->figure, nullptr);
    EXPECT_NE(second->figure, item->figure);
    EXPECT_EQ(second->figure->getParent(), second->getNode());
}

TEST_F(FigureNodeMakerTest, WhatHoldsNoImageLeavesThePictureUnbound) {
    ScratchFolder folder;
    const std::string text = (folder / "notes.png").string();
    std::ofstream(text) << "not a picture\n";
    const std::string empty = (folder / "empty.jpg").string();
    std::ofstream{empty};
    const std::string model = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";

    struct Case {
        std::string path;
        const char* logged;
        bool loads; // the file loads, as something that is no texture
    };
    std::vector<Case> cases = {
        {text, "failed to load", false},
        {empty, "failed to load", false},
    };
    if (std::filesystem::is_regular_file(model)) {
        cases.push_back({model, "no texture to show", true});
    }
    for (const Case& c : cases) {
        LogCapture log;
        ImageItem* item = show(c.path);
        ASSERT_NE(item->figure, nullptr) << c.path;
        EXPECT_EQ(item->figure->getParent(), nullptr) << c.path << ": nothing to show";
        EXPECT_TRUE(log.sink->holds(c.logged)) << c.path;
        const Asset* asset = item->liveAsset();
        EXPECT_EQ((asset->state & Asset::LoadFailed) != 0, !c.loads) << c.path;
        EXPECT_EQ(asset->resource() != nullptr, c.loads) << c.path;
        frame(); // the next frame asks nothing more of the figure and does not crash
        EXPECT_EQ(item->figure->getParent(), nullptr) << c.path;
    }
}

TEST_F(FigureNodeMakerTest, OnlyFiguresTakeTexturesAndOpacity) {
    Tulm::Context* context = project->context;
    std::unique_ptr<Tulm::Resource> picture(context->getResourceManager()->load(kReferencePng, nullptr));
    if (!picture) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    LogCapture log;
    Tulm::Node plain(context);
    uint32_t width = 7, height = 7;
    EXPECT_FALSE(maker.bindTexture(plain, *picture, width, height));
    EXPECT_TRUE(log.sink->holds("FigureNodeMaker::bindTexture() -> no texture to show"));
    EXPECT_EQ(width, 7u) << "nothing written on failure";
    maker.setOpacity(plain, 0.5f); // ignored

    Tulm::Node* figure = maker.createFigure(*context);
    Tulm::Resource nothing;
    EXPECT_FALSE(maker.bindTexture(*figure, nothing, width, height));
    EXPECT_TRUE(maker.bindTexture(*figure, *picture, width, height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    figure->destroy();
}

} // namespace
