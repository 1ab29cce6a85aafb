/*
 * Turns a project into its JSON text without ever holding the items of all layers as one tree. A
 * project is first serialized to a skeleton in which a binary value stands for a layer's item
 * list; a recursive writer then prints the skeleton and, at such a value, either prints that
 * layer's records one at a time or ends a piece of text there. The text goes to a string, a file
 * or a running checksum. Id counters can be read from the skeleton, or replaced in it, but only
 * before the writer runs.
 */
#include "studio/document/detail/ProjectTextStream.h"

#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/RecordSupport.h"
#include "Tulm/Core/AsideFile.h"
#include "Tulm/Core/Crc32.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

using nlohmann::ordered_json;

constexpr unsigned IndentStep = 4;
// 1,048,576 bytes. The size is tested after an item record is added, so the buffer can exceed it
// by the last record and the skeleton text before it.
constexpr size_t DrainSize = size_t(1) << 20;

// Writes the document as nlohmann's pretty printer does (the same brackets, separators and indentation), with the
// serializer itself for every key and scalar, so that the bytes cannot drift from the dump of the whole tree.
// With a sink the text is handed to it in pieces of about DrainSize bytes and `text` is only the buffer; with
// `cuts` the layers' items are left out and the text around them goes to its pieces.
class ProjectTextWriter {
public:
    using Sink = std::function<bool(std::string_view)>;

    // The writer, its serializer and the record printer all append to the same string, which keeps
    // their output in order. The replace handler puts a replacement character where a string holds
    // invalid UTF-8, instead of throwing midway through the text.
    ProjectTextWriter(std::string& text, Sink sink, const std::vector<const Layer*>& layers, ProjectTextCuts* cuts)
        : text(text), sink(std::move(sink)), layers(layers), cuts(cuts),
          serializer(nlohmann::detail::output_adapter<char>(text), ' ', ordered_json::error_handler_t::replace),
          records(text) {}

    bool write(const ordered_json& document) {
        value(document, 0);
        if (cuts) {
            // The tail after the last cut is pushed even when no cut was made, so there is one
            // piece more than there are cuts: two layers give three pieces, and piece i comes just
            // before cut i.
            cuts->pieces.push_back(std::move(text));
            text.clear();
            return true;
        }
        return drain(true);
    }

private:
    // `indent` is the column of the line the value starts on; the caller has already written the
    // spaces before it. For {"a": [1]} at 0, the key goes to column 4, the 1 to column 8, and the
    // closing "]" back to column 4.
    void value(const ordered_json& v, unsigned indent) {
        switch (v.type()) {
        case ordered_json::value_t::object:
            if (v.empty()) {
                text += "{}";
                return;
            }
            text += "{\n";
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (it != v.begin()) {
                    text += ",\n";
                }
                spaces(indent + IndentStep);
                // The key is wrapped as a JSON string so that its quotes and escapes come from the
                // same serializer as the values.
                serializer.dump(ordered_json(it.key()), true, false, IndentStep, indent + IndentStep);
                text += ": ";
                value(it.value(), indent + IndentStep);
            }
            text += '\n';
            spaces(indent);
            text += '}';
            return;
        case ordered_json::value_t::array:
            if (v.empty()) {
                text += "[]";
                return;
            }
            text += "[\n";
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (it != v.begin()) {
                    text += ",\n";
                }
                spaces(indent + IndentStep);
                value(*it, indent + IndentStep);
            }
            text += '\n';
            spaces(indent);
            text += ']';
            return;
        case ordered_json::value_t::binary: {
            // The subtype carries no format here: it is the index of the layer in `layers`. An
            // index out of range gives a null layer, which is printed as an empty list.
            const uint64_t index = v.get_binary().subtype();
            const Layer* layer = index < layers.size() ? layers[index] : nullptr;
            if (cuts) {
                cuts->pieces.push_back(std::move(text));
                // A moved-from string has unspecified contents, so it is cleared before reuse. It
                // must stay the same string object, as the serializer writes to it by reference.
                text.clear();
                cuts->cuts.push_back(ProjectTextCuts::Cut{layer, indent});
            } else {
                items(layer, indent);
            }
            return;
        }
        default:
            serializer.dump(v, true, false, IndentStep, indent);
            return;
        }
    }

    // The layer's "items", as Records::writeItems would have made them, one record at a time.
    void items(const Layer* layer, unsigned indent) {
        if (layer) {
            for (const Item* item : layer->items) {
                if (records.add(item, indent)) {
                    drain(false);
                }
            }
        }
        records.end(indent);
    }

    void spaces(unsigned count) { text.append(count, ' '); }

    // Without a sink nothing is cleared, so the whole document gathers in `text`. With one, a
    // short buffer waits for more unless `all` asks for the remainder.
    bool drain(bool all) {
        if (!sink || (!all && text.size() < DrainSize)) {
            return true;
        }
        const bool written = sink(text);
        text.clear();
        return written;
    }

    std::string& text;
    Sink sink;
    // Held by reference: the caller's vector has to outlive the writer, since placeholders are
    // looked up in it during the walk.
    const std::vector<const Layer*>& layers;
    ProjectTextCuts* cuts;
    nlohmann::detail::serializer<ordered_json> serializer;
    ItemRecordsText records;
};

