#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include "Tulm/UI/Icons.h"

#include <tsl/ordered_map.h>
#include <tsl/robin_set.h>

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// "Import Asset(s)": the file types a folder import takes, one check box per importable extension in the order of
// the asset-type table, all ticked when the box opens. On closing, `chosen` holds the ticked extensions and the
// callback gets the result. Main thread only.
class PopupImportAssetByType : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupImportAssetByType*, int)>;

    PopupImportAssetByType(int32_t id, uint32_t flags, Callback callback);

    void onRender() override;
    void onClose(int result) override;
    bool isConfirmable() override { return true; }
    const char* title() override;
    const char* icon() override { return Icons::Import; }
    // A box opened again over a registered one keeps the ticks made there; the folder is the new opener's.
    void keepStateOf(ConfirmBoxDelegatorBase& earlier) override;

    Callback callback;
    tsl::ordered_map<std::string, bool> extensions;
    tsl::robin_set<std::string> chosen;
};

} // namespace Tulm::Studio::IntegrationUI
