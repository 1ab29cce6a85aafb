// The records of tours, courses and the AR items, of the embedded audio settings, and the registration of every
// AR record.
#include "studio/ar/ARRecords.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/ar/TourAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/ar/detail/ARKeys.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/LocaleString.h"
#include "studio/document/ModelItem.h"
#include "studio/document/Provider.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/Stage.h"
#include "studio/document/TypeFactoryRegistry.h"

namespace Tulm::Studio::IntegrationUI {

using ARKeys::json;
using ARKeys::ordered_json;
using ARKeys::Reader;

namespace {

// An item whose key does not read is kept: the key keeps its default (or the nearest valid code), a warning per
// key names the item, and the next save writes the item whole.
bool finishItem(const Item& item, const Reader& keys, const char* className) {
    // The result is true whatever keys has collected, so a record's read that ends here reports
    // success even after a bad key. Returning keys.ok() instead would turn one unreadable key into
    // a failed item.
    ARKeys::warnKept(className, item.name, keys);
    return true;
}

// The base Item keys sit in the same JSON object as the derived ones, so the base record reads
// from keys.object. A false from it is noted under "itemType" and not passed on, which lets the
// caller go on to its own keys.
void readItemKeys(Item& item, Reader& keys, void* context) {
    if (!Record<Item, ProjectFileDialect>::read(item, keys.object, keys.provider, context)) {
        keys.fail("itemType");
    }
}

// A matrix that does not read is noted under its key in the same way, and the remaining keys of
// the item are still read.
void readTransform(Item& item, Reader& keys) {
    if (!Records::readTransform(item, keys.object)) {
        keys.fail("transform");
    }
}

// Shared by the embedded settings and the standalone record. The reader passed in decides where
// failures collect, so this function neither reports nor returns them.
void readAudioKeys(AudioConfigAR& config, Reader& keys) {
    keys.number("volume", config.volume);
    keys.number("fadeIn", config.fadeIn);
    keys.number("fadeOut", config.fadeOut);
    keys.flag("isSpatial", config.isSpatial);
    keys.flag("isLoop", config.isLoop);
    // The last two arguments are the ends of the accepted codes. An enumerator added beyond either
    // end must move the bound here too, or a file holding it will not read back as it was written.
    keys.code("playerType", config.playerType, AudioConfigAR::Background, AudioConfigAR::Main);
    keys.code("spatialCurveType", config.spatialCurveType, AudioConfigAR::Smoothstep, AudioConfigAR::Inverse);
}

// "audioConfig" is always written; a file without it keeps the defaults. A key inside it that does not read is
// named "audioConfig.<key>".
void readAudioConfig(AudioConfigAR& config, Reader& keys) {
    const json* value = keys.member("audioConfig");
    if (!value) {
        return;
    }
    // A value of another kind, say a number or an array, counts as one failure under the outer
    // key, and config is left untouched.
    if (!value->is_object()) {
        keys.fail("audioConfig");
        return;
    }
    // The nested object gets a reader of its own because lookups go by key within one object. The
    // provider is handed on unchanged.
    Reader inner(*value, keys.provider);
    readAudioKeys(config, inner);
    // The inner reader is a local, so its failures would be lost without this step. A bad "volume"
    // reaches the item's warning as "audioConfig.volume".
    keys.absorb("audioConfig", inner);
}

void writeAudioConfig(const AudioConfigAR& config, ordered_json& out, const void* options) {
    ordered_json& value = out["audioConfig"];
    // The audio record keeps an object it is given and adds to it. Setting null first makes it
    // start from an empty object, so no key from an earlier value under this name survives.
    value = nullptr;
    Record<AudioConfigAR, ProjectFileDialect>::write(config, value, options);
}

void writeTransform(const Item& item, ordered_json& out) {
    Record<mat4, ProjectFileDialect>::write(item.getTransform(), out["transform"], nullptr);
}

// Writes the nodes as bare uuid strings in list order, replacing whatever out held. Entries that
// are not alive are skipped: a list of A, an empty entry and B gives two strings.
void writeUuidList(const CourseAR& course, ordered_json& out) {
    out = ordered_json::array();
    for (const GraphNodeItem* node : course.graphNodes) {
        if (Statable::checkAlive(node)) {
            out.push_back(uuidToBase64(node->uuid));
        }
    }
}

// A linked item as a uuid (a model) or {"type", "uuid"}; a type without a factory gives nothing.
Item* resolveLinked(const json& element, Provider* provider) {
    // A bare string carries no type, so it is looked up as a ModelItem. The other form names its
    // type and is resolved below.
    if (element.is_string()) {
        Identifiable* found = ARKeys::resolveLink(provider, typeid(ModelItem), element);
        return found ? found->asItem() : nullptr;
    }
    const json* type = Json::member(element, "type");
    // get_ref throws when the value is not a string, so the kind is checked before the name is
    // taken.
    if (!type || !type->is_string()) {
        return nullptr;
    }
    const TypeFactoryRegistry& registry = TypeFactoryRegistry::instance();
    const std::type_info& named = registry.typeByName(type->get_ref<const std::string&>());
    // Checked before the link is resolved, so an element with an unknown type name gives null here
    // and the caller leaves it out.
    if (!registry.find(named)) {
        return nullptr;
    }
    Identifiable* found = ARKeys::resolveLink(provider, named, element);
    return found ? found->asItem() : nullptr;
}

template <typename T> void registerReader() {
    ProjectDeserializer<T>::registerEntry();
}

template <typename T> void registerWriter() {
    ProjectSerializer<T>::registerEntry();
}

// The fold over the comma operator makes one call per type, from left to right.
template <typename... T> void registerReaders() {
    (registerReader<T>(), ...);
}

template <typename... T> void registerWriters() {
    (registerWriter<T>(), ...);
}

} // namespace

// An object already in out is kept and its other keys stay; anything else, null included, is
// replaced by an empty object.
bool Record<AudioConfigAR, ProjectFileDialect>::write(const AudioConfigAR& config, ordered_json& out, const void*) {
    if (!out.is_object()) {
        out = ordered_json::object();
    }
    ARKeys::writeFloat(out["volume"], config.volume);
    ARKeys::writeFloat(out["fadeIn"], config.fadeIn);
    ARKeys::writeFloat(out["fadeOut"], config.fadeOut);
    out["isSpatial"] = config.isSpatial;
    out["isLoop"] = config.isLoop;
    out["playerType"] = config.playerType;
    out["spatialCurveType"] = config.spatialCurveType;
    return true;
}

// Unlike the item records, this one returns false when any key failed. The keys that did read are
// already stored in config by then, so false does not mean that config is unchanged.
bool Record<AudioConfigAR, ProjectFileDialect>::read(AudioConfigAR& config, const json& value, Provider* provider,
                                                     void*) {
    if (!value.is_object()) {
        return false;
    }
    Reader keys(value, provider);
    readAudioKeys(config, keys);
    return keys.ok();
}

// The base Item keys are written first and the course's own follow in the same object.
// ordered_json keeps insertion order, so the order of these statements is the order of the keys in
// the file.
bool Record<CourseAR, ProjectFileDialect>::write(const CourseAR& course, ordered_json& out, const void* options) {
    Record<Item, ProjectFileDialect>::write(course, out, options);
    ARKeys::writeFloat(out["nextRange"], course.nextRange);
    // The dot is part of a flat key, not a path into a nested "active" object. The reader uses the
    // same literal names, so both sides must change together.
    out["active.indoor"] = course.activeIndoor;
    out["active.nextstep"] = course.activeNextstep;
    out["active.turnspot"] = course.activeTurnspot;
    out["active.ground"] = course.activeGround;
    writeUuidList(course, out["graphNodes"]);
    // ordered_json holds its members in a vector, so adding a key to out may move this value. The
    // reference must be finished with before "color" is added below.
    ordered_json& models = out["models"];
    models = ordered_json::array();
    for (const Item* item : course.models) {
        if (Statable::checkAlive(item)) {
            // The type goes beside the uuid because the list holds items in general, and
            // resolveLinked needs the name to look up the right kind. The graph nodes above share
            // one type and do without it.
            models.push_back(ordered_json{{"type", item->typeName()}, {"uuid", uuidToBase64(item->uuid)}});
        }
    }
    Record<float4, ProjectFileDialect>::write(course.color, out["color"], options);
    return true;
}

// Reads into an existing course. Both lists are emptied and rebuilt from the record, while a
// scalar key that fails is noted and reading goes on.
bool Record<CourseAR, ProjectFileDialect>::read(CourseAR& course, const json& record, Provider* provider,
                                                void* context) {
    Reader keys(record, provider);
    readItemKeys(course, keys, context);
    keys.number("nextRange", course.nextRange);
    keys.flag("active.indoor", course.activeIndoor);
    keys.flag("active.nextstep", course.activeNextstep);
    keys.flag("active.turnspot", course.activeTurnspot);
    keys.flag("active.ground", course.activeGround);
    // The two lists are always written; a file without one has none.
    course.graphNodes.clear();
    if (const json* nodes = keys.member("graphNodes")) {
        if (!nodes->is_array()) {
            keys.fail("graphNodes");
        } else {
            course.graphNodes.reserve(nodes->size());
            for (const json& element : *nodes) {
                // The type is fixed to GraphNodeItem, matching the bare uuids that writeUuidList
                // produces.
                Identifiable* found = ARKeys::resolveLink(provider, typeid(GraphNodeItem), element);
                // One that names nothing stays an empty entry, which the next write leaves out.
                course.graphNodes.push_back(found ? found->asGraphNodeItem() : nullptr);
            }
        }
    }
    // Cleared before the key is looked up, so a record without the key, or with something other
    // than an array, leaves no models from before.
    course.models.clear();
    if (const json* models = keys.member("models")) {
        if (!models->is_array()) {
            keys.fail("models");
        } else {
            course.models.reserve(models->size());
            for (const json& element : *models) {
                // An element that resolves to nothing is dropped at once and without a failure,
                // unlike a graph node, which keeps an empty place in its list.
                if (Item* item = resolveLinked(element, provider)) {
                    course.models.insert(item);
                }
            }
        }
    }
    keys.value("color", course.color);
    return finishItem(course, keys, "CourseAR");
}

// Courses are written whole inside the tour, not as links, so each element holds the full CourseAR
// record with its own node and model lists.
bool Record<TourAR, ProjectFileDialect>::write(const TourAR& tour, ordered_json& out, const void* options) {
    Record<Appendix, ProjectFileDialect>::write(tour, out, options);
    ordered_json& courses = out["courses"];
    // An array already under this key is kept and appended to, so out should come in without one
    // if the list is to hold just this tour's courses. The reference must not be used after the
    // keys below are added, since they may move it.
    if (!courses.is_array()) {
        courses = ordered_json::array();
    }
    for (const Reference& reference : tour.courses) {
        // A reference with no live course behind it adds nothing, so the array can be shorter than
        // tour.courses.
        if (const CourseAR* course = liveTargetOf<CourseAR>(reference)) {
            ordered_json element;
            // The record is built in a local and appended only when its write succeeds, so a
            // partly written course cannot enter the array. Moving it avoids copying the whole
            // course.
            if (Record<CourseAR, ProjectFileDialect>::write(*course, element, options)) {
                courses.push_back(std::move(element));
            }
        }
    }
    Records::writeReference(tour.customRange, out["customRange"]);
    Records::writeReference(tour.stage, out["stage"]);
    Records::writeReference(tour.preview, out["preview"]);
    return true;
}

// The courses come back as the tour layer's items: the list here is not read.
bool Record<TourAR, ProjectFileDialect>::read(TourAR& tour, const json& record, Provider* provider, void* context) {
    Reader keys(record, provider);
    // As with the items, a base record that does not read is noted and the references below are
    // still read.
    if (!Record<Appendix, ProjectFileDialect>::read(tour, record, provider, context)) {
        keys.fail("immutable");
    }
    keys.reference("stage", tour.stage, typeid(Stage));
    keys.reference("preview", tour.preview, typeid(Asset));
    keys.reference("customRange", tour.customRange, typeid(GeometryItem));
    // A tour is an appendix, not an Item, so finishItem does not fit and the warning takes its
    // owner's name. Without an owner the name is empty.
    ARKeys::warnKept("TourAR", tour.owner ? tour.owner->name : std::string(), keys);
    return true;
}

bool Record<VideoARItem, ProjectFileDialect>::write(const VideoARItem& video, ordered_json& out, const void* options) {
    Record<Item, ProjectFileDialect>::write(video, out, options);
    ARKeys::writeFloat(out["width"], video.width);
    ARKeys::writeFloat(out["height"], video.height);
    out["isVideoContainsAlphaMask"] = video.isVideoContainsAlphaMask;
    out["useBackface"] = video.useBackface;
    out["isInteractable"] = video.isInteractable;
    out["fit"] = video.fit;
    writeAudioConfig(video.audioConfig, out, options);
    // This config is written straight into out, beside the item's own keys, while the audio
    // settings have an object of their own. A key added to ObjectConfigAR therefore must not share
    // a name with a key of the items that embed it.
    Record<ObjectConfigAR, ProjectFileDialect>::write(video.objectConfig, out, options);
    Records::writeReference(video.asset, out["asset"]);
    writeTransform(video, out);
    out["autoRotate"] = video.autoRotate;
    return true;
}

// Keys are looked up by name, so the reading order need not follow the writing order: "autoRotate"
// is written last but read near the start.
bool Record<VideoARItem, ProjectFileDialect>::read(VideoARItem& video, const json& record, Provider* provider,
                                                   void* context) {
    Reader keys(record, provider);
    readItemKeys(video, keys, context);
    readTransform(video, keys);
    keys.code("autoRotate", video.autoRotate, VideoARItem::None, VideoARItem::Camera);
    keys.number("width", video.width);
    keys.number("height", video.height);
    keys.code("fit", video.fit, VideoARItem::Fill, VideoARItem::Cover);
    keys.flag("isVideoContainsAlphaMask", video.isVideoContainsAlphaMask);
    keys.flag("useBackface", video.useBackface);
    keys.flag("isInteractable", video.isInteractable);
    readAudioConfig(video.audioConfig, keys);
    ARKeys::readObjectConfigKeys(video.objectConfig, keys);
    keys.reference("asset", video.asset, typeid(Asset));
    return finishItem(video, keys, "VideoARItem");
}

// Follows the video's layout for the keys the two share: nested audio settings, flat object
// settings, the asset and the transform.
bool Record<AudioARItem, ProjectFileDialect>::write(const AudioARItem& audio, ordered_json& out, const void* options) {
    Record<Item, ProjectFileDialect>::write(audio, out, options);
    writeAudioConfig(audio.audioConfig, out, options);
    Record<ObjectConfigAR, ProjectFileDialect>::write(audio.objectConfig, out, options);
    Records::writeReference(audio.asset, out["asset"]);
    writeTransform(audio, out);
    return true;
}

// Uses the same helpers as the video, so a change to one of them alters how both items load.
bool Record<AudioARItem, ProjectFileDialect>::read(AudioARItem& audio, const json& record, Provider* provider,
                                                   void* context) {
    Reader keys(record, provider);
    readItemKeys(audio, keys, context);
    readTransform(audio, keys);
    readAudioConfig(audio.audioConfig, keys);
    ARKeys::readObjectConfigKeys(audio.objectConfig, keys);
    keys.reference("asset", audio.asset, typeid(Asset));
    return finishItem(audio, keys, "AudioARItem");
}

bool Record<InfoPanelARItem, ProjectFileDialect>::write(const InfoPanelARItem& panel, ordered_json& out,
                                                        const void* options) {
    Record<Item, ProjectFileDialect>::write(panel, out, options);
    out["infoPanelType"] = panel.infoPanelType;
    Record<LocaleString, ProjectFileDialect>::write(panel.text1, out["text1"], options);
    Record<float3, ProjectFileDialect>::write(panel.fontColor, out["fontColor"], options);
    Records::writeReference(panel.image1, out["image1"]);
    Records::writeReference(panel.header, out["header"]);
    Records::writeReference(panel.frame, out["frame"]);
    out["useFrame"] = panel.useFrame;
    out["useRoundedBorder"] = panel.useRoundedBorder;
    out["isInteractable"] = panel.isInteractable;
    out["autoRotate"] = panel.autoRotate;
    writeTransform(panel, out);
    Record<ObjectConfigAR, ProjectFileDialect>::write(panel.objectConfig, out, options);
    // The fsm is held as a plain uuid, not a Reference, so it is written without looking for a
    // live target.
    ARKeys::writeUuid(out["fsm"], panel.fsm);
    return true;
}

bool Record<InfoPanelARItem, ProjectFileDialect>::read(InfoPanelARItem& panel, const json& record, Provider* provider,
                                                       void* context) {
    Reader keys(record, provider);
    readItemKeys(panel, keys, context);
    // The style combo stores 200 + i for its eight entries, that is 200 to 207. These bounds must
    // cover that range, or a style chosen in the panel would change on loading.
    keys.code("infoPanelType", panel.infoPanelType, InfoPanelARItem::kFirstType, InfoPanelARItem::kLastType);
    keys.value("text1", panel.text1);
    keys.value("fontColor", panel.fontColor);
    keys.reference("image1", panel.image1, typeid(Asset));
    keys.reference("header", panel.header, typeid(Asset));
    keys.reference("frame", panel.frame, typeid(Asset));
    keys.flag("useFrame", panel.useFrame);
    keys.flag("useRoundedBorder", panel.useRoundedBorder);
    keys.flag("isInteractable", panel.isInteractable);
    keys.code("autoRotate", panel.autoRotate, InfoPanelARItem::None, InfoPanelARItem::Camera);
    readTransform(panel, keys);
    ARKeys::readObjectConfigKeys(panel.objectConfig, keys);
    keys.uuid("fsm", panel.fsm);
    return finishItem(panel, keys, "InfoPanelARItem");
}

// The reader and writer lists name the same sixteen types. A new record type belongs in both,
// since an entry in one alone would register only loading or only saving.
void registerARSerializers() {
    using Layer = Tulm::Route::RoutePathConfig::Layer;
    registerReaders<AppendixARStage, AppendixARModel, AppendixARCustomRange, CourseAR, TourAR, AudioConfigAR, Layer,
                    ObjectConfigAR, VideoARItem, AudioARItem, InfoPanelARItem, POIStyleAR, POIConfigAR,
                    PathFinderConfigAR, IndicatorConfigAR, AppendixARProject>();
    registerWriters<AppendixARStage, AppendixARModel, AppendixARCustomRange, CourseAR, TourAR, AudioConfigAR, Layer,
                    ObjectConfigAR, VideoARItem, AudioARItem, InfoPanelARItem, POIStyleAR, POIConfigAR,
                    PathFinderConfigAR, IndicatorConfigAR, AppendixARProject>();
}

} // namespace Tulm::Studio::IntegrationUI
