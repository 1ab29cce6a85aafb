#pragma once

#include "Tulm/Core/Context.h"

#include <gtest/gtest.h>

// One context on Filament's no-op back end for every test of the executable that needs one (making an engine is
// slow). Each test folder's SharedContext.h says which managers it installs: those of the libraries the folder's
// tests link. The context is deleted after the last test, before static pools go away.
inline Tulm::Context*& sharedContextSlot() {
    static Tulm::Context* context = nullptr;
    return context;
}

inline Tulm::Context* sharedContextWith(void (*install)(Tulm::Context&)) {
    Tulm::Context*& context = sharedContextSlot();
    if (!context) {
        context = new Tulm::Context(nullptr, 4);
        install(*context);
    }
    return context;
}

class SharedContextEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete sharedContextSlot();
        sharedContextSlot() = nullptr;
    }
};

[[maybe_unused]] inline ::testing::Environment* const sharedContextEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedContextEnvironment);
