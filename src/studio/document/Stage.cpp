/*
 * Holds the state of a stage and applies edits in two steps: a setter stores the value and raises
 * a pending bit, and update() later carries out the work for the layer list, clip range and
 * elevation. That work reaches the node, the layers' order numbers and transforms and, through
 * item flags, the point clouds and street views. Focus and centre are derived from the layers on
 * each call. The stage also remembers the last selected layer, which defaultLayer prefers when it
 * is still usable.
 */
#include "studio/document/Stage.h"

#include "studio/document/DocumentFlags.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"
#include "studio/document/Selection.h"
#include "studio/document/StreetViewItem.h"

#include <cstdlib>
#include <limits>

namespace Tulm::Studio::IntegrationUI {

Stage::Stage() : lastObjects(16) {
    itemType = ItemType::Stage;
    lastObjects.max_load_factor(0.5f);
}

TypeFactoryBase* Stage::typeFactory() const {
    return &StageTypeFactory::instance();
}

// The result is not a copy but points into the string that text() refers to, so it must not be
// kept across a change of the label.
const char* Stage::displayName() const {
    const std::string& text = label.text(LocaleConfig::current().primary);
    return text.empty() ? Identifiable::displayName() : text.c_str();
}

void Stage::initialize() {
    createNode();
}

// Only raises flags and leaves the items otherwise untouched. The bits are or-ed in, so work
// already pending on an item is kept.
void Stage::markDependants() {
    for (Layer* layer : layers) {
        if (layer->layerType == LayerType::Reference) {
            for (Item* item : layer->items) {
                if (item->isPointCloudItem()) {
                    item->pendingFlags |= 0x30;
                }
            }
        } else if (layer->layerType == LayerType::Arrow) {
            for (Item* item : layer->items) {
                if (item->isStreetViewItem()) {
                    item->pendingFlags |= 0x20;
                }
            }
        }
    }
}

void Stage::update() {
    if (pendingFlags & LayersChanged) {
        pendingFlags &= ~LayersChanged;
        touch();
        // The position in the list is the authority and the order number follows it: the layer at
        // index 2 gets 2. The layer searches measure from these numbers, so they must be renewed
        // after every change to the list.
        for (size_t i = 0; i < layers.size(); ++i) {
            layers[i]->orderNumber = static_cast<int32_t>(i);
        }
    }
    if (pendingFlags & ClipRangeChanged) {
        pendingFlags &= ~ClipRangeChanged;
        touch();
        markDependants();
    }
    if (pendingFlags & ElevationChanged) {
        pendingFlags &= ~ElevationChanged;
        touch();
        // Starts from the present transform and replaces only the y translation, so the rest of
        // the stage's placement survives.
        mat4 transform = getTransform();
        transform[3][1] = elevation;
        setTransform(transform);
        // Reference and arrow content keeps the height of its own files while the stage moves.
        transform[3][1] = -elevation;
        // At elevation 4 the stage gets y 4 and these layers get -4, so the two heights cancel.
        for (Layer* layer : layers) {
            if (layer->layerType == LayerType::Reference || layer->layerType == LayerType::Arrow) {
                layer->setTransform(transform);
            }
        }
        markDependants();
    }
}

bool Stage::canFocus() const {
    for (const Layer* layer : layers) {
        if (layer->canFocus()) {
            return true;
        }
    }
    return false;
}

float3 Stage::getCenter() const {
    return float3(getCenterAccurate());
}

// Running mean, where k counts the layers taken so far. Centres 2, 4 and 9 give 2, then 2 * 1/2 +
// 4/2 = 3, then 3 * 2/3 + 9/3 = 5. With no focusable layer the result is the origin, so canFocus()
// has to be asked first.
double3 Stage::getCenterAccurate() const {
    double3 mean(0.0);
    double k = 0.0;
    for (const Layer* layer : layers) {
        if (layer->canFocus()) {
            mean = mean * (k / (k + 1.0)) + layer->getCenterAccurate() / (k + 1.0);
            k += 1.0;
        }
    }
    return mean;
}

bool Stage::blocksVisit(Tulm::SceneVisitor* visitor) const {
    if (!DocumentFlags::get("stage.lock", false)) {
        return false;
    }
    const Project* owner = project();
    // With the lock on, a stage outside a project is blocked too, since it cannot be the current
    // one.
    return !owner || owner->selection().currentStage() != this;
}

// Raises the bit even for an equal label, unlike the clip range, elevation and height setters,
// which compare first and so cause no needless update.
void Stage::setLabel(const LocaleString& text) {
    label = text;
    pendingFlags |= LabelChanged;
}

void Stage::setClipRangeY(const float2& range) {
    if (range != clipRangeY) {
        clipRangeY = range;
        pendingFlags |= ClipRangeChanged;
    }
}

void Stage::setElevation(float value) {
    if (value != elevation) {
        elevation = value;
        pendingFlags |= ElevationChanged;
    }
}

void Stage::setHeight(float value) {
    if (value != height) {
        height = value;
        pendingFlags |= HeightChanged;
    }
}

void Stage::setDefaultGeometryLayer(Layer* layer) {
    defaultGeometryLayer = layer;
    pendingFlags |= DefaultGeometryLayerChanged;
}

void Stage::setDefaultPOILayer(Layer* layer) {
    defaultPOILayer = layer;
    pendingFlags |= DefaultPOILayerChanged;
}

void Stage::setDefaultGraphNodeLayer(Layer* layer) {
    defaultGraphNodeLayer = layer;
    pendingFlags |= DefaultGraphNodeLayerChanged;
}

Layer* Stage::defaultLayer() const {
    if (layers.empty()) {
        return nullptr;
    }
    // A remembered layer that was deleted or removed since, or moved to another stage, is not offered.
    Identifiable* remembered = lastObject(typeid(Layer));
    // The order of the tests matters: checkAlive comes first because asLayer() already calls
    // through the remembered pointer.
    if (Statable::checkAlive(remembered) && remembered->asLayer() && remembered->asLayer()->stage == this) {
        return remembered->asLayer();
    }
    for (Layer* layer : layers) {
        if (layer->layerType == LayerType::Object) {
            return layer;
        }
    }
    // No Object layer was found, and the list is not empty here, so the index is valid: one layer
    // gives 0, four or five give 2.
    return layers[layers.size() / 2];
}

Identifiable* Stage::lastObject(const std::type_info& type) const {
    auto it = lastObjects.find(std::type_index(type));
    return it == lastObjects.end() ? nullptr : it->second;
}

void Stage::rememberSelected(Identifiable* object) {
    if (!object) {
        return;
    }
    // The key is the fixed class Layer, the same one defaultLayer looks up, and a newer selection
    // replaces the older.
    if (Layer* layer = object->asLayer()) {
        lastObjects.insert_or_assign(std::type_index(typeid(Layer)), layer);
    } else if (StreetViewItem* streetView = object->asStreetViewItem()) {
        lastObjects.insert_or_assign(std::type_index(typeid(StreetViewItem)), streetView);
    }
}

Layer* Stage::rememberedLayer() const {
    Identifiable* remembered = lastObject(typeid(Layer));
    return remembered ? remembered->asLayer() : nullptr;
}

} // namespace Tulm::Studio::IntegrationUI
