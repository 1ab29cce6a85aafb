// The process's font atlas with its large faces deferred, in a process of its own (the atlas is built once, by a
// process's first UI instance): the first instance comes with the Latin faces and every named icon, a worker
// builds the rest, and the next frame of any instance takes the whole atlas in, for every instance of the engine.
#include "Tulm/UI/InstanceUI.h"

#include "Tulm/Core/Context.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/Window/WindowTestSupport.h"

#include <filament/Texture.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Runs in the child: the first line that does not hold, or empty.
std::string deferredFaces() {
    Tulm::Context* context = windowtest::newWindowContext(4);
    Tulm::UI::InstanceUI::deferLargeFaces(true);
    if (Tulm::UI::InstanceUI::hasAllFaces()) {
        return "all faces before any instance";
    }
    auto first = std::make_unique<Tulm::UI::InstanceUI>(context);
    auto second = std::make_unique<Tulm::UI::InstanceUI>(context);
    first->makeCurrent();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    filament::Texture* firstTexture = first->atlasTexture();
    if (!firstTexture || second->atlasTexture() != firstTexture) {
        return "the instances of one engine do not share the atlas texture";
    }
    const int firstWidth = atlas->TexWidth;
    for (int f = 0; f < 2; ++f) {
        ImFont* font = atlas->Fonts[f];
        if (!font->FindGlyphNoFallback('A')) {
            return std::string(font->GetDebugName()) + " has no Latin before the worker is done";
        }
        for (const auto& icon : Tulm::Icons::kAll) {
            if (!font->FindGlyphNoFallback(ImWchar(icon.codePoint))) {
                return std::string(icon.name) + " shows the fallback before the worker is done";
            }
        }
    }
    if (Tulm::UI::InstanceUI::hasAllFaces()) {
        return "the whole atlas came before a frame took it in";
    }
    if (atlas->Fonts[0]->FindGlyphNoFallback(0xD55C) || atlas->Fonts[0]->FindGlyphNoFallback(0x4E00)) {
        return "CJK glyphs came with the first build";
    }
    Tulm::UI::InstanceUI::waitForAllFaces();
    // The worker is done; the atlas changes only at the next frame, outside every frame.
    first->newFrame(640, 480, 1, 1, 1.0f / 60.0f);
    first->endFrame();
    first->finishFrame();
    if (!Tulm::UI::InstanceUI::hasAllFaces()) {
        return "the whole atlas was not taken in at the next frame";
    }
    for (ImWchar c : {ImWchar(0xD55C), ImWchar(0x3042), ImWchar(0x4E00), ImWchar(0xE8B6), ImWchar(0xEC54)}) {
        if (!atlas->Fonts[0]->FindGlyphNoFallback(c)) {
            char text[64];
            std::snprintf(text, sizeof text, "U+%04X is missing from the whole atlas", unsigned(c));
            return text;
        }
    }
    filament::Texture* whole = first->atlasTexture();
    if (whole == firstTexture || second->atlasTexture() != whole) {
        return "an instance of the engine still draws with the first atlas texture";
    }
    if (int(whole->getWidth(0)) != atlas->TexWidth || int(whole->getHeight(0)) != atlas->TexHeight ||
        atlas->TexWidth < firstWidth) {
        return "the texture is not of the whole atlas's size";
    }
    if (atlas->TexPixelsAlpha8) {
        return "the atlas keeps its pixels after the upload";
    }
    second.reset();
    first.reset();
    delete context;
    return {};
}

TEST(InstanceUI, TheLargeFacesFollowFromAWorkerAndEveryInstanceOfTheEngineTakesThemIn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failure = deferredFaces();
            std::fprintf(stderr, "%s\n", failure.empty() ? "held" : failure.c_str());
            std::exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "held");
}

} // namespace
