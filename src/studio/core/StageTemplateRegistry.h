#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tulm::Studio {

// The stage templates the new-stage popup offers, in the order they were added. The texts are the program's own
// and live as long as it. Entries are never removed. Main thread only.
class StageTemplateRegistry {
public:
    static constexpr const char* kDefaultName = "Stage (Default)";

    // Inserts only when the name is absent.
    static void add(const std::string& name, std::string_view text);
    // The text, or null when the name is absent.
    static const std::string_view* find(const std::string& name);
    static std::vector<std::string> names();
    // The built-in "Stage (Default)" text: one stage and its eleven layers.
    static std::string_view defaultTemplate();
};

} // namespace Tulm::Studio
