#pragma once

namespace Tulm::Studio {

class GlobalContext;
class VersionChecker;

// The form shown instead of everything else while the version check fails: "Cannot connect to server." with a
// "Retry" while no answer was read, else the update-required state with the current, minimum and latest version
// and "Open Download Page", which opens the server's download page and ends the program after this frame. Main
// thread, inside a UI frame.
class UpdateForm {
public:
    // How the download page is opened (the desktop's opener; tests record it instead).
    using Opener = int (*)(const char* url);
    static Opener opener;

    explicit UpdateForm(VersionChecker& checker);

    // Hides the 3D views, fills the display and draws the form in its middle.
    void render(GlobalContext& global);

private:
    VersionChecker& checker;
};

} // namespace Tulm::Studio
