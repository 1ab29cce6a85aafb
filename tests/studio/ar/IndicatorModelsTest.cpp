// The studio's own indicator models: one built in for every model file the indicator template names, each a GLB
// that the Khronos glTF validator passes (run with node from the folder scripts/install-gltf-validator.sh fills)
// with the mesh and material an AR client draws; and the paths that find them.
#include "studio/ar/IndicatorModels.h"

#include "ScratchFolder.h"
#include "TestPaths.h"
#include "studio/ar/ARDocuments.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
namespace fs = std::filesystem;

namespace {

// A member's name without the schema's annotations ("models$$!a", "asset##file%filters:gltf|glb;").
std::string bare(const std::string& key) {
    // find() gives npos for a marker that is absent, so min() picks the earlier marker or, with
    // neither, keeps the whole key: "models$$!a" gives "models", and "ground" stays "ground".
    return key.substr(0, std::min(key.find("##"), key.find("$$")));
}

// Compares bare names and returns the first match in the object's own key order, or null. The
// pointer reaches into the object passed in, so that object must outlive it.
const nlohmann::json* member(const nlohmann::json& object, const std::string& name) {
    for (const auto& [key, value] : object.items()) {
        if (bare(key) == name) {
            return &value;
        }
    }
    return nullptr;
}

// The model files the embedded template names, as the template text has them.
std::vector<std::string> templateModels() {
    const std::string_view text = arDocumentText(ARDocument::IndicatorTemplate);
    // With exceptions off, malformed text gives a discarded value rather than a throw. is_object()
    // is false for it, so the list comes back empty and the caller's count check reports it.
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    std::vector<std::string> paths;
    // The sections are looked up by their exact keys, while "models" and "asset" go through
    // member() because they carry annotations. contains() has to come first, since operator[] on a
    // const document must not be given a missing key.
    for (const char* section : {"ground", "turnspot", "indoor", "nextstep"}) {
        const nlohmann::json* models =
            document.is_object() && document.contains(section) ? member(document[section], "models") : nullptr;
        // The conditional yields a temporary array that lasts only as long as the loop, so the
        // paths are copied out as strings and not kept as pointers.
        for (const nlohmann::json& model : models ? *models : nlohmann::json::array()) {
            if (const nlohmann::json* asset = member(model, "asset"); asset && asset->is_string()) {
                paths.push_back(asset->get<std::string>());
            }
        }
    }
    return paths;
}

// Reads byte by byte, so neither the alignment of the pointer nor the host's byte order matters.
// Each byte is widened before its shift: 02 00 00 00 gives 2.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The JSON chunk of a GLB, or null when the container is not GLB 2.0 of its stated length.
nlohmann::json glbDocument(std::span<const uint8_t> glb) {
    // Twenty bytes are the 12-byte header (magic, version, total length) and the first chunk's
    // length and type. The size test stands first so that the reads after it stay in bounds. The
    // chunk length is added in 64 bits, because in 32 bits 20 + 0xFFFFFFFF would wrap to 19 and
    // pass.
    if (glb.size() < 20 || std::memcmp(glb.data(), "glTF", 4) != 0 || le32(glb.data() + 4) != 2 ||
        le32(glb.data() + 8) != glb.size() || std::memcmp(glb.data() + 16, "JSON", 4) != 0 ||
        20 + uint64_t(le32(glb.data() + 12)) > glb.size()) {
        // Becomes a JSON null. Like the discarded value that unparsable JSON gives below, it fails
        // is_object(), so one check in the caller covers both.
        return nullptr;
    }
    return nlohmann::json::parse(glb.data() + 20, glb.data() + 20 + le32(glb.data() + 12), nullptr, false);
}

// Returns what the command wrote to standard output. The status stays -1 when the pipe could not
// be opened; otherwise it is what pclose() reports, 0 only for a command that exited with 0.
std::string run(const std::string& command, int& status) {
    std::string output;
    status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        // Reads to the end of the output before pclose() waits for the command, which could
        // otherwise block on a full pipe.
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, n);
        }
        status = pclose(pipe);
    }
    return output;
}

} // namespace

