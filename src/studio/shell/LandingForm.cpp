#include "studio/shell/LandingForm.h"

#include "studio/shell/AuthSession.h"
#include "studio/core/GlobalContext.h"
#include "studio/shell/LandingBackground.h"

#include "Tulm/UI/ScreenUI.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace Tulm::Studio {

namespace {

constexpr ImGuiWindowFlags kFormFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoSavedSettings;

template <typename T> void wipe(ImVector<T>& text) {
    if (!text.empty()) {
        explicit_bzero(text.Data, size_t(text.Size) * sizeof(T));
    }
}

// The UI library keeps its own copies of the text of the field being edited; they hold the password while the
// field is active, so they are wiped with the form's buffer.
void wipeEditingCopies(ImGuiID field) {
    ImGuiContext* ui = ImGui::GetCurrentContext();
    if (!ui || field == 0 || ui->InputTextState.ID != field) {
        return;
    }
    ImGuiInputTextState& state = ui->InputTextState;
    wipe(state.TextW);
    wipe(state.TextA);
    wipe(state.InitialTextA);
    state.CurLenW = 0;
    state.CurLenA = 0;
    if (ui->ActiveId == field) {
        ImGui::ClearActiveID();
    }
}

} // namespace

LandingForm::LandingForm() = default;
LandingForm::~LandingForm() = default;

bool LandingForm::submit(AuthSession& session) {
    if (!record) {
        return false;
    }
    const bool signedIn = session.login(record->email, record->password);
    record->signInFailed = !signedIn;
    record->wipePassword();
    wipeEditingCopies(passwordId);
    return signedIn;
}

void LandingForm::render(GlobalContext& global, AuthSession& session) {
    global.SetLayoutMode(-1);
    if (!record && global.context) {
        record = std::make_unique<IntegrationUI::LandingBackground>(*global.context);
    }
    if (!record) {
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 display = io.DisplaySize;
    const bool covered = record->draw(ImGui::GetBackgroundDrawList(), display.x * io.DisplayFramebufferScale.x,
                                      display.y * io.DisplayFramebufferScale.y);
    // The field covers the window under the UI: the UI's post-processing need only cover what the UI draws.
    if (covered && global.uiScreen) {
        global.uiScreen->renderDrawnAreaOnly();
    }

    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Sign In", nullptr, kFormFlags)) {
        ImGui::InputText("E-mail", record->email, sizeof(record->email));
        passwordId = ImGui::GetID("Password");
        const bool entered =
            ImGui::InputText("Password", record->password, sizeof(record->password),
                             ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
        if (record->signInFailed) {
            ImGui::TextColored(ImVec4(1.0f, 0.35f, 0.35f, 1.0f), "Sign-in failed");
        }
        if (ImGui::Button("Sign In") || entered) {
            submit(session);
        }
    }
    ImGui::End();
}

} // namespace Tulm::Studio
