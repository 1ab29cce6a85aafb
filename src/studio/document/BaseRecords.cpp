// The project file's base records (Statable, Appendix, Identifiable, Item, Asset), the appendices that travel
// with their owner, and the value encodings many records share.
#include "studio/document/Appendix.h"
#include "studio/document/Asset.h"
#include "studio/document/Item.h"
#include "studio/document/LocaleString.h"
#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/RecordSupport.h"
#include "studio/document/SerializerRecords.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/TypeFactoryRegistry.h"
#include "studio/document/JsonRead.h"

#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Entry i names the text at index i of LocaleString::texts, for writing as for reading, so a
// changed order here would put texts under another language.
constexpr const char* LocaleKeys[LocaleString::Count] = {"en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP",
                                                         "fr_FR", "de_DE", "it_IT", "pt_BR", "es_ES"};

// A float goes into the file as the exact double it is, in the shortest text that reads back as that double.
template <typename T> void writeNumbers(const T* values, int count, ordered_json& out) {
    out = ordered_json::array();
    for (int i = 0; i < count; ++i) {
        out.push_back(Json::finite(static_cast<double>(values[i])));
    }
}

// Hands the components over as one array, which needs them to lie next to each other in memory
// from v[0] on.
template <typename V> void writeVector(const V& v, ordered_json& out) {
    writeNumbers(&v[0], static_cast<int>(V::SIZE), out);
}

template <typename V, typename T> bool readVector(V& v, const json& value, bool (*read)(const json&, T*, int)) {
    // The numbers go through a local array so that a value that does not read leaves `v` as it
    // was.
    T numbers[V::SIZE];
    if (!read(value, numbers, static_cast<int>(V::SIZE))) {
        return false;
    }
    for (size_t i = 0; i < V::SIZE; ++i) {
        v[i] = numbers[i];
    }
    return true;
}

// Storage order: the four columns one after another.
template <typename M> void writeMatrix(const M& m, ordered_json& out) {
    // The translation, column 3, thus ends up in elements 12 to 14 of the sixteen.
    out = ordered_json::array();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out.push_back(Json::finite(static_cast<double>(m[c][r])));
        }
    }
}

template <typename M, typename T> bool readMatrix(M& m, const json& value, bool (*read)(const json&, T*, int)) {
    T numbers[16];
    if (!read(value, numbers, 16)) {
        return false;
    }
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Mirrors writeMatrix: element 13, for instance, is c = 3, r = 1.
            m[c][r] = numbers[c * 4 + r];
        }
    }
    return true;
}

// Writes each appendix that is meant to be written and still alive with the writer of its class; one without
// a writer, or whose writer fails, is left out.
void writeAppendices(const Identifiable& owner, ordered_json& out, const void* options) {
    out = ordered_json::array();
    for (const Appendix* appendix : owner.appendices()) {
        if (!appendix->isSerializable() || !Statable::checkAlive(appendix)) {
            continue;
        }
        // The writer is chosen by the appendix's own class, since the list holds mixed kinds
        // behind the base pointer. `record` is made anew each round, so nothing of a failed writer
        // reaches the list.
        SerializerBase* writer = findProjectWriter(appendix->typeInfo());
        ordered_json record;
        if (writer && writer->serialize(mostDerived(appendix), &record, options)) {
            out.push_back(std::move(record));
        }
    }
}

// Each element names its class in "type"; one of no registered class, or without a reader, is skipped. An
// element whose class is attached already is read into that appendix.
bool readAppendices(Identifiable& owner, const json& list, Provider* provider) {
    if (!list.is_array()) {
        return false;
    }
    for (const json& element : list) {
        std::string typeName;
        // A malformed element fails the whole list, while an unknown class is only skipped, so a
        // file with appendices this build does not know can still be read. Appendices read before
        // the failure keep what they got.
        if (!element.is_object() || !Json::required(element, "type", typeName)) {
            return false;
        }
        const std::type_info& type = TypeFactoryRegistry::instance().typeByName(typeName);
        if (type == typeid(void)) {
            continue;
        }
        // The reader is looked up by the class of the appendix that came back, not by the name in
        // the file, so that it fits the object it is handed.
        Appendix* appendix = owner.appendix(type);
        DeserializerBase* reader = appendix ? findProjectReader(appendix->typeInfo()) : nullptr;
        if (!reader) {
            continue;
        }
        if (!reader->deserialize(mostDerived(appendix), &element, provider, nullptr)) {
            return false;
        }
    }
    return true;
}

