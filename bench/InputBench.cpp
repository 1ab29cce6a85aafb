// Per-frame input work of one window: folding the frame's records into the state, delivering it to the screens,
// and running a screen's gesture recognizers. Both run every frame, so they should stay well below a microsecond
// or two.
#include "Tulm/Input/DragRecognizer.h"
#include "Tulm/Input/GestureHandler.h"
#include "Tulm/Input/InputHandler.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/LongPressRecognizer.h"
#include "Tulm/Input/TapRecognizer.h"
#include "Tulm/Input/TwoFingerGestureRecognizer.h"

#include <benchmark/benchmark.h>

namespace {

class Screen : public Tulm::InputHandler {
public:
    Screen() { flags = CAPTURE; }
    bool contains(float, float) const override { return true; }
    bool handleInput(const Tulm::InputState& state, uint32_t, float) override {
        benchmark::DoNotOptimize(state.pointers[0].x);
        return true;
    }
};

// A drag in progress: the records an event handler sends in one frame of mouse motion.
void pushFrame(Tulm::InputManager& input, float x) {
    input.push(Tulm::InputRecord::makePosition(x, 100));
    input.push(Tulm::InputRecord::makePointer(x, 100, 0, Tulm::PointerSlot::MOVED));
    input.push(Tulm::InputRecord::makePointer(x + 1, 100, 0, Tulm::PointerSlot::MOVED));
}

void BM_InputManagerUpdate(benchmark::State& state) {
    Tulm::InputManager input;
    Screen screens[4];
    for (auto& s : screens) {
        input.addHandler(&s);
    }
    input.push(Tulm::InputRecord::makePointer(0, 100, 0, Tulm::PointerSlot::BEGAN));
    input.update(0.016f);
    float x = 0;
    for (auto _ : state) {
        pushFrame(input, x += 2);
        input.update(0.016f);
    }
}
BENCHMARK(BM_InputManagerUpdate);

void BM_GestureHandlerReceive(benchmark::State& state) {
    Tulm::InputManager input;
    Tulm::GestureHandler gestures;
    gestures.add<Tulm::TapRecognizer>(64.0f, 0.1f, 1.0f);
    gestures.add<Tulm::DragRecognizer>();
    gestures.add<Tulm::LongPressRecognizer>(8.0f, 1.0f);
    gestures.add<Tulm::TwoFingerGestureRecognizer>();
    Screen screen;
    input.push(Tulm::InputRecord::makePointer(0, 100, 0, Tulm::PointerSlot::BEGAN));
    gestures.receive(screen, input.buildState(), 0.016f);
    float x = 0;
    for (auto _ : state) {
        pushFrame(input, x += 2);
        gestures.receive(screen, input.buildState(), 0.016f);
        benchmark::DoNotOptimize(gestures.gestures.data());
    }
}
BENCHMARK(BM_GestureHandlerReceive);

} // namespace
