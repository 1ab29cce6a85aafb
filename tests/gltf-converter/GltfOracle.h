#pragma once

// Test oracles for whole glTF documents: the Khronos validator (run with node from the folder that
// scripts/install-gltf-validator.sh fills) and tinygltf's GLB loader.
#include "gltf-converter/GltfData.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace GltfTest {

// A GLB file: the document as the JSON chunk (padded with spaces), the buffer as the BIN chunk when it has bytes.
inline std::vector<std::uint8_t> toGlb(const g2g::GltfData& data) {
    std::string json = data.document().dump();
    json.resize((json.size() + 3) & ~std::size_t(3), ' ');
    const std::vector<std::uint8_t>& bin = data.buffer();
    std::vector<std::uint8_t> glb;
    auto put32 = [&glb](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            glb.push_back(std::uint8_t(v >> (8 * i)));
        }
    };
    const std::uint32_t length =
        12 + 8 + std::uint32_t(json.size()) + (bin.empty() ? 0 : 8 + std::uint32_t(bin.size()));
    put32(0x46546C67); // "glTF"
    put32(2);
    put32(length);
    put32(std::uint32_t(json.size()));
    put32(0x4E4F534A); // "JSON"
    glb.insert(glb.end(), json.begin(), json.end());
    if (!bin.empty()) {
        put32(std::uint32_t(bin.size()));
        put32(0x004E4942); // "BIN\0"
        glb.insert(glb.end(), bin.begin(), bin.end());
    }
    return glb;
}

struct ValidatorMessage {
    std::string code;
    int severity = 0; // 0 error, 1 warning, 2 information, 3 hint
    std::string pointer;
    std::string message;
};

struct ValidatorReport {
    int numErrors = 0;
    std::vector<ValidatorMessage> messages;

    bool has(const std::string& code, const std::string& pointer, int severity = 0) const {
        for (const ValidatorMessage& m : messages) {
            if (m.severity == severity && m.code == code && m.pointer == pointer) {
                return true;
            }
        }
        return false;
    }

    std::string summary() const {
        std::string text;
        for (const ValidatorMessage& m : messages) {
            text += std::to_string(m.severity) + " " + m.code + " " + m.pointer + ": " + m.message + "\n";
        }
        return text;
    }
};

// Why the validator cannot run here, or empty when it can.
inline std::string validatorUnavailable() {
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        return "node is not installed";
    }
    if (!std::filesystem::exists(std::filesystem::path(GLTF_VALIDATOR_DIR) / "node_modules/gltf-validator")) {
        return std::string("the glTF validator is not installed in ") + GLTF_VALIDATOR_DIR +
               " (scripts/install-gltf-validator.sh installs it)";
    }
    return {};
}

// Validates the named GLB files in one validator run; false with the reason in error when the run fails.
inline bool validateGlbs(const std::map<std::string, std::vector<std::uint8_t>>& files,
                         std::map<std::string, ValidatorReport>& reports, std::string& error) {
    char folderName[] = "/tmp/velmora-gltf-XXXXXX";
    if (!mkdtemp(folderName)) {
        error = "no temporary folder";
        return false;
    }
    const std::filesystem::path folder(folderName);
    std::string command = std::string("node '") + GLTF_VALIDATE_SCRIPT + "' '" + GLTF_VALIDATOR_DIR + "'";
    for (const auto& [name, bytes] : files) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        command += " '" + (folder / name).string() + "'";
    }
    std::string output;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, n);
        }
        status = pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    if (status != 0) {
        error = "the validator run failed: " + output;
        return false;
    }
    const nlohmann::json parsed = nlohmann::json::parse(output, nullptr, false);
    if (!parsed.is_object()) {
        error = "the validator printed no report: " + output;
        return false;
    }
    for (const auto& [name, report] : parsed.items()) {
        ValidatorReport& r = reports[name];
        r.numErrors = report.at("numErrors").get<int>();
        for (const auto& m : report.at("messages")) {
            r.messages.push_back({m.at("code").get<std::string>(), m.at("severity").get<int>(),
                                  m.at("pointer").get<std::string>(), m.at("message").get<std::string>()});
        }
    }
    return true;
}

// Validates the GLB files and expects no error in any; skips the test where the validator cannot run.
inline void expectValid(const std::map<std::string, std::vector<std::uint8_t>>& files) {
    if (const std::string why = validatorUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    std::map<std::string, ValidatorReport> reports;
    std::string error;
    ASSERT_TRUE(validateGlbs(files, reports, error)) << error;
    for (const auto& [name, report] : reports) {
        EXPECT_EQ(report.numErrors, 0) << name << "\n" << report.summary();
    }
}

// Loads a GLB with tinygltf; false with its error text when it refuses.
inline bool loadWithTinygltf(const std::vector<std::uint8_t>& glb, tinygltf::Model& model, std::string& error) {
    tinygltf::TinyGLTF loader;
    std::string warning;
    return loader.LoadBinaryFromMemory(&model, &error, &warning, glb.data(), unsigned(glb.size()));
}

} // namespace GltfTest
