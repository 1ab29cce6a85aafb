#pragma once

#include "studio/document/TypeFactoryBase.h"

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Layer;
class Project;
class Stage;
class StageGroup;

// The shape shared by the factories of the document classes: one singleton per class, its type bit drawn once
// at registration, `create` making a default object.
template <typename T, typename Self> class DocumentTypeFactory : public TypeFactoryBase {
public:
    static Self& instance() {
        static Self factory;
        return factory;
    }
    const std::type_info& typeInfo() const override { return typeid(T); }
    uint32_t typeBit() const override {
        static const uint32_t bit = drawTypeBit();
        return bit;
    }
    Statable* create() const override;
};

class ProjectTypeFactory final : public DocumentTypeFactory<Project, ProjectTypeFactory> {
public:
    const char* typeName() const override { return "Project"; }
};

class AssetTypeFactory final : public DocumentTypeFactory<Asset, AssetTypeFactory> {
public:
    const char* typeName() const override { return "Asset"; }
};

class StageTypeFactory final : public DocumentTypeFactory<Stage, StageTypeFactory> {
public:
    const char* typeName() const override { return "Stage"; }
};

class StageGroupTypeFactory final : public DocumentTypeFactory<StageGroup, StageGroupTypeFactory> {
public:
    const char* typeName() const override { return "StageGroup"; }
};

class LayerTypeFactory final : public DocumentTypeFactory<Layer, LayerTypeFactory> {
public:
    const char* typeName() const override { return "Layer"; }
};

// Enters the factories above into the registry being built, in the order that fixes their type bits.
class TypeFactoryRegistry;
void registerDocumentTypeFactories(TypeFactoryRegistry& registry);

} // namespace Tulm::Studio::IntegrationUI
