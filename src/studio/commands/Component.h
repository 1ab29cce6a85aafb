#pragma once

namespace Tulm::Studio {

// A part of an editor window that draws its body into the current UI window. Main thread only.
class Component {
public:
    virtual ~Component() = default;
    virtual void render() = 0;
};

} // namespace Tulm::Studio
