#pragma once

namespace Tulm::Studio {

class GlobalContext;
class VersionChecker;

// The form shown instead of everything else when this version of the program may no longer be used. Making it
// runs the version check again, so it shows what the check found. Main thread, inside a UI frame.
class UpdateForm {
public:
    explicit UpdateForm(VersionChecker& checker);

    // Hides the 3D views and draws the form in the middle of the display.
    void render(GlobalContext& global);

private:
    VersionChecker& checker;
};

} // namespace Tulm::Studio