// Calls `visit` with the key and the value of each id counter the document holds: "" for the project's
// "meta"."uid", the machine's uuid text for the "incremental" of each machine in an appendix's "fsm".
template <typename Visit> void eachIdCounter(ordered_json& document, Visit&& visit) {
    if (!document.is_object()) {
        return;
    }
    if (auto meta = document.find("meta"); meta != document.end() && meta->is_object()) {
        if (auto uid = meta->find("uid"); uid != meta->end() && uid->is_number_integer()) {
            visit(std::string(), *uid);
        }
    }
    auto appendices = document.find("appendices");
    if (appendices == document.end() || !appendices->is_array()) {
        return;
    }
    for (ordered_json& appendix : *appendices) {
        // An element that is not an object gets its own end iterator, so the one test below covers
        // both that case and a missing "fsm".
        auto fsm = appendix.is_object() ? appendix.find("fsm") : appendix.end();
        if (fsm == appendix.end() || !fsm->is_object()) {
            continue;
        }
        auto machines = fsm->find("FSMs");
        if (machines == fsm->end() || !machines->is_array()) {
            continue;
        }
        for (ordered_json& machine : *machines) {
            if (!machine.is_object()) {
                continue;
            }
            auto uuid = machine.find("uuid");
            auto counter = machine.find("incremental");
            if (uuid != machine.end() && uuid->is_string() && counter != machine.end() &&
                counter->is_number_integer()) {
                visit(uuid->get_ref<const std::string&>(), *counter);
            }
        }
    }
}

// Resets `counters` first, so machines from an earlier read don't remain; the new ones are listed
// in document order.
void readCounters(ordered_json& document, ProjectIdCounters& counters) {
    counters = {};
    eachIdCounter(document, [&counters](const std::string& key, const ordered_json& value) {
        const int32_t counter = value.get<int32_t>();
        if (key.empty()) {
            counters.project = counter;
        } else {
            counters.machines.emplace_back(key, counter);
        }
    });
}

// Replaces values in place and adds nothing: a machine in the document without an entry in
// `counters` keeps its own value, and an entry without a machine is ignored. With duplicate
// entries the first one wins.
void writeCounters(ordered_json& document, const ProjectIdCounters& counters) {
    eachIdCounter(document, [&counters](const std::string& key, ordered_json& value) {
        if (key.empty()) {
            value = counters.project;
            return;
        }
        for (const auto& [machine, counter] : counters.machines) {
            if (machine == key) {
                value = counter;
                return;
            }
        }
    });
}

// The document without the layers' items, their places held by the layers' indices in `layers`.
bool projectSkeleton(const Project& project, bool recordedChecksums, std::vector<const Layer*>& layers,
                     ordered_json& skeleton) {
    SerializerBase* writer = findProjectWriter(typeid(Project));
    Records::WriteOptions options;
    options.deferredItems = &layers;
    options.recordedChecksums = recordedChecksums;
    return writer && writer->serialize(&project, &skeleton, &options);
}

