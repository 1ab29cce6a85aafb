#pragma once

#include <memory>

namespace Tulm::Studio {

class AuthSession;
class GlobalContext;

namespace IntegrationUI {
class LandingBackground;
}

// The sign-in form shown in front of the landing background until someone is signed in. It makes the landing
// record on its first frame and keeps it, so the texts survive from frame to frame and the background material is
// built once. Main thread, inside a UI frame.
class LandingForm {
public:
    LandingForm();
    ~LandingForm();

    // Hides the 3D views, draws the background over the whole display and the form over it, and makes one sign-in
    // attempt when the button is pressed or Enter is hit in the password field.
    void render(GlobalContext& global, AuthSession& session);
    // One sign-in attempt with the form's texts: the failed flag becomes the opposite of the result, and the
    // password is wiped whatever the result. False without a landing record.
    bool submit(AuthSession& session);

    IntegrationUI::LandingBackground* background() const { return record.get(); }

private:
    std::unique_ptr<IntegrationUI::LandingBackground> record;
    unsigned int passwordId = 0;
};

} // namespace Tulm::Studio
