// Schema and document texts through a document holder: building the format tree, reading the document, writing it
// back, cloning, and one pressed frame of the form. Besides surviving, a document written, read and written again
// must give the same JSON, and a cloned value and a cloned format must write what the originals write. Last, the
// cloned value's nodes change kinds, each freeing what it held.
//
// Input: two bytes giving the mouse position of the pressed frame (x, y, each times 2), the schema text, a zero
// byte, then the document text (none when there is no zero byte).
#include "QuietLogger.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentableFormatBase.h"
#include "studio/schema/DocumentableValue.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Tulm::Studio::IntegrationUI::DocumentableFormatBase;
using Tulm::Studio::IntegrationUI::DocumentableValue;
using Tulm::Studio::IntegrationUI::DocumentHolder;

ImFontAtlas* fonts = nullptr;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// One frame with the form in a window and the mouse at `at` with its button `down`.
void frame(DocumentHolder& holder, ImVec2 at, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 500));
    ImGui::Begin("form");
    holder.render();
    ImGui::End();
    ImGui::Render();
}

void drawForm(DocumentHolder& holder, ImVec2 at) {
    ImGuiContext* context = ImGui::CreateContext(fonts);
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 500);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    frame(holder, at, false);
    frame(holder, at, true);
    frame(holder, at, false);
    frame(holder, at, false);
    ImGui::DestroyContext(context);
}

// Gives every value of the tree another kind, in turn, so that each kind is freed from under every other one.
void changeKinds(DocumentableValue& value, uint8_t turn) {
    if (DocumentableValue::List* children = value.list()) {
        for (auto& child : *children) {
            changeKinds(*child, uint8_t(turn + 1));
        }
    }
    const std::string text(40, 'k');
    switch (turn % 5) {
    case 0:
        value.setString(&text);
        break;
    case 1:
        value.set<int>(turn);
        break;
    case 2:
        value.setMatrix(nullptr);
        break;
    case 3:
        value.makeList()->list()->push_back(std::make_unique<DocumentableValue>());
        break;
    default:
        value.set<std::array<double, 3>>({1.0, 2.0, 3.0});
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogger::install();
    fonts = new ImFontAtlas();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const ImVec2 at(float(data[0]) * 2.0f, float(data[1]) * 2.0f);
    const char* text = reinterpret_cast<const char*>(data + 2);
    const size_t length = size - 2;
    const char* zero = static_cast<const char*>(std::memchr(text, 0, length));
    const size_t schemaLength = zero ? size_t(zero - text) : length;
    const std::string schema(text, schemaLength);
    const std::string document = zero ? std::string(zero + 1, text + length) : std::string();

    DocumentHolder holder;
    holder.loadFormat(schema);
    if (!holder.format) {
        return 0;
    }
    holder.resetValue();
    nlohmann::json defaults;
    holder.toJson(defaults);

    holder.fromJsonText(document);
    nlohmann::json first;
    holder.toJson(first);
    nlohmann::ordered_json ordered;
    holder.toJson(ordered);
    check(nlohmann::json(ordered) == first);

    DocumentHolder again;
    again.loadFormat(schema);
    again.fromJson(first);
    nlohmann::json second;
    again.toJson(second);
    check(second == first);

    std::unique_ptr<DocumentableFormatBase> formatCopy(holder.format->clone());
    std::unique_ptr<DocumentableValue> valueCopy = holder.value->clone();
    nlohmann::json cloned;
    formatCopy->toJson(cloned, valueCopy.get());
    check(cloned == first);

    drawForm(holder, at);
    nlohmann::json edited;
    holder.toJson(edited);
    (void)edited.dump(); // whatever the form did, the document still writes

    changeKinds(*valueCopy, data[0]);
    changeKinds(*valueCopy, uint8_t(data[0] + 2));
    return 0;
}
