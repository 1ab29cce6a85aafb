#include "studio/shell/LandingForm.h"

#include "studio/account/AuthSession.h"
#include "studio/core/GlobalContext.h"
#include "studio/shell/LandingBackground.h"
#include "studio/shell/detail/GateForm.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/UI/ScreenUI.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace Tulm::Studio {

namespace {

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
    using namespace IntegrationUI;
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

    const GateWindow window("##window.landing.form", 400.0f);
    if (!window.drawn) {
        return;
    }
    {
        const FontScope font(FontDefaultLarge);
        ImGui::TextUnformatted("Velmora v1.6.4-4");
    }
    GateGap();
    const FontScope font(FontDefaultMedium);
    ImGui::TextUnformatted(IntegrationUI::TranslatedText("E-mail"));
    // The fields' border says whether the last sign-in failed.
    const bool failed = record->signInFailed;
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, failed ? 1.0f : 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Border, failed ? IM_COL32(255, 0, 0, 64) : IM_COL32(255, 255, 255, 128));
    // Enter in a field that was edited submits (the library reports the key itself, which a frame that both presses
    // and releases it would otherwise lose).
    const bool emailEntered =
        ImGui::InputText("##input.email", record->email, sizeof(record->email), ImGuiInputTextFlags_EnterReturnsTrue) &&
        ImGui::IsItemDeactivatedAfterEdit();
    ImGui::TextUnformatted(IntegrationUI::TranslatedText("Password"));
    passwordId = ImGui::GetID("##input.password");
    const bool passwordEntered =
        ImGui::InputText("##input.password", record->password, sizeof(record->password),
                         ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue) &&
        ImGui::IsItemDeactivatedAfterEdit();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    GateGap();
    const bool pressed = ImGui::Button(IntegrationUI::TranslatedText("Sign in"), ImVec2(-FLT_MIN, 0));
    if (emailEntered || passwordEntered || (pressed && record->email[0] && record->password[0])) {
        submit(session);
    }
}

} // namespace Tulm::Studio
