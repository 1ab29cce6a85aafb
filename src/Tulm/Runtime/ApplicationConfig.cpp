/*
 * Turns JSON text into an `ApplicationConfig`, keeping the defaults for whatever the text leaves
 * out. `parse` and `load` build a document without exceptions and pass it to `from_json`, which
 * walks the resource, renderer and screen sections with one shared `Reader`. The first failure the
 * reader records makes its later lookups find nothing, so the walk runs out quietly and
 * `from_json` returns false with the values read so far still in place. For sections such as the
 * skybox or the light, being present switches the feature on, and an `enable` member read last can
 * switch it off again. The configuration also holds a provider, which it may or may not own.
 */
#include "Tulm/Runtime/ApplicationConfig.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Runtime/ApplicationConfigProvider.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace Tulm {

using json = nlohmann::json;

namespace {

// Tab-indented, as the program carries it.
constexpr std::string_view kBuiltIn = R"({
	"resource": {
		"loaders": ["KTX", "GLTF", "Image", "Assimp"]
	},
	"renderer": {
		"clearOptions": {
			"color": [0.0, 0.0, 0.0, 1.0]
		}
	},
	"screens": [
		{
			"scene": {
				"directionalLight": {
					"isShadowCaster": true,
					"isLightCaster": true,
					"shadowQuality": 1
				},
				"shadowPlane": {
					"height": -0.05,
					"orientation": "Y_UP"
				}
			}
		}
	]
}
)";

