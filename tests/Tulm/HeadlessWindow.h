#pragma once

#include "Tulm/Core/Context.h"

#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>

#include <cstdint>

// A readable w x h swap chain and its renderer in the context's current window slots, for suites whose off-screen
// targets render through the current window. Close it before the context goes.
struct HeadlessWindow {
    filament::SwapChain* swapChain = nullptr;
    filament::Renderer* renderer = nullptr;

    void open(Tulm::Context* context, uint32_t w, uint32_t h) {
        filament::Engine& engine = *context->getEngine();
        swapChain = engine.createSwapChain(w, h, filament::SwapChain::CONFIG_READABLE);
        renderer = engine.createRenderer();
        context->setCurrentWindowSlots(nullptr, swapChain, renderer, nullptr, nullptr);
    }
    void close(Tulm::Context* context) {
        context->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
        context->getEngine()->destroy(renderer);
        context->getEngine()->destroy(swapChain);
        renderer = nullptr;
        swapChain = nullptr;
    }
};