// Works in two passes: every model is checked for its structure and written to a scratch file,
// then the validator runs once over all the files. The skips stand between the passes, so a
// machine without node still checks the structure.
TEST(IndicatorModels, EveryModelTheTemplateNamesIsBuiltInAndValid) {
    const std::vector<std::string> paths = templateModels();
    // Asserted rather than expected, since an empty list would run the loops below zero times and
    // prove nothing.
    ASSERT_EQ(paths.size(), 15u) << "two ground, six turn-spot, four indoor and three next-step models";
    ScratchFolder folder;
    // The single quotes keep a path with spaces one argument to the shell.
    std::string command = std::string("node '") + GLTF_VALIDATE_SCRIPT + "' '" + GLTF_VALIDATOR_DIR + "'";
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::span<const uint8_t> bytes = IndicatorModels::find(paths[i]);
        ASSERT_FALSE(bytes.empty()) << "no model built in for " << paths[i];
        // What a client draws: triangles with positions, normals and indices, in a material of a colour.
        const nlohmann::json document = glbDocument(bytes);
        ASSERT_TRUE(document.is_object()) << paths[i] << " is no GLB 2.0";
        const nlohmann::json& primitive = document["meshes"][0]["primitives"][0];
        EXPECT_TRUE(primitive["attributes"].contains("POSITION")) << paths[i];
        EXPECT_TRUE(primitive["attributes"].contains("NORMAL")) << paths[i];
        EXPECT_TRUE(primitive.contains("indices")) << paths[i];
        // A primitive that names no material is checked against material 0. Four factors are red,
        // green, blue and alpha.
        EXPECT_EQ(
            document["materials"][primitive.value("material", 0)]["pbrMetallicRoughness"]["baseColorFactor"].size(), 4u)
            << paths[i];
        // Named by their index: two models may share a file name in different folders.
        const fs::path file = folder / (std::to_string(i) + ".glb");
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before the validator opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        command += " '" + file.string() + "'";
    }

    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "node is not installed";
    }
    if (!fs::exists(fs::path(GLTF_VALIDATOR_DIR) / "node_modules/gltf-validator")) {
        GTEST_SKIP() << "the glTF validator is not installed in " << GLTF_VALIDATOR_DIR
                     << " (scripts/install-gltf-validator.sh installs it)";
    }
    int status = 0;
    const std::string output = run(command, status);
    ASSERT_EQ(status, 0) << output;
    const nlohmann::json reports = nlohmann::json::parse(output, nullptr, false);
    ASSERT_TRUE(reports.is_object()) << output;
    // One report per file: a model the validator passed over would show up as a smaller count.
    ASSERT_EQ(reports.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const nlohmann::json& report = reports[std::to_string(i) + ".glb"];
        EXPECT_EQ(report["numErrors"], 0) << paths[i] << "\n" << report.dump(1);
        for (const nlohmann::json& message : report["messages"]) {
            // The validator's severities are 0 for an error and 1 for a warning, so only
            // information (2) and hints (3) pass.
            EXPECT_GT(message["severity"].get<int>(), 1) << paths[i] << ": a warning\n" << message.dump();
        }
    }
}

// The cases pin how a path is matched: "." and ".." steps are resolved first, then the whole path
// has to agree. Arrow_Left.glb is found under Indoor but not beside it, so a file name alone is
// not enough, and a path that is absolute or climbs out of the root finds nothing.
TEST(IndicatorModels, APathFindsAModelOnlyInsideTheFolder) {
    const struct Case {
        const char* path;
        bool found;
    } cases[] = {
        {"Contents/Indicator/TurnSpot_L.glb", true},
        {"./Contents/Indicator/TurnSpot_L.glb", true},
        {"Contents/Indicator/Indoor/../TurnSpot_L.glb", true},
        {"Contents/Indicator/Indoor/Arrow_Left.glb", true},
        {"Contents/Indicator/Arrow_Left.glb", false},
        {"Contents/Indicator/Custom.glb", false},
        {"/Contents/Indicator/TurnSpot_L.glb", false},
        {"../Contents/Indicator/TurnSpot_L.glb", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!IndicatorModels::find(c.path).empty(), c.found) << c.path;
    }
    // Equal addresses show that both spellings reach the same built-in bytes. The unequal pair
    // after it rules out a find() that answers every path with one model.
    EXPECT_EQ(IndicatorModels::find("./Contents/Indicator/TurnSpot_L.glb").data(),
              IndicatorModels::find("Contents/Indicator/TurnSpot_L.glb").data());
    EXPECT_NE(IndicatorModels::find("Contents/Indicator/TurnSpot_L.glb").data(),
              IndicatorModels::find("Contents/Indicator/TurnSpot_R.glb").data());
}
