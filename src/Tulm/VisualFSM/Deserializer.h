#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace Tulm::VisualFSM {

class FSMProject;

// Reads a state-machine document (versions 3 and 4) into a new project, through the model's own operations. The
// document comes from outside: every key is checked for presence and kind and every text against its capacity,
// and what does not fit fails the read with a logged line instead of throwing. A failure inside a machine still
// returns the partly read project with `error` set; that project must not be used. Main thread only.
class DeserializerBase {
public:
    // Version 4 for an object whose "version" is a number that truncates to 4, version 3 for anything else.
    static std::unique_ptr<DeserializerBase> create(const nlohmann::json& document);

    virtual ~DeserializerBase() = default;
    virtual int version() const { return 0; }
    // Null when the root is not an object.
    virtual std::unique_ptr<FSMProject> deserialize(const nlohmann::json& document) { return nullptr; }

    bool error = false;
    std::string message;
};

template <int Version> class Deserializer final : public DeserializerBase {
public:
    int version() const override { return Version; }
    std::unique_ptr<FSMProject> deserialize(const nlohmann::json& document) override;
};

extern template class Deserializer<3>;
extern template class Deserializer<4>;

} // namespace Tulm::VisualFSM
