#include "studio/document/detail/ProjectTextStream.h"

#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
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
constexpr size_t DrainSize = size_t(1) << 20;

// Writes the document as nlohmann's pretty printer does (the same brackets, separators and indentation), with the
// serializer itself for every key and scalar, so that the bytes cannot drift from the dump of the whole tree.
// With a sink the text is handed to it in pieces of about DrainSize bytes and `text` is only the buffer.
class ProjectTextWriter {
public:
    using Sink = std::function<bool(std::string_view)>;

    ProjectTextWriter(std::string& text, Sink sink, const std::vector<const Layer*>& layers)
        : text(text), sink(std::move(sink)), layers(layers),
          serializer(nlohmann::detail::output_adapter<char>(text), ' ', ordered_json::error_handler_t::replace) {}

    bool write(const ordered_json& document) {
        value(document, 0);
        return drain(true);
    }

private:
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
            const uint64_t index = v.get_binary().subtype();
            items(index < layers.size() ? layers[index] : nullptr, indent);
            return;
        }
        default:
            serializer.dump(v, true, false, IndentStep, indent);
            return;
        }
    }

    // The layer's "items", as Records::writeItems would have made them, one record at a time.
    void items(const Layer* layer, unsigned indent) {
        bool any = false;
        if (layer) {
            for (const Item* item : layer->items) {
                if (!Statable::checkAlive(item)) {
                    continue;
                }
                ordered_json record;
                if (!Records::writeDynamic(*item, record, nullptr)) {
                    continue;
                }
                text += any ? ",\n" : "[\n";
                any = true;
                spaces(indent + IndentStep);
                serializer.dump(record, true, false, IndentStep, indent + IndentStep);
                drain(false);
            }
        }
        if (!any) {
            text += "[]";
            return;
        }
        text += '\n';
        spaces(indent);
        text += ']';
    }

    void spaces(unsigned count) { text.append(count, ' '); }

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
    const std::vector<const Layer*>& layers;
    nlohmann::detail::serializer<ordered_json> serializer;
};

bool writeProjectText(const Project& project, std::string& text, ProjectTextWriter::Sink sink,
                      bool recordedChecksums) {
    SerializerBase* writer = findProjectWriter(typeid(Project));
    std::vector<const Layer*> layers;
    Records::WriteOptions options;
    options.deferredItems = &layers;
    options.recordedChecksums = recordedChecksums;
    ordered_json skeleton;
    if (!writer || !writer->serialize(&project, &skeleton, &options)) {
        return false;
    }
    text.clear();
    ProjectTextWriter out(text, std::move(sink), layers);
    return out.write(skeleton);
}

} // namespace

bool streamProjectText(const Project& project, std::string& text, Tulm::AsideFile* file) {
    ProjectTextWriter::Sink sink;
    if (file) {
        sink = [file](std::string_view bytes) { return file->write(bytes); };
    }
    return writeProjectText(project, text, std::move(sink), false);
}

bool streamProjectChecksum(const Project& project, uint32_t& crc) {
    uint32_t running = 0;
    std::string buffer;
    if (!writeProjectText(project, buffer, [&running](std::string_view bytes) {
            running = Tulm::crc32(running, bytes.data(), bytes.size());
            return true;
        }, true)) {
        return false;
    }
    crc = running;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
