// The records of the AR appendices, configurations and POI style, and of the embedded object settings.
#include "studio/ar/ARRecords.h"

#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/ObjectConfigAR.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/ar/PathFinderContext.h"
#include "studio/ar/detail/ARKeys.h"
#include "studio/document/Appendix.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/schema/DocumentHolder.h"

namespace Tulm::Studio::IntegrationUI {

using ARKeys::json;
using ARKeys::ordered_json;
using ARKeys::Reader;

namespace {

// An appendix keeps what it has under a key that does not read: a line per key names its owner.
bool finishAppendix(const Appendix& appendix, const Reader& keys, const char* className) {
    // The result is true even when keys failed: a bad key costs its own value, not the appendix.
    // An appendix without an owner is reported under an empty name.
    ARKeys::warnKept(className, appendix.owner ? appendix.owner->name : std::string(), keys);
    return true;
}

// The configuration's document is its settings: the format writes its own keys into the object, and reads them
// from the whole object (a key it does not hold is dropped, one it lacks takes the default).
template <typename Config> void writeDocument(const Config& config, ordered_json& out) {
    // Runs after the identity keys are in `out` and adds to the same object; a configuration
    // without a document is written with its identity alone.
    if (config.document) {
        config.document->toJson(out);
    }
}

// `initialize` comes first, so the document is looked for only after the configuration has been
// set up; one that still has none keeps just the identity its caller read.
template <typename Config> void readDocument(Config& config, const json& record) {
    config.initialize();
    if (config.document) {
        config.document->fromJson(record);
    }
}

// Every live object of the class in the project, each written into a fresh value of the list.
template <typename T> void writeConfigurations(const Project* project, ordered_json& out) {
    // A key just made by `out[...]` is null, so it is turned into a list before the project is
    // tested: without a project the file holds an empty list, not a null.
    if (!out.is_array()) {
        out = ordered_json::array();
    }
    if (!project) {
        return;
    }
    for (const Statable* object : project->typeIndex().objectsOf(typeid(T))) {
        if (!Statable::checkAlive(object)) {
            continue;
        }
        ordered_json element;
        // The static cast relies on the type index listing only objects of class `T` under its
        // type. An element whose writer returns false is dropped, and the list goes on.
        if (Record<T, ProjectFileDialect>::write(static_cast<const T&>(*object), element, nullptr)) {
            out.push_back(std::move(element));
        }
    }
}

// The configurations of a list: each found or made by its uuid, with every pending bit set, read and linked; one
// with a key that does not read is kept with that key's default (its reader says which).
template <typename T> void readConfigurations(const json& record, const char* key, Provider* provider) {
    // A missing key is silent and one that is no list is warned about; either way the
    // configurations already in the project stay untouched.
    const json* list = Json::member(record, key);
    if (!list) {
        return;
    }
    if (!list->is_array()) {
        Tulm::Logger::warn("AppendixARProject::read() -> skipped, {} is not a list", key);
        return;
    }
    for (const json& element : *list) {
        // An element that resolves to nothing, or to an object of another class, is skipped and
        // the rest are still read.
        Identifiable* object = Records::resolveRecord(provider, typeid(T), element);
        auto* config = dynamic_cast<T*>(object);
        if (!config) {
            continue;
        }
        Record<T, ProjectFileDialect>::read(*config, element, provider, nullptr);
        // Attached only after its keys are read, so the provider gets a filled configuration.
        // `provider` is used without a test here: the caller must have one.
        provider->attach(config);
    }
}

// Shared by the layer's own reader and the path finder configuration's, so both take the same
// keys. A key added here also belongs in the layer's `write`.
void readLayerKeys(Tulm::Route::RoutePathConfig::Layer& layer, Reader& keys) {
    keys.text("layer", layer.layer);
    keys.flag("checkRegion", layer.checkRegion);
    keys.flag("checkLOS", layer.checkLOS);
}

// A missing key and a failed link differ: without the key the current pointer stays, while a value
// that resolves to no `T` gives null and so clears the choice.
template <typename T> T* resolvePointer(Reader& keys, const char* key, T* current) {
    const json* value = keys.member(key);
    if (!value) {
        return current;
    }
    return dynamic_cast<T*>(ARKeys::resolveLink(keys.provider, typeid(T), *value));
}

} // namespace

// The keys go straight into `out`, not under a key of their own. That lets `AppendixARModel` place
// them beside its `classId` and `fsm`, and it means none of these names may be used twice there.
bool Record<ObjectConfigAR, ProjectFileDialect>::write(const ObjectConfigAR& config, ordered_json& out,
                                                       const void*) {
    ARKeys::writeFloat(out["renderingRange"], config.renderingRange);
    ARKeys::writeFloat(out["actionRange"], config.actionRange);
    out["visibility"] = config.visibility;
    Records::writeReference(config.customRange, out["customRange"]);
    return true;
}

// Takes the caller's reader instead of making one, so that a failed key inside a model's record
// ends up in the warning that names the model's owner.
void ARKeys::readObjectConfigKeys(ObjectConfigAR& config, Reader& keys) {
    keys.number("renderingRange", config.renderingRange);
    keys.number("actionRange", config.actionRange);
    keys.code("visibility", config.visibility, ObjectConfigAR::Around, ObjectConfigAR::Always);
    keys.reference("customRange", config.customRange, typeid(GeometryItem));
}

bool Record<ObjectConfigAR, ProjectFileDialect>::read(ObjectConfigAR& config, const json& record,
                                                      Provider* provider, void*) {
    Reader keys(record, provider);
    ARKeys::readObjectConfigKeys(config, keys);
    // Unlike the appendices' readers, this one reports a failed key to its caller; the keys that
    // did read are already in `config` by then.
    return keys.ok();
}

bool Record<Tulm::Route::RoutePathConfig::Layer, ProjectFileDialect>::write(
    const Tulm::Route::RoutePathConfig::Layer& layer, ordered_json& out, const void*) {
    out["layer"] = layer.layer;
    out["checkRegion"] = layer.checkRegion;
    out["checkLOS"] = layer.checkLOS;
    return true;
}

bool Record<Tulm::Route::RoutePathConfig::Layer, ProjectFileDialect>::read(Tulm::Route::RoutePathConfig::Layer& layer,
                                                                           const json& record, Provider* provider,
                                                                           void*) {
    // Refused before a reader is made, with `layer` untouched. For an object, false means that
    // some key failed, and the others have been taken over all the same.
    if (!record.is_object()) {
        return false;
    }
    Reader keys(record, provider);
    readLayerKeys(layer, keys);
    return keys.ok();
}

bool Record<AppendixARStage, ProjectFileDialect>::write(const AppendixARStage& appendix, ordered_json& out,
                                                        const void* options) {
    // The base record comes first, then the keys in the order of these lines: `ordered_json` keeps
    // the order of insertion, so moving a line changes the order in the saved file.
    Record<Appendix, ProjectFileDialect>::write(appendix, out, options);
    Records::writeReference(appendix.indicatorConfig, out["indicatorConfig"]);
    Records::writeReference(appendix.pathFinderConfig, out["pathFinderConfig"]);
    Records::writeReference(appendix.poiConfig, out["poiConfig"]);
    Records::writeReference(appendix.map, out["map"]);
    Records::writeReference(appendix.ibl, out["ibl"]);
    Records::writeReference(appendix.hf, out["hf"]);
    return true;
}

bool Record<AppendixARStage, ProjectFileDialect>::read(AppendixARStage& appendix, const json& record,
                                                       Provider* provider, void* context) {
    Reader keys(record, provider);
    if (!Record<Appendix, ProjectFileDialect>::read(appendix, record, provider, context)) {
        // A failure of the base record is noted under this one key and reading goes on, so the
        // stage still gets its own references.
        keys.fail("immutable");
    }
    keys.reference("indicatorConfig", appendix.indicatorConfig, typeid(IndicatorConfigAR));
    keys.reference("pathFinderConfig", appendix.pathFinderConfig, typeid(PathFinderConfigAR));
    keys.reference("poiConfig", appendix.poiConfig, typeid(POIConfigAR));
    // The three assets are asked for by class alone. Which kind of asset fits which field is
    // decided in the panel, by the filter of its finder, and is not tested again here.
    keys.reference("map", appendix.map, typeid(Asset));
    keys.reference("ibl", appendix.ibl, typeid(Asset));
    keys.reference("hf", appendix.hf, typeid(Asset));
    return finishAppendix(appendix, keys, "AppendixARStage");
}

bool Record<AppendixARModel, ProjectFileDialect>::write(const AppendixARModel& appendix, ordered_json& out,
                                                        const void* options) {
    Record<Appendix, ProjectFileDialect>::write(appendix, out, options);
    out["classId"] = appendix.classId;
    // Written into the appendix's own object, so the settings lie flat between `classId` and
    // `fsm`; the reader below expects them there.
    Record<ObjectConfigAR, ProjectFileDialect>::write(appendix.objectConfig, out, options);
    ARKeys::writeUuid(out["fsm"], appendix.fsm);
    return true;
}

bool Record<AppendixARModel, ProjectFileDialect>::read(AppendixARModel& appendix, const json& record,
                                                       Provider* provider, void* context) {
    Reader keys(record, provider);
    if (!Record<Appendix, ProjectFileDialect>::read(appendix, record, provider, context)) {
        keys.fail("immutable");
    }
    keys.text("classId", appendix.classId);
    // Uses the same `keys` as the lines around it, so one warning covers the appendix and its
    // embedded settings.
    ARKeys::readObjectConfigKeys(appendix.objectConfig, keys);
    keys.uuid("fsm", appendix.fsm);
    return finishAppendix(appendix, keys, "AppendixARModel");
}

bool Record<AppendixARCustomRange, ProjectFileDialect>::write(const AppendixARCustomRange& appendix,
                                                              ordered_json& out, const void* options) {
    Record<Appendix, ProjectFileDialect>::write(appendix, out, options);
    Records::writeReference(appendix.customRange, out["customRange"]);
    return true;
}

bool Record<AppendixARCustomRange, ProjectFileDialect>::read(AppendixARCustomRange& appendix, const json& record,
                                                             Provider* provider, void* context) {
    Reader keys(record, provider);
    if (!Record<Appendix, ProjectFileDialect>::read(appendix, record, provider, context)) {
        keys.fail("immutable");
    }
    // The target must be a `GeometryItem`, the same rule as for the `customRange` of the object
    // settings.
    keys.reference("customRange", appendix.customRange, typeid(GeometryItem));
    return finishAppendix(appendix, keys, "AppendixARCustomRange");
}

bool Record<IndicatorConfigAR, ProjectFileDialect>::write(const IndicatorConfigAR& config, ordered_json& out,
                                                          const void* options) {
    Record<Identifiable, ProjectFileDialect>::write(config, out, options);
    // The identity is written before the document, and both share one object: the document's keys
    // must not reuse the identity's names, or they would overwrite them.
    writeDocument(config, out);
    return true;
}

bool Record<IndicatorConfigAR, ProjectFileDialect>::read(IndicatorConfigAR& config, const json& record,
                                                         Provider* provider, void* context) {
    // A reader is made only on failure, just to carry the key into the warning, since the document
    // reads its own keys. The settings are read either way, and the result is true.
    if (!Record<Identifiable, ProjectFileDialect>::read(config, record, provider, context)) {
        Reader keys(record, provider);
        keys.fail("name");
        ARKeys::warnKept("IndicatorConfigAR", config.name, keys);
    }
    readDocument(config, record);
    return true;
}

bool Record<POIConfigAR, ProjectFileDialect>::write(const POIConfigAR& config, ordered_json& out,
                                                    const void* options) {
    Record<Identifiable, ProjectFileDialect>::write(config, out, options);
    writeDocument(config, out);
    return true;
}

bool Record<POIConfigAR, ProjectFileDialect>::read(POIConfigAR& config, const json& record, Provider* provider,
                                                   void* context) {
    // The same steps as for `IndicatorConfigAR`: a failed identity is reported and the document is
    // read regardless.
    if (!Record<Identifiable, ProjectFileDialect>::read(config, record, provider, context)) {
        Reader keys(record, provider);
        keys.fail("name");
        ARKeys::warnKept("POIConfigAR", config.name, keys);
    }
    readDocument(config, record);
    return true;
}

bool Record<PathFinderConfigAR, ProjectFileDialect>::write(const PathFinderConfigAR& config, ordered_json& out,
                                                           const void* options) {
    Record<Identifiable, ProjectFileDialect>::write(config, out, options);
    // These settings are a plain struct and not a document, so each key is spelled out here and
    // again in the reader; a new setting needs a line in both.
    const Tulm::Route::RoutePathConfig& c = config.config;
    out["searchAroundStart"] = c.searchAroundStart;
    out["searchAroundEnd"] = c.searchAroundEnd;
    ARKeys::writeFloat(out["pathSearchRadius"], c.pathSearchRadius);
    out["startPointInObject"] = c.startPointInObject;
    out["endPointInObject"] = c.endPointInObject;
    out["stepBackOnTransition"] = c.stepBackOnTransition;
    ARKeys::writeFloat(out["stepBackDistance"], c.stepBackDistance);
    out["use4DirectionSearch"] = c.use4DirectionSearch;
    ordered_json& layers = out["layers"];
    // Set to a list at once, so that a configuration without layers is saved as an empty list: the
    // reader counts a null as a failed key. The reference `layers` points into `out`, whose
    // members `ordered_json` keeps in a vector, so no key may be added to `out` while it is in
    // use.
    layers = ordered_json::array();
    for (const Tulm::Route::RoutePathConfig::Layer& layer : c.layers) {
        ordered_json element;
        Record<Tulm::Route::RoutePathConfig::Layer, ProjectFileDialect>::write(layer, element, options);
        layers.push_back(std::move(element));
    }
    return true;
}

bool Record<PathFinderConfigAR, ProjectFileDialect>::read(PathFinderConfigAR& config, const json& record,
                                                          Provider* provider, void* context) {
    Reader keys(record, provider);
    if (!Record<Identifiable, ProjectFileDialect>::read(config, record, provider, context)) {
        keys.fail("name");
    }
    Tulm::Route::RoutePathConfig& c = config.config;
    keys.flag("searchAroundStart", c.searchAroundStart);
    keys.flag("searchAroundEnd", c.searchAroundEnd);
    keys.number("pathSearchRadius", c.pathSearchRadius);
    keys.flag("startPointInObject", c.startPointInObject);
    keys.flag("endPointInObject", c.endPointInObject);
    keys.flag("stepBackOnTransition", c.stepBackOnTransition);
    keys.number("stepBackDistance", c.stepBackDistance);
    keys.flag("use4DirectionSearch", c.use4DirectionSearch);
    // Files of this system always hold the list: a missing one is an empty one.
    c.layers.clear();
    if (const json* layers = keys.member("layers")) {
        if (!layers->is_array()) {
            keys.fail("layers");
        } else {
            c.layers.reserve(layers->size());
            // A layer with a key that does not read keeps that key's default; only one that is no object at all
            // has nothing to keep.
            for (size_t k = 0; k < layers->size(); ++k) {
                const json& element = (*layers)[k];
                // The position goes into the warning. Of three elements whose second is a number,
                // `layers[1]` is reported and two layers are kept, the third element becoming the
                // second layer.
                const std::string at = "layers[" + std::to_string(k) + "]";
                if (!element.is_object()) {
                    keys.fail(at);
                    continue;
                }
                Tulm::Route::RoutePathConfig::Layer layer;
                // Each layer has a reader of its own, because its keys are looked up in the
                // element and not in the whole record; `absorb` then carries its failures over
                // under the layer's position.
                Reader inner(element, provider);
                readLayerKeys(layer, inner);
                keys.absorb(at.c_str(), inner);
                c.layers.push_back(std::move(layer));
            }
        }
    }
    // A configuration has a name of its own to be reported under, so this does not go through
    // `finishAppendix`, which names the owner.
    ARKeys::warnKept("PathFinderConfigAR", config.name, keys);
    return true;
}

bool Record<POIStyleAR, ProjectFileDialect>::write(const POIStyleAR& style, ordered_json& out, const void* options) {
    Record<Identifiable, ProjectFileDialect>::write(style, out, options);
    Records::writeReference(style.atlas, out["atlas"]);
    Records::writeReference(style.signPOI, out["signPOI"]);
    return true;
}

bool Record<POIStyleAR, ProjectFileDialect>::read(POIStyleAR& style, const json& record, Provider* provider,
                                                  void* context) {
    Reader keys(record, provider);
    if (!Record<Identifiable, ProjectFileDialect>::read(style, record, provider, context)) {
        // Noted and passed over, so the style's two asset references are read even when its
        // identity is not.
        keys.fail("name");
    }
    keys.reference("atlas", style.atlas, typeid(Asset));
    keys.reference("signPOI", style.signPOI, typeid(Asset));
    ARKeys::warnKept("POIStyleAR", style.name, keys);
    return true;
}

bool Record<AppendixARProject, ProjectFileDialect>::write(const AppendixARProject& appendix, ordered_json& out,
                                                          const void* options) {
    Record<Appendix, ProjectFileDialect>::write(appendix, out, options);
    // These three say which configuration is chosen; the lists below hold the configurations
    // themselves, including those nobody has chosen.
    Records::writeReference(appendix.indicatorConfig, out["indicatorConfig"]);
    Records::writeReference(appendix.pathFinderConfig, out["pathFinderConfig"]);
    Records::writeReference(appendix.poiConfig, out["poiConfig"]);
    // The configurations of the appendix's own project, whichever project is current.
    const Project* project = appendix.project();
    writeConfigurations<IndicatorConfigAR>(project, out["indicatorConfigs"]);
    writeConfigurations<PathFinderConfigAR>(project, out["pathFinderConfigs"]);
    writeConfigurations<POIConfigAR>(project, out["poiConfigs"]);
    ordered_json& style = out["poiStyle"];
    // Null stands for no live style, and the writer below turns it into an object. `style` points
    // into `out` and has to be filled before the next key is added there.
    style = nullptr;
    if (Statable::checkAlive(appendix.poiStyle)) {
        Record<POIStyleAR, ProjectFileDialect>::write(*appendix.poiStyle, style, options);
    }
    if (appendix.misc) {
        // The document adds its keys to the appendix's own object, beside the ones written here,
        // and `fromJson` gets that same whole record back.
        appendix.misc->toJson(out);
    }
    const Tulm::Route::RouteRemoteClient* remote =
        appendix.pathFinder ? appendix.pathFinder->remoteClient.get() : nullptr;
    // The dots are part of the key, not a path into nested objects. Both keys are written even
    // without a remote client, as an empty text and a tolerance of 0.
    out["pathfinder.remote.url"] = remote ? remote->url : std::string();
    // JSON has no notation for infinity or not-a-number, so the tolerance passes through `finite`
    // first.
    out["pathfinder.remote.tolerance"] = Json::finite(remote ? remote->tolerance : 0.0);
    appendix.writeStateMachines(out["fsm"]);
    return true;
}

bool Record<AppendixARProject, ProjectFileDialect>::read(AppendixARProject& appendix, const json& record,
                                                         Provider* provider, void* context) {
    Reader keys(record, provider);
    if (!Record<Appendix, ProjectFileDialect>::read(appendix, record, provider, context)) {
        keys.fail("immutable");
    }
    if (provider) {
        // The lists are read before the three choices below, which link to their elements: the
        // other way round, a link could name a configuration that does not exist yet. Without a
        // provider there is nothing to resolve them with, and they are skipped.
        readConfigurations<IndicatorConfigAR>(record, "indicatorConfigs", provider);
        readConfigurations<PathFinderConfigAR>(record, "pathFinderConfigs", provider);
        readConfigurations<POIConfigAR>(record, "poiConfigs", provider);
    }
    appendix.indicatorConfig = resolvePointer(keys, "indicatorConfig", appendix.indicatorConfig);
    appendix.pathFinderConfig = resolvePointer(keys, "pathFinderConfig", appendix.pathFinderConfig);
    appendix.poiConfig = resolvePointer(keys, "poiConfig", appendix.poiConfig);
    // A missing or null style leaves the one the appendix has.
    if (const json* style = keys.member("poiStyle"); style && !style->is_null()) {
        auto* read = dynamic_cast<POIStyleAR*>(Records::resolveRecord(provider, typeid(POIStyleAR), *style));
        if (read) {
            Record<POIStyleAR, ProjectFileDialect>::read(*read, *style, provider, context);
            provider->attach(read);
        }
        // Assigned even when nothing came of the record: the null then makes the block below
        // create the default style.
        appendix.poiStyle = read;
    }
    // While a file is read, the provider's project is the one being filled, so it goes before the
    // appendix's own.
    Project* project = provider ? provider->project : appendix.project();
    // Reached with no style from the file and none from before, so a project that can create one
    // ends up with a style the panels can show. Only this new one is marked immutable here, with
    // its pending bits all set.
    if (!appendix.poiStyle && project) {
        appendix.poiStyle = project->create<POIStyleAR>("POIStyle (Default)");
        if (appendix.poiStyle) {
            appendix.poiStyle->state |= Statable::Immutable;
            appendix.poiStyle->pendingFlags = 0xFFFFFFFFu;
        }
    }
    if (appendix.misc) {
        appendix.misc->fromJson(record);
    }
    // Without a path finder both keys stay unread and are not reported as failed.
    if (appendix.pathFinder) {
        keys.text("pathfinder.remote.url", appendix.pathFinder->remoteClient->url);
        keys.number("pathfinder.remote.tolerance", appendix.pathFinder->remoteClient->tolerance);
    }
    // The state-machine project, kept as it stands: the editor takes it once the project is shown (the expansion's
    // project-loaded hook), not while the file is read, which may still fail. None is empty.
    const json* fsm = keys.member("fsm");
    // A missing key, a null, `{}` and `[]` all count as empty and are stored as `{}`, so
    // `appendix.fsm` is never null after a read. Anything else is copied whole, even a plain
    // number, without a look at its contents.
    const bool empty = !fsm || fsm->is_null() || ((fsm->is_object() || fsm->is_array()) && fsm->empty());
    appendix.fsm = std::make_unique<json>(empty ? json::object() : *fsm);
    return finishAppendix(appendix, keys, "AppendixARProject");
}

} // namespace Tulm::Studio::IntegrationUI