bool writeProjectText(const Project& project, std::string& text, ProjectTextWriter::Sink sink, bool recordedChecksums,
                      const ProjectIdCounters* written, ProjectIdCounters* held) {
    std::vector<const Layer*> layers;
    ordered_json skeleton;
    if (!projectSkeleton(project, recordedChecksums, layers, skeleton)) {
        return false;
    }
    // Read before the replacement below, so `held` receives the project's own counters and not
    // those from `written`.
    if (held) {
        readCounters(skeleton, *held);
    }
    if (written) {
        writeCounters(skeleton, *written);
    }
    text.clear();
    ProjectTextWriter out(text, std::move(sink), layers, nullptr);
    return out.write(skeleton);
}

} // namespace

// Keeps the serializer bound to the string it was built with, so one serializer is reused for all
// records.
struct ItemRecordsText::Printer {
    explicit Printer(std::string& text)
        : serializer(nlohmann::detail::output_adapter<char>(text), ' ', ordered_json::error_handler_t::replace) {}
    nlohmann::detail::serializer<ordered_json> serializer;
};

ItemRecordsText::ItemRecordsText(std::string& text) : text(text), printer(std::make_unique<Printer>(text)) {}

// Defined here because destroying the pointer needs the complete Printer type.
ItemRecordsText::~ItemRecordsText() = default;

// Returns false, with the text untouched, for an item that is not alive or can't be serialized.
// The separator is written only once the record exists, so a skipped item leaves no stray comma:
// with the first of three skipped, the text is "[", the second record, a comma and the third.
bool ItemRecordsText::add(const Item* item, unsigned indent) {
    if (!Statable::checkAlive(item)) {
        return false;
    }
    ordered_json record;
    if (!Records::writeDynamic(*item, record, nullptr)) {
        return false;
    }
    text += any ? ",\n" : "[\n";
    any = true;
    text.append(indent + IndentStep, ' ');
    printer->serializer.dump(record, true, false, IndentStep, indent + IndentStep);
    return true;
}

// Has to follow each list, even an empty one, which becomes "[]". `indent` must be the one given
// to add(), so that at 12 the records stand at column 16 and the bracket at 12.
void ItemRecordsText::end(unsigned indent) {
    if (!any) {
        text += "[]";
        return;
    }
    text += '\n';
    text.append(indent, ' ');
    text += ']';
    // Lets the same object start the next layer's list with "[" again.
    any = false;
}

// With a file, `text` is just the buffer and is empty after the final drain; with a null `file`
// the sink stays empty and `text` ends up holding the whole document.
bool streamProjectText(const Project& project, std::string& text, Tulm::AsideFile* file) {
    ProjectTextWriter::Sink sink;
    if (file) {
        sink = [file](std::string_view bytes) { return file->write(bytes); };
    }
    return writeProjectText(project, text, std::move(sink), false, nullptr, nullptr);
}

// Computes the checksum of the text piece by piece, each call continuing from the last result, so
// the text is never held whole. `crc` is assigned only on success.
bool streamProjectChecksum(const Project& project, uint32_t& crc, const ProjectIdCounters* written,
                           ProjectIdCounters* held) {
    uint32_t running = 0;
    std::string buffer;
    auto count = [&running](std::string_view bytes) {
        running = Tulm::crc32(running, bytes.data(), bytes.size());
        return true;
    };
    if (!writeProjectText(project, buffer, count, true, written, held)) {
        return false;
    }
    crc = running;
    return true;
}

// Stops at the skeleton, so no item records are printed. On failure `counters` is left as it was.
bool readProjectIdCounters(const Project& project, ProjectIdCounters& counters) {
    std::vector<const Layer*> layers;
    ordered_json skeleton;
    if (!projectSkeleton(project, true, layers, skeleton)) {
        return false;
    }
    readCounters(skeleton, counters);
    return true;
}

// `cuts` is emptied even if serializing then fails. Its layer pointers are borrowed from the
// project, so they are good only as long as those layers live; the indent kept with each is what
// ItemRecordsText needs to print the list in its place.
bool cutProjectText(const Project& project, const ProjectIdCounters* written, ProjectTextCuts& cuts) {
    cuts = {};
    std::vector<const Layer*> layers;
    ordered_json skeleton;
    if (!projectSkeleton(project, true, layers, skeleton)) {
        return false;
    }
    if (written) {
        writeCounters(skeleton, *written);
    }
    std::string text;
    ProjectTextWriter out(text, nullptr, layers, &cuts);
    return out.write(skeleton);
}

} // namespace Tulm::Studio::IntegrationUI
