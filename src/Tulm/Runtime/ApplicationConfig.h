#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tulm {

class ApplicationConfigProvider;
class Context;

// The engine configuration: which resource loaders to register, how the renderer clears, and per screen its
// viewport, camera manipulator and projection, lighting, view options, post-processing, gestures and input.
// Reading is lenient about what is absent (defaults stay) and strict about the JSON types of what is present; a
// wrong type stops reading with a log line and a false result, keeping what was read before it.
// `Application::setup` turns it into engine objects through its provider.
class ApplicationConfig {
public:
    struct ManipulatorParameter {
        enum Kind : int32_t { BOOL = 0, FLOAT = 1, FLOAT2 = 2, FLOAT3 = 3 };
        std::string name;
        union {
            bool b;
            float f[3];
        } value{};
        int32_t kind = FLOAT;
    };

    // Angles in degrees; colour components from 0 to 1 (sky box and light colours in sRGB).
    struct Screen {
        std::array<float, 4> viewport{0.0f, 0.0f, 0.0f, 0.0f}; // left, bottom, width, height
        std::string manipulatorType;
        std::vector<ManipulatorParameter> manipulatorParameters;
        double fov = 60.0;
        double zNear = 1.0;
        double zFar = 100.0;
        std::string fovDirection = "VERTICAL";
        std::string iblData;
        bool iblEnabled = false;
        std::string skyboxData;
        std::array<float, 4> skyboxColor{0.0f, 0.0f, 0.0f, 0.0f};
        bool skyboxEnabled = false;
        std::array<float, 3> lightDirection{0.0f, -1.0f, 0.0f};
        std::array<float, 3> lightColor{0.98f, 0.92f, 0.89f};
        float lightIntensity = 110000.0f;
        float sunAngularRadius = 1.9f;
        float sunHaloSize = 10.0f;
        float sunHaloFalloff = 80.0f;
        int32_t shadowQuality = 1;
        bool isShadowCaster = true;
        bool castLight = true;
        bool isSun = true;
        bool lightEnabled = false;
        float shadowPlaneOffset = -0.05f;
        uint8_t shadowPlaneOrientation = 0; // 0 Y up, 1 Z up
        bool shadowPlaneEnabled = false;
        int32_t sampleCount = 1;
        bool isEnableShadow = true;
        bool isEnableToneMapping = true;
        bool viewEnabled = false;
        std::string postProcessorType;
        bool postProcessorEnabled = false;
        std::vector<std::string> recognizers;
        std::vector<std::string> receivers; // kept; setup does not act on it
        std::vector<std::string> lockGestures;
        std::vector<std::string> unlockGestures;
        bool isInteractable = true;
    };

    // Owns a default provider.
    ApplicationConfig();
    ~ApplicationConfig();

    ApplicationConfig(const ApplicationConfig&) = delete;
    ApplicationConfig& operator=(const ApplicationConfig&) = delete;

    // Parses `text` as JSON and applies it; false (configuration unchanged) on malformed text, false after a
    // partial read on a wrong type.
    static bool parse(std::string_view text, ApplicationConfig& config);
    // Applies a document; lists are appended to, so two documents accumulate loaders and screens.
    static bool from_json(const nlohmann::json& json, ApplicationConfig& config);
    // Resolves `path` through the context's resource search path; false, untouched, when it does not resolve.
    static bool load(Context* context, const std::string& path, ApplicationConfig& config);
    // The configuration the studio carries and parses at every start.
    static std::string_view builtIn();

    // Replaces the provider; the configuration deletes it when it owns it.
    void setProvider(ApplicationConfigProvider* provider, bool owns);
    ApplicationConfigProvider* getProvider() const { return provider; }
    bool ownsProvider() const { return owned != nullptr; }

    std::vector<std::string> loaders;
    // Opaque black unless a document sets it.
    std::array<float, 4> clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool clear = true;
    bool discard = true;
    bool clearEnabled = true;
    std::vector<Screen> screens;

private:
    ApplicationConfigProvider* provider = nullptr;
    std::unique_ptr<ApplicationConfigProvider> owned;
};

} // namespace Tulm
