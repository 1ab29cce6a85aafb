#pragma once

#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <string>
#include <vector>

// A panel of `type` showing `text` (when given), built at once as its owner does, and kept in `made` for the
// test to destroy.
inline Tulm::Carto::InfoPanel* makePanel(Tulm::Context* context, Tulm::SceneVisitor& visitor, int type,
                                         const std::string& text, std::vector<Tulm::Carto::InfoPanel*>& made) {
    Tulm::Carto::InfoPanel* p = Tulm::Carto::InfoPanel::create(context);
    made.push_back(p);
    p->setStyle(type);
    if (!text.empty()) {
        p->setText(text, 0);
    }
    p->accept(visitor, 0.0f);
    return p;
}