// Compact, on one line. The replace handler matters because the library's default throws on
// strings that are not valid UTF-8.
std::string dumped(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Reads typed values out of a document without letting the JSON library throw: the first value of a wrong type
// stops the read (every later call does nothing) and is logged once.
class Reader {
public:
    // Nothing sets this back to true, so one reader serves one document.
    bool ok = true;

    // Null stands for three cases: an earlier failure, a parent that is no object, or a missing
    // key. A member whose value is JSON null is still found, so `"enable": null` counts as a wrong
    // type, not as absent. The pointer leads into the document and is valid only as long as that
    // is.
    const json* find(const json& object, const char* key) const {
        if (!ok || !object.is_object()) {
            return nullptr;
        }
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    void fail(const char* key, const char* expected, const json& found) {
        Logger::warn("ApplicationConfig::from_json() -> type must be {}, but is {} : {}", expected, found.type_name(),
                     key);
        ok = false;
    }

    // As in the other readers, `out` is written only on success, so the caller's default survives
    // an absent key or a wrong type.
    void boolean(const json& object, const char* key, bool& out) {
        if (const json* v = find(object, key)) {
            if (v->is_boolean()) {
                out = v->get<bool>();
            } else {
                fail(key, "boolean", *v);
            }
        }
    }

    // Numbers or booleans (true reads as 1).
    bool numeric(const json& object, const char* key, double& out) {
        const json* v = find(object, key);
        if (!v) {
            return false;
        }
        if (v->is_boolean()) {
            out = v->get<bool>() ? 1.0 : 0.0;
        } else if (v->is_number()) {
            out = v->get<double>();
        } else {
            fail(key, "number", *v);
            return false;
        }
        return true;
    }

    void real(const json& object, const char* key, float& out) {
        // Stays uninitialised unless `numeric` returns true, so it must not be read outside the
        // branch.
        double d;
        if (numeric(object, key, d)) {
            out = float(d);
        }
    }

    void integer(const json& object, const char* key, int32_t& out) {
        const json* v = find(object, key);
        if (!v) {
            return;
        }
        // True for signed and unsigned values alike. The unsigned ones are split off below because
        // a value above the signed 64-bit range would turn negative if read as `int64_t`;
        // 3000000000 is stored as 2147483647.
        if (v->is_number_integer()) {
            // Out-of-range values saturate instead of wrapping.
            if (v->is_number_unsigned()) {
                out = int32_t(std::min<uint64_t>(v->get<uint64_t>(), uint64_t(std::numeric_limits<int32_t>::max())));
            } else {
                out = int32_t(std::clamp<int64_t>(v->get<int64_t>(), std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
            }
            return;
        }
        double d;
        if (numeric(object, key, d)) {
            // Converting a double outside the target's range is undefined in C++, hence the clamp
            // before the cast. The cast drops the fraction: 2.9 becomes 2, and 1e12 becomes
            // 2147483647.
            out = std::isfinite(d) ? int32_t(std::clamp(d, double(std::numeric_limits<int32_t>::min()),
                                                        double(std::numeric_limits<int32_t>::max())))
                                   : 0;
        }
    }

    // Numbers only.
    void number(const json& object, const char* key, double& out) {
        if (const json* v = find(object, key)) {
            if (v->is_number()) {
                out = v->get<double>();
            } else {
                fail(key, "number", *v);
            }
        }
    }

    void string(const json& object, const char* key, std::string& out) {
        if (const json* v = find(object, key)) {
            if (v->is_string()) {
                out = v->get<std::string>();
            } else {
                fail(key, "string", *v);
            }
        }
    }

    // An array of strings, an object of strings or one string; elements are appended until one is not a string.
    void strings(const json& object, const char* key, std::vector<std::string>& out) {
        const json* v = find(object, key);
        // Null counts as an empty list here, unlike in the scalar readers. Entries are added
        // behind what `out` already holds; nothing is cleared.
        if (!v || v->is_null()) {
            return;
        }
        auto take = [&](const json& element) {
            if (!element.is_string()) {
                fail(key, "string", element);
                return false;
            }
            out.push_back(element.get<std::string>());
            return true;
        };
        if (v->is_array() || v->is_object()) {
            for (const json& element : *v) {
                if (!take(element)) {
                    return;
                }
            }
        } else {
            take(*v);
        }
    }

    // An array of N numbers, or an object holding every one of `names`; any other form is ignored.
    template <size_t N>
    void vector(const json& object, const char* key, const char* const (&names)[N], std::array<float, N>& out) {
        const json* v = find(object, key);
        if (!v) {
            return;
        }
        // Filled completely before `out` is touched, so a bad third component cannot leave a
        // half-changed vector. A mismatch does not set `ok` to false either: for a three-part
        // colour, `[1, 0.5]` has size 2, the default stays and reading goes on.
        std::array<float, N> read{};
        if (v->is_array()) {
            if (v->size() != N) {
                return;
            }
            for (size_t i = 0; i < N; ++i) {
                if (!(*v)[i].is_number()) {
                    return;
                }
                read[i] = (*v)[i].get<float>();
            }
        } else if (v->is_object()) {
            for (size_t i = 0; i < N; ++i) {
                auto it = v->find(names[i]);
                if (it == v->end() || !it->is_number()) {
                    return;
                }
                read[i] = it->template get<float>();
            }
        } else {
            return;
        }
        out = read;
    }
};

constexpr const char* kRGBA[4] = {"r", "g", "b", "a"};
constexpr const char* kRGB[3] = {"r", "g", "b"};
constexpr const char* kXYZ[3] = {"x", "y", "z"};
constexpr const char* kRect[4] = {"left", "bottom", "width", "height"};

// Works without the reader, so an unsuitable parameter is dropped and the rest of the document is
// still read.
void readParameter(const std::string& name, const json& value, ApplicationConfig::Screen& screen) {
    ApplicationConfig::ManipulatorParameter p;
    p.name = name;
    if (value.is_boolean()) {
        p.kind = ApplicationConfig::ManipulatorParameter::BOOL;
        p.value.b = value.get<bool>();
    } else if (value.is_number()) {
        p.kind = ApplicationConfig::ManipulatorParameter::FLOAT;
        p.value.f[0] = value.get<float>();
    } else if (value.is_array()) {
        const size_t n = value.size();
        // The empty array needs its own test, since `all_of` is true for an empty range.
        if (n < 1 || n > 3 || !std::all_of(value.begin(), value.end(), [](const json& e) { return e.is_number(); })) {
            return;
        }
        // For arrays the kind is the element count: `[1, 2, 3]` gives kind 3 with `f[0]` to `f[2]`
        // filled.
        p.kind = int32_t(n);
        for (size_t i = 0; i < n; ++i) {
            p.value.f[i] = value[i].get<float>();
        }
    } else {
        // Doubled braces print as single ones, so a parameter `mode` with the value "fast" is
        // logged as { mode, "fast" }.
        Logger::info("ApplicationConfig::from_json() -> unsupported camera manipulator parameter type : {{ {}, {} }}",
                     name, dumped(value));
        return;
    }
    screen.manipulatorParameters.push_back(std::move(p));
}

void readParameters(const json& parameters, ApplicationConfig::Screen& screen) {
    if (parameters.is_object()) {
        // The library keeps object members in ascending byte order of their names.
        for (auto it = parameters.begin(); it != parameters.end(); ++it) {
            readParameter(it.key(), it.value(), screen);
        }
    } else if (parameters.is_array()) {
        for (size_t i = 0; i < parameters.size(); ++i) {
            // Array elements are named by position: `[0.5, true]` gives a float called 0 and a
            // boolean called 1.
            readParameter(std::to_string(i), parameters[i], screen);
        }
    } else {
        readParameter(std::string(), parameters, screen);
    }
}

void readCamera(Reader& r, const json& camera, ApplicationConfig::Screen& s) {
    if (const json* manipulator = r.find(camera, "manipulator")) {
        if (!manipulator->is_object()) {
            r.fail("manipulator", "object", *manipulator);
            return;
        }
        const json* type = r.find(*manipulator, "type");
        if (!type || !type->is_string()) {
            // Once a manipulator is given its type is required. A missing one is reported through
            // an empty `json()`, which the log shows as null.
            r.fail("type", "string", type ? *type : json());
            return;
        }
        s.manipulatorType = type->get<std::string>();
        if (const json* parameters = r.find(*manipulator, "parameters")) {
            readParameters(*parameters, s);
        }
    }
    const json* projection = r.find(camera, "projection");
    // The four members count only together: a projection without `zFar` is ignored as a whole,
    // without a warning. If they are all there but one has the wrong type, those read before it
    // are kept.
    if (projection && projection->is_object() && projection->contains("fov") && projection->contains("direction") &&
        projection->contains("zNear") && projection->contains("zFar")) {
        r.number(*projection, "fov", s.fov);
        r.string(*projection, "direction", s.fovDirection);
        r.number(*projection, "zNear", s.zNear);
        r.number(*projection, "zFar", s.zFar);
    }
}

void readScene(Reader& r, const json& scene, ApplicationConfig::Screen& s) {
    if (const json* ibl = r.find(scene, "IBL")) {
        // Set before the checks, so it stays true when `data` turns out to be missing and the read
        // fails.
        s.iblEnabled = true;
        if (!ibl->is_object()) {
            r.fail("IBL", "object", *ibl);
            return;
        }
        const json* data = r.find(*ibl, "data");
        if (!data || !data->is_string()) {
            r.fail("data", "string", data ? *data : json());
            return;
        }
        s.iblData = data->get<std::string>();
        r.boolean(*ibl, "enable", s.iblEnabled);
    }
    if (const json* skybox = r.find(scene, "skybox")) {
        // No object check is needed: `find` yields nothing on other types, so `"skybox": true`
        // switches the skybox on with its defaults. The light, shadow plane, view and
        // post-processor sections act the same way, while `IBL` insists on an object.
        s.skyboxEnabled = true;
        r.string(*skybox, "data", s.skyboxData);
        r.vector(*skybox, "color", kRGBA, s.skyboxColor);
        r.boolean(*skybox, "enable", s.skyboxEnabled);
    }
    if (const json* light = r.find(scene, "directionalLight")) {
        s.lightEnabled = true;
        r.vector(*light, "direction", kXYZ, s.lightDirection);
        r.vector(*light, "color", kRGB, s.lightColor);
        r.real(*light, "intensity", s.lightIntensity);
        r.real(*light, "sunAngularRadius", s.sunAngularRadius);
        r.real(*light, "sunHaloSize", s.sunHaloSize);
        r.integer(*light, "shadowQuality", s.shadowQuality);
        r.boolean(*light, "isShadowCaster", s.isShadowCaster);
        r.boolean(*light, "isSun", s.isSun);
        // Must stay last, after the assignment that switched the light on. A wrong type further
        // up, such as a string for `intensity`, stops the read before this line, and the light
        // then stays enabled.
        r.boolean(*light, "enable", s.lightEnabled);
    }
    if (const json* plane = r.find(scene, "shadowPlane")) {
        s.shadowPlaneEnabled = true;
        r.real(*plane, "offset", s.shadowPlaneOffset);
        // Starts empty and local, so an absent or unknown orientation matches neither name and
        // leaves the default alone.
        std::string orientation;
        r.string(*plane, "orientation", orientation);
        if (orientation == "Y_UP") {
            s.shadowPlaneOrientation = 0;
        } else if (orientation == "Z_UP") {
            s.shadowPlaneOrientation = 1;
        }
        r.boolean(*plane, "enable", s.shadowPlaneEnabled);
    }
}

void readScreen(Reader& r, const json& element, ApplicationConfig::Screen& s) {
    // The caller has already appended the screen, so an element that is no object still yields one
    // with default settings.
    if (!element.is_object()) {
        return;
    }
    r.vector(element, "viewport", kRect, s.viewport);
    if (const json* camera = r.find(element, "camera")) {
        readCamera(r, *camera, s);
    }
    if (const json* scene = r.find(element, "scene")) {
        readScene(r, *scene, s);
    }
    if (const json* view = r.find(element, "view")) {
        s.viewEnabled = true;
        r.integer(*view, "sampleCount", s.sampleCount);
        r.boolean(*view, "isEnableShadow", s.isEnableShadow);
        r.boolean(*view, "isEnableToneMapping", s.isEnableToneMapping);
        r.boolean(*view, "enable", s.viewEnabled);
    }
    if (const json* post = r.find(element, "postProcessor")) {
        s.postProcessorEnabled = true;
        r.string(*post, "type", s.postProcessorType);
        r.boolean(*post, "enable", s.postProcessorEnabled);
    }
    if (const json* gesture = r.find(element, "gesture")) {
        r.strings(*gesture, "recognizers", s.recognizers);
        r.strings(*gesture, "receivers", s.receivers);
    }
    if (const json* lock = r.find(element, "lock")) {
        r.strings(*lock, "lock", s.lockGestures);
        r.strings(*lock, "unlock", s.unlockGestures);
    }
    r.boolean(element, "isInteractable", s.isInteractable);
}

} // namespace

// A default provider exists from the start, so `provider` is not null until `setProvider` is given
// null.
ApplicationConfig::ApplicationConfig() : owned(std::make_unique<ApplicationConfigProvider>()) {
    provider = owned.get();
}

ApplicationConfig::~ApplicationConfig() = default;

void ApplicationConfig::setProvider(ApplicationConfigProvider* p, bool owns) {
    // The same provider again changes only who owns it. This needs its own branch because
    // resetting a `unique_ptr` to the pointer it already holds would delete the object and keep
    // the dangling pointer.
    if (p == provider) {
        // The object is released without being deleted, and deleting it becomes the caller's task.
        if (!owns && owned) {
            (void)owned.release();
        } else if (owns && !owned) {
            owned.reset(p);
        }
        return;
    }
    provider = p;
    // Deletes the previous provider if it was owned; one that was only borrowed is left alone.
    // `owned` is therefore either empty or equal to `provider`.
    owned.reset(owns ? p : nullptr);
}

std::string_view ApplicationConfig::builtIn() {
    // The view points at a constant with static storage, so it stays valid for the whole run.
    return kBuiltIn;
}

bool ApplicationConfig::parse(std::string_view text, ApplicationConfig& config) {
    // The last two arguments turn exceptions off and refuse comments. Malformed text then comes
    // back as a discarded value instead of a throw.
    const json document = json::parse(text.begin(), text.end(), nullptr, false, false);
    if (document.is_discarded()) {
        Logger::warn("ApplicationConfig::parse() -> malformed JSON : {} bytes", text.size());
        return false;
    }
    return from_json(document, config);
}

bool ApplicationConfig::from_json(const json& document, ApplicationConfig& config) {
    // A document that is an array or a plain value counts as an empty configuration: the answer is
    // true and `config` is unchanged.
    if (!document.is_object()) {
        return true;
    }
    // Shared by the three sections below, so a number among the loaders also keeps the renderer
    // and the screens from being read.
    Reader r;
    if (const json* resource = r.find(document, "resource")) {
        r.strings(*resource, "loaders", config.loaders);
    }
    if (const json* renderer = r.find(document, "renderer")) {
        if (const json* clear = r.find(*renderer, "clearOptions")) {
            // At least one of the three members has to be there; `{"enable": true}` alone has no
            // effect.
            if (clear->is_object() && (clear->contains("color") || clear->contains("clear") ||
                                       clear->contains("discard"))) {
                config.clearEnabled = true;
                r.vector(*clear, "color", kRGBA, config.clearColor);
                r.boolean(*clear, "clear", config.clear);
                r.boolean(*clear, "discard", config.discard);
                r.boolean(*clear, "enable", config.clearEnabled);
            }
        }
    }
    if (const json* screens = r.find(document, "screens")) {
        auto add = [&](const json& element) {
            // Appended first and filled in place, so a screen whose read fails stays in the list
            // with what it got. The reference from `back()` is used at once, before another append
            // could move the elements.
            config.screens.emplace_back();
            readScreen(r, element, config.screens.back());
            return r.ok;
        };
        // An object works like an array of its member values, taken in the order of their names,
        // which are otherwise unused.
        if (screens->is_array() || screens->is_object()) {
            for (const json& element : *screens) {
                if (!add(element)) {
                    break;
                }
            }
        } else if (!screens->is_null()) {
            add(*screens);
        }
    }
    // False can leave `config` partly filled. Loaders and screens are appended, so reading two
    // documents into one `config` adds up their lists: one screen each gives two.
    return r.ok;
}

bool ApplicationConfig::load(Context* context, const std::string& path, ApplicationConfig& config) {
    std::string resolved;
    // An unresolved path returns false with no log line from here, unlike the failures below.
    if (!context || !context->getResourceManager()->resolvePath(path, resolved)) {
        return false;
    }
    std::ifstream in(resolved, std::ios::binary);
    if (!in) {
        Logger::warn("ApplicationConfig::load() -> cannot read : {}", resolved);
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const json document = json::parse(text, nullptr, false, false);
    if (document.is_discarded()) {
        Logger::warn("ApplicationConfig::load() -> malformed JSON : {}", resolved);
        return false;
    }
    return from_json(document, config);
}

} // namespace Tulm
