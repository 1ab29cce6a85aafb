#pragma once

#include "Tulm/Shape/Feature.h"
#include "Tulm/Shape/FeatureFill.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// One line drawing the shape stamping tool lays out in copies: its name, uuid, whether its stamped copies are
// merged by a shape union, and its geometry, shifted at load so that it starts at x = 0, height 0, and reaches
// from z = 0 towards negative z.
struct ShapeTemplate {
    struct Box {
        filament::math::double3 min;
        filament::math::double3 max;
    };
    // Grown vertex by vertex from (+DBL_MAX, -DBL_MAX): the empty box for no vertices.
    static Box computeBounds(const Tulm::Impl::Feature& feature);

    std::string name;
    std::string uuid;
    bool conjunction = false;
    Tulm::Impl::Feature feature;
};

// The shape templates with the current one and the fill options the stamp tool, its preview and its panel share.
// `instance()` is the program's list, loaded with the templates the program carries on first use. Loading reads a
// GeoJSON FeatureCollection of named line templates and appends them; text that does not parse loads nothing and
// says so in the log. Main thread only.
class ShapeTemplates {
public:
    static ShapeTemplates& instance();

    // Empties the list and loads the embedded collection.
    bool loadDefault();
    // False when the file cannot be opened or does not parse.
    bool loadFile(const std::string& path);
    bool loadString(const std::string& text);
    bool loadMemory(const void* data, size_t length);
    bool load(std::istream& in);

    const std::vector<ShapeTemplate>& list() const { return templates; }
    // Null when the index is outside the list.
    const ShapeTemplate* current() const;
    const Tulm::Impl::Feature* currentFeature() const;
    int32_t currentIndex() const { return currentTemplate; }
    // Wrapped into the list: -1 for an empty list, 0 for a list of one; the new index.
    int32_t select(int64_t index);
    int32_t previous() { return select(int64_t(currentTemplate) - 1); }
    int32_t next() { return select(int64_t(currentTemplate) + 1); }

    std::vector<ShapeTemplate> templates;
    Tulm::Impl::FeatureFillOptions<double> fillOptions;
    // Why the stamp tool's last third click stamped nothing, for its panel; empty once the corners are gone.
    std::string refusal;

private:
    bool loadText(std::string_view text);

    int32_t currentTemplate = -1;
};

} // namespace Tulm::Studio::IntegrationUI
