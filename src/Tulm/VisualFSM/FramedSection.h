#pragma once

#include <cstdint>
#include <vector>

namespace Tulm::VisualFSM {

// A collapsible pane section with a framed title strip and a child region for its body (the editor's
// properties pane). The caller keeps the stack, begins a section, draws its body only when it is open and always
// ends it. The section starts open; `label` is the header's title and id. Main thread only, inside a UI frame.
struct FramedSectionRecord {
    bool open = false;
    int32_t styleVars = 0;
    int32_t styleColors = 0;
};
using FramedSectionStack = std::vector<FramedSectionRecord>;

bool BeginFramedSection(FramedSectionStack& stack, const char* label, const char* text);
void EndFramedSection(FramedSectionStack& stack);

} // namespace Tulm::VisualFSM
