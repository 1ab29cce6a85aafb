#pragma once

#include "studio/document/DocumentTypeFactories.h"

namespace Tulm::Studio::IntegrationUI {

class AppendixARCustomRange;
class AppendixARModel;
class AppendixARProject;
class AppendixARStage;
class AudioARItem;
class CourseAR;
class IndicatorConfigAR;
class InfoPanelARItem;
class PathFinderConfigAR;
class POIConfigAR;
class POIStyleAR;
class TourAR;
class TypeFactoryRegistry;
class VideoARItem;

// The factories of the AR classes, of the document classes' shape: one stateless singleton per class, its type
// bit drawn when it is registered, `create` making an object with the class's defaults.
#define VELMORA_AR_FACTORY(T)                                                                                          \
    class T##TypeFactory final : public DocumentTypeFactory<T, T##TypeFactory> {                                       \
    public:                                                                                                            \
        const char* typeName() const override { return #T; }                                                           \
    }

VELMORA_AR_FACTORY(AppendixARProject);
VELMORA_AR_FACTORY(AppendixARStage);
VELMORA_AR_FACTORY(AppendixARCustomRange);
VELMORA_AR_FACTORY(IndicatorConfigAR);
VELMORA_AR_FACTORY(PathFinderConfigAR);
VELMORA_AR_FACTORY(POIConfigAR);
VELMORA_AR_FACTORY(POIStyleAR);
VELMORA_AR_FACTORY(TourAR);
VELMORA_AR_FACTORY(CourseAR);

#undef VELMORA_AR_FACTORY

// The factories that copy. A duplicated model takes a copy of its AR appendix; a video or audio item is made again
// from its asset, as when the asset is placed, and takes the source's settings; an info panel is made afresh and
// takes the source's settings but not its colour, header and frame.
class AppendixARModelTypeFactory final : public DocumentTypeFactory<AppendixARModel, AppendixARModelTypeFactory> {
public:
    const char* typeName() const override { return "AppendixARModel"; }
    Appendix* cloneAppendix(const Appendix* source) const override;
};

class VideoARItemTypeFactory final : public DocumentTypeFactory<VideoARItem, VideoARItemTypeFactory> {
public:
    const char* typeName() const override { return "VideoARItem"; }
    Item* cloneItem(const Item* source, Layer* target, const std::string& name) const override;
};

class AudioARItemTypeFactory final : public DocumentTypeFactory<AudioARItem, AudioARItemTypeFactory> {
public:
    const char* typeName() const override { return "AudioARItem"; }
    Item* cloneItem(const Item* source, Layer* target, const std::string& name) const override;
};

class InfoPanelARItemTypeFactory final : public DocumentTypeFactory<InfoPanelARItem, InfoPanelARItemTypeFactory> {
public:
    const char* typeName() const override { return "InfoPanelARItem"; }
    Item* cloneItem(const Item* source, Layer* target, const std::string& name) const override;
};

// Enters the thirteen factories in the order that gives them their type bits, and the document templates between
// them that their classes make their documents from.
void registerARTypeFactories(TypeFactoryRegistry& registry);

} // namespace Tulm::Studio::IntegrationUI