// An absent key leaves the bit as it is; true sets it and false clears it, with the other bits of
// `state` untouched. With state 5 and bit 4, false gives 1.
bool readStateBit(const json& value, const char* key, uint32_t bit, uint32_t& state) {
    const json* member = Json::member(value, key);
    if (!member) {
        return true;
    }
    bool on = false;
    if (!Json::readBool(*member, on)) {
        return false;
    }
    state = on ? (state | bit) : (state & ~bit);
    return true;
}

} // namespace

// One pair of write and read per vector type. The number type of the local array in readVector
// follows from the reader named here, so float vectors take readFloats and double vectors
// readDoubles.
#define VECTOR_RECORD(V, readNumbers)                                                                                  \
    bool Record<V, ProjectFileDialect>::write(const V& v, ordered_json& out, const void*) {                            \
        writeVector(v, out);                                                                                           \
        return true;                                                                                                   \
    }                                                                                                                  \
    bool Record<V, ProjectFileDialect>::read(V& v, const json& value, Provider*, void*) {                              \
        return readVector(v, value, readNumbers);                                                                      \
    }

VECTOR_RECORD(float2, Json::readFloats)
VECTOR_RECORD(float3, Json::readFloats)
VECTOR_RECORD(float4, Json::readFloats)
VECTOR_RECORD(double2, Json::readDoubles)
VECTOR_RECORD(double3, Json::readDoubles)
VECTOR_RECORD(double4, Json::readDoubles)
#undef VECTOR_RECORD

bool Record<mat4f, ProjectFileDialect>::write(const mat4f& m, ordered_json& out, const void*) {
    writeMatrix(m, out);
    return true;
}

bool Record<mat4f, ProjectFileDialect>::read(mat4f& m, const json& value, Provider*, void*) {
    // readFloats makes readMatrix work on a float array; the double matrix below takes readDoubles
    // and so keeps its precision.
    return readMatrix(m, value, Json::readFloats);
}

bool Record<mat4, ProjectFileDialect>::write(const mat4& m, ordered_json& out, const void*) {
    writeMatrix(m, out);
    return true;
}

bool Record<mat4, ProjectFileDialect>::read(mat4& m, const json& value, Provider*, void*) {
    return readMatrix(m, value, Json::readDoubles);
}

bool Record<LocaleString, ProjectFileDialect>::write(const LocaleString& text, ordered_json& out, const void*) {
    out = ordered_json::object();
    // All ten keys are written, empty texts too, because the reader asks for each of them.
    for (int i = 0; i < LocaleString::Count; ++i) {
        out[LocaleKeys[i]] = text.texts[static_cast<size_t>(i)];
    }
    return true;
}

bool Record<LocaleString, ProjectFileDialect>::read(LocaleString& text, const json& value, Provider*, void*) {
    // Filled on the side and moved over at the end, so a missing or unreadable language leaves
    // `text` as it was.
    LocaleString read;
    for (int i = 0; i < LocaleString::Count; ++i) {
        if (!Json::required(value, LocaleKeys[i], read.texts[static_cast<size_t>(i)])) {
            return false;
        }
    }
    text = std::move(read);
    return true;
}

bool Record<LocaleConfig, ProjectFileDialect>::write(const LocaleConfig& config, ordered_json& out, const void*) {
    out = ordered_json::object();
    out["primary"] = config.primary;
    ordered_json& flags = out["flags"] = ordered_json::array();
    for (int32_t flag : config.flags) {
        flags.push_back(flag);
    }
    return true;
}

// "flags" beyond the ten locales are ignored, and a "primary" that names no locale keeps the one there is.
bool Record<LocaleConfig, ProjectFileDialect>::read(LocaleConfig& config, const json& value, Provider*, void*) {
    // Starting from the present value lets an absent "primary" keep it.
    int32_t primary = config.primary;
    if (!Json::optional(value, "primary", primary)) {
        return false;
    }
    const json* flags = Json::member(value, "flags");
    if (!flags || !(flags->is_array() || flags->is_null())) {
        return false;
    }
    // Starts as a copy of the present flags: a list of three replaces the first three and keeps
    // the other seven, and null keeps all ten. `config` is changed only once the flags have been
    // read.
    std::array<int32_t, LocaleString::Count> read = config.flags;
    if (flags->is_array()) {
        for (size_t i = 0; i < flags->size() && i < read.size(); ++i) {
            if (!Json::readInt((*flags)[i], read[i])) {
                return false;
            }
        }
    }
    config.flags = read;
    if (primary >= 0 && primary < LocaleString::Count) {
        config.primary = primary;
    }
    return true;
}

