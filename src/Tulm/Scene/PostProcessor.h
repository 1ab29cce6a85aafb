#pragma once

namespace Tulm {

class Screen;

// An optional pass that a screen owns: it prepares with the screen and, while enabled, renders the screen in the
// screen's place (its view into a target of its own, then a full-screen pass).
class PostProcessor {
public:
    virtual ~PostProcessor() = default;

    // The screen whose view it takes over.
    virtual void attach(Screen* screen) { owner = screen; }
    virtual void prepare(Screen* screen) = 0;
    virtual void render(Screen* screen) = 0;

    bool enabled = true;

protected:
    Screen* owner = nullptr;
};

} // namespace Tulm
