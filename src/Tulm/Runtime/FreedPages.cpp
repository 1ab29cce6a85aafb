/*
 * Hands freed heap memory back to the system, at once or from one-shot callbacks on the context's
 * post-render signal, and logs the outcome and duration of each trim.
 */
#include "Tulm/Runtime/FreedPages.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"

#include <malloc.h>

#include <chrono>

namespace Tulm {

void returnFreedPages() {
    const auto start = std::chrono::steady_clock::now();
    const int released = ::malloc_trim(0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Logger::debug("FreedPages::returnFreedPages() -> {} in {} ms", released ? "pages returned" : "nothing to return",
                  took.count());
}

void returnFreedPagesAfterFrame(Context* context, float later) {
    if (!context) {
        returnFreedPages();
        return;
    }
    context->postRenderSignal.connect(Runnable::create(
        [context] {
            // The engine is looked up when the callback runs, not when it is connected; without
            // one there is nothing to flush, and the trim still runs.
            if (context->getEngine()) {
                context->flush();
            }
            returnFreedPages();
        },
        Runnable::ONCE));
    if (later > 0.0f) {
        context->postRenderSignal.connect(Runnable::create([] { returnFreedPages(); }, Runnable::ONCE, later));
    }
}

} // namespace Tulm