bool Record<Statable, ProjectFileDialect>::write(const Statable& object, ordered_json& out, const void*) {
    // An `out` that is an object already keeps its keys; anything else is replaced. The records
    // below call this one before adding their own keys, so "type" leads a new record, as
    // ordered_json keeps the order of insertion.
    if (!out.is_object()) {
        out = ordered_json::object();
    }
    out["type"] = object.typeName();
    if (object.state & Statable::Immutable) {
        out["immutable"] = true;
    }
    if (object.state & Statable::Uneditable) {
        out["uneditable"] = true;
    }
    return true;
}

bool Record<Statable, ProjectFileDialect>::read(Statable& object, const json& value, Provider*, void*) {
    // Both keys are optional. The second is not looked at once the first fails to read.
    return readStateBit(value, "immutable", Statable::Immutable, object.state) &&
           readStateBit(value, "uneditable", Statable::Uneditable, object.state);
}

bool Record<Appendix, ProjectFileDialect>::write(const Appendix& object, ordered_json& out, const void* options) {
    // An appendix adds no keys of its own to the Statable part.
    return Record<Statable, ProjectFileDialect>::write(object, out, options);
}

bool Record<Appendix, ProjectFileDialect>::read(Appendix& object, const json& value, Provider* provider,
                                                void* context) {
    return Record<Statable, ProjectFileDialect>::read(object, value, provider, context);
}

bool Record<Identifiable, ProjectFileDialect>::write(const Identifiable& object, ordered_json& out,
                                                     const void* options) {
    // The base part goes first: it makes sure that `out` is an object before the keys below are
    // added.
    Record<Statable, ProjectFileDialect>::write(object, out, options);
    out["id"] = object.id;
    out["uuid"] = uuidToBase64(object.uuid);
    out["name"] = object.name;
    writeAppendices(object, out["appendices"], options);
    return true;
}

// "id" and "uuid" are the provider's, which found or made the object by them.
bool Record<Identifiable, ProjectFileDialect>::read(Identifiable& object, const json& value, Provider* provider,
                                                    void* context) {
    if (!Record<Statable, ProjectFileDialect>::read(object, value, provider, context) ||
        !Json::optional(value, "name", object.name)) {
        return false;
    }
    // No "appendices" at all is accepted, but a list that does not read fails the object.
    const json* appendices = Json::member(value, "appendices");
    return !appendices || readAppendices(object, *appendices, provider);
}

bool Record<Item, ProjectFileDialect>::write(const Item& item, ordered_json& out, const void* options) {
    Record<Identifiable, ProjectFileDialect>::write(item, out, options);
    out["itemType"] = item.itemType;
    return true;
}

bool Record<Item, ProjectFileDialect>::read(Item& item, const json& value, Provider* provider, void* context) {
    return Record<Identifiable, ProjectFileDialect>::read(item, value, provider, context) &&
           Json::optional(value, "itemType", item.itemType);
}

bool Record<Asset, ProjectFileDialect>::write(const Asset& asset, ordered_json& out, const void* options) {
    Record<Identifiable, ProjectFileDialect>::write(asset, out, options);
    out["filepath"] = asset.relativePath("");
    // The file is read again at every save, so the checksum written is the file's as it is now (an unreadable
    // file keeps the last one). That updates the asset's own record of it, hence the cast.
    const auto* written = static_cast<const Records::WriteOptions*>(options);
    // Without options, or with recordedChecksums off, saving costs a read of each asset's file;
    // with it on, the stored value is written and the asset stays untouched. `options` is cast
    // unchecked, so it must be null or point to a Records::WriteOptions.
    out["checksum"] = written && written->recordedChecksums ? asset.checksum()
                                                            : const_cast<Asset&>(asset).updateChecksum();
    out["assetType"] = asset.assetType;
    return true;
}

bool Record<Asset, ProjectFileDialect>::read(Asset& asset, const json& value, Provider* provider, void* context) {
    // Preset with the asset's own value, so a record without "checksum" keeps it. Checksum and
    // path are held back until the other keys have been read; assetType and the Identifiable part
    // go into the asset as they come.
    uint32_t checksum = asset.checksum();
    std::string path;
    if (!Record<Identifiable, ProjectFileDialect>::read(asset, value, provider, context) ||
        !Json::optional(value, "checksum", checksum) || !Json::optional(value, "assetType", asset.assetType) ||
        !Json::required(value, "filepath", path)) {
        return false;
    }
    asset.setChecksum(checksum);
    asset.setFilePath(path, true);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
