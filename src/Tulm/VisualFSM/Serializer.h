#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace Tulm::VisualFSM {

class FSMProject;

// Writes a state-machine project as the state-machine document, keys in their fixed order. The two versions
// differ only in how a time-based transition keeps its timing: version 3 (the files of File > Export) as "after",
// version 4 (what a project file stores under "fsm") as "appendices"."auto". A writer serves one document; a
// failure sets `error` and `message` and logs nothing itself. Main thread only.
class SerializerBase {
public:
    // Version 3 for 3, version 4 for any other value.
    static std::unique_ptr<SerializerBase> create(int version);

    virtual ~SerializerBase() = default;
    virtual int version() const { return 0; }
    // `out` must be null or an object. Sets the states' `animation` and `duration` on the way.
    virtual bool serialize(FSMProject& project, nlohmann::ordered_json& out) { return false; }

    bool error = false;
    std::string message;
};

template <int Version> class Serializer final : public SerializerBase {
public:
    int version() const override { return Version; }
    bool serialize(FSMProject& project, nlohmann::ordered_json& out) override;
};

extern template class Serializer<3>;
extern template class Serializer<4>;

} // namespace Tulm::VisualFSM
