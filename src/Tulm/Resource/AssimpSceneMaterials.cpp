// The material half of the Assimp conversion: "::ai_default" instances from the classic material keys, and for
// OBJ scenes physically based materials generated and compiled at run time, one per configuration for the life
// of the context.

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/AssimpSceneConverter.h"
#include "Tulm/Resource/GltfImporter.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/TextureFunctions.h"
#include "Tulm/Resource/detail/AssimpState.h"

#include "EmbeddedResources.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <filamat/MaterialBuilder.h>
#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <stb_image.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace Tulm {

namespace {

using filament::TextureSampler;
using filament::math::float3;
using filament::math::float4;

// Trilinear filtering with repeat, for the placeholder textures. loadTexture builds its own
// sampler instead, because a real texture brings its own wrap modes.
TextureSampler defaultSampler() {
    return TextureSampler(TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR, TextureSampler::MagFilter::LINEAR,
                          TextureSampler::WrapMode::REPEAT);
}

// Takes a plain int because the modes travel through the int mapping array. Any mode other than
// clamp and mirror, decal included, falls back to repeat.
TextureSampler::WrapMode wrapOf(int mode) {
    switch (mode) {
    case aiTextureMapMode_Clamp:
        return TextureSampler::WrapMode::CLAMP_TO_EDGE;
    case aiTextureMapMode_Mirror:
        return TextureSampler::WrapMode::MIRRORED_REPEAT;
    default:
        return TextureSampler::WrapMode::REPEAT;
    }
}

// Folds a null material and an absent key into one null result, so callers test only the pointer.
// The property still belongs to the material and must not be freed or kept beyond it.
const aiMaterialProperty* property(const aiMaterial* m, const char* key, unsigned int type = 0,
                                   unsigned int index = 0) {
    const aiMaterialProperty* p = nullptr;
    if (!m || aiGetMaterialProperty(m, key, type, index, &p) != AI_SUCCESS) {
        return nullptr;
    }
    return p;
}

// A buffer property's first byte, when it has one.
bool bufferByte(const aiMaterialProperty* p, uint8_t& out) {
    // On any failed check out keeps its value, so a caller's default survives. The length and
    // pointer tests must come before the read of the first byte.
    if (!p || p->mType != aiPTI_Buffer || p->mDataLength == 0 || !p->mData) {
        return false;
    }
    out = uint8_t(p->mData[0]);
    return true;
}

// The UV set of a texture slot: 0 or 1; anything else (which would name a UV accessor the shaders lack) is 0.
bool uvSet(const aiMaterial* m, unsigned int type, uint8_t& out) {
    uint8_t value = 0;
    // False means only that the slot names no UV set; out is then untouched. A set that is present
    // but out of range still returns true: 3 gives out = 0 and true. readMaterialConfig relies on
    // this difference to decide whether to try the height slot.
    if (!bufferByte(property(m, "$tex.uvwsrc", type, 0), value)) {
        return false;
    }
    out = value <= 1 ? value : 0;
    return true;
}

// Callers use out only after a true result. A colour stored with three components gets alpha 1
// from Assimp.
bool readColor(const aiMaterial* m, const char* key, aiColor4D& out) {
    return m && aiGetMaterialColor(m, key, 0, 0, &out) == AI_SUCCESS;
}

// Reads into a local ai_real first, since that type depends on how Assimp is built. On failure out
// is unchanged, which lets callers preload it with their default.
bool readFloat(const aiMaterial* m, const char* key, float& out) {
    ai_real v = 0;
    if (!m || aiGetMaterialFloat(m, key, 0, 0, &v) != AI_SUCCESS) {
        return false;
    }
    out = float(v);
    return true;
}

// Limits shader generation to the API the engine runs on, which keeps the run-time compile short.
// A number without a case, 0 included, compiles for every API: slower, but the package still fits
// whichever backend is active.
filamat::MaterialBuilder::TargetApi targetApiFor(uint8_t backend) {
    using Api = filamat::MaterialBuilder::TargetApi;
    switch (backend) {
    case 1:
    case 4:
        return Api::OPENGL;
    case 2:
        return Api::VULKAN;
    case 3:
        return Api::METAL;
    default:
        return Api::ALL;
    }
}

// Strips blanks and quotes from both ends only, so inner spaces of a file name stay. For a space,
// a quote, a b.png and a closing quote, first is 2 and the last kept index is 8, giving 7
// characters: a b.png.
std::string trimmed(const std::string& text) {
    const char* blanks = "\t \"'";
    const size_t first = text.find_first_not_of(blanks);
    // Text made of blanks alone has no first character to keep; without this return, substr would
    // throw on npos.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// False for a missing path as well as for a folder, pipe or device, so the image decoder opens
// ordinary files only.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Has the signature of the upload's release callback. Pixels come from stb_image and must go back
// through its own free function; the size is not needed for that.
void freePixels(void* data, size_t) {
    stbi_image_free(data);
}

} // namespace

// Packs the configuration into one integer: the threshold's 32 bits, then eleven flags of one bit
// each, 43 bits in all, so nothing overflows. The name is the cache key for compiled materials:
// whatever changes the shader or the builder settings must also change this key, or two
// configurations would share one material.
std::string AssimpSceneConverter::generatedMaterialName(const MaterialConfig& c) {
    // Uses the float's bit pattern rather than its value, so any two thresholds with different
    // bits differ in the key.
    uint64_t key = std::bit_cast<uint32_t>(c.maskThreshold);
    // Each entry must be 0 or 1, since a larger value would carry into the bit before it. A UV set
    // is recorded only as being 0 or not, which is enough while uvSet yields just 0 and 1.
    const unsigned int values[] = {c.doubleSided,     c.unlit,          c.reserved,         c.alphaMode == 0,
                                   c.alphaMode == 1,  c.alphaMode == 2, c.baseColorUV == 0, c.metallicRoughnessUV == 0,
                                   c.emissiveUV == 0, c.aoUV == 0,      c.normalUV == 0};
    for (unsigned int v : values) {
        // Shifts one flag in at the low end. With the default configuration the flags read
        // 00000111111, or 63, behind 0.5f's bits 1056964608: 1056964608 * 2048 + 63 =
        // 2164663517247.
        key = key * 2 + v;
    }
    return "::ai_gltf_" + std::to_string(key);
}

// The text depends on the configuration alone. Its materialParams names must match the parameters
// declared in buildGeneratedMaterial, otherwise the shader does not compile and materialFor falls
// back to the plain material.
std::string AssimpSceneConverter::generatedShaderText(const MaterialConfig& c) {
    std::string s = "\n\t\tvoid material(inout MaterialInputs material) {\n\t";
    s += "float2 normalUV             = getUV" + std::to_string(c.normalUV) + "() ;\n";
    s += "float2 baseColorUV          = getUV" + std::to_string(c.baseColorUV) + "() ;\n";
    s += "float2 metallicRoughnessUV  = getUV" + std::to_string(c.metallicRoughnessUV) + "() ;\n";
    s += "float2 aoUV                 = getUV" + std::to_string(c.aoUV) + "() ;\n";
    s += "float2 emissiveUV           = getUV" + std::to_string(c.emissiveUV) + "() ;\n";
    // The normal has to be set before prepareMaterial, which derives the shading vectors from it.
    // Unlit materials have no normal input, so the lines are left out for them. A texel (0.5,
    // 0.75, 1) unpacks to (0, 0.5, 1), and the green flip makes it (0, -0.5, 1).
    if (!c.unlit) {
        s += "\n\t\t\tmaterial.normal   = texture(materialParams_normalMap, normalUV).xyz * 2.0 - 1.0;\n\t\t\t"
             "material.normal.y =-material.normal.y;\n\t\t";
    }
    s += "\n\t\tprepareMaterial(material);\n\t\tmaterial.baseColor  = texture(materialParams_baseColorMap, "
         "baseColorUV);\n\t\tmaterial.baseColor *= materialParams.baseColorFactor;\n\t";
    // Filament expects blended materials to deliver premultiplied colour: red 1.0 at alpha 0.5
    // must leave the shader as 0.5.
    if (c.alphaMode == 2) {
        s += "\n\t\t\tmaterial.baseColor.rgb *= material.baseColor.a;\n\t\t";
    }
    // Roughness is read from green and metalness from blue, each scaled by its factor. These
    // inputs exist only in lit materials, so unlit code must not name them.
    if (!c.unlit) {
        s += "\n\t\t\tvec4 metallicRoughness    = texture(materialParams_metallicRoughnessMap, "
             "metallicRoughnessUV);\n\t\t\tmaterial.roughness        = materialParams.roughnessFactor * "
             "metallicRoughness.g;\n\t\t\tmaterial.metallic         = materialParams.metallicFactor  * "
             "metallicRoughness.b;\n\n\t\t\tmaterial.ambientOcclusion = texture(materialParams_aoMap, "
             "aoUV).r;\n\n\t\t\tmaterial.emissive.rgb     = texture(materialParams_emissiveMap, "
             "emissiveUV).rgb;\n\t\t\tmaterial.emissive.rgb    *=         "
             "materialParams.emissiveFactor.rgb;\n\t\t\tmaterial.emissive.a       = 0.0;\n\t\t";
    }
    // The builder sets post-lighting blending to multiply, so this scales the lit result, alpha
    // included. Opacity 1 changes nothing and 0.5 halves all four channels.
    s += "\n\t\tmaterial.postLightingColor = float4(materialParams.opacity);\n\t";
    s += "}\n";
    return s;
}

void AssimpSceneConverter::registerDefaultMaterial() {
    // Makes repeated calls harmless: a later converter on the same context finds the material and
    // builds nothing.
    if (!engine || context->findMaterial("::ai_default")) {
        return;
    }
    auto bytes = EmbeddedResources::find("materials/ai_default.filamat");
    if (bytes.empty()) {
        Logger::warn("AssimpSceneConverter::registerDefaultMaterial() -> missing material package : {}",
                     "materials/ai_default.filamat");
        return;
    }
    filament::Material* m = nullptr;
    // Filament can report a bad package by throwing. Catching it leaves m null, so the converter
    // goes on without the plain material and defaultMaterialInstance returns null.
    try {
        m = filament::Material::Builder().package(bytes.data(), bytes.size()).build(*engine);
    } catch (const std::exception& panic) {
        Logger::warn("AssimpSceneConverter::registerDefaultMaterial() -> material not built : {}", panic.what());
    }
    if (!m) {
        return;
    }
    filament::MaterialInstance* defaults = m->getDefaultInstance();
    defaults->setParameter("baseColor", filament::RgbType::LINEAR, float3(1.0f));
    defaults->setParameter("metallic", 0.0f);
    defaults->setParameter("roughness", 0.5f);
    defaults->setParameter("reflectance", 0.5f);
    defaults->setParameter("opacity", 1.0f);
    // Registered last, so a lookup by name finds the material only once its default parameters are
    // set.
    context->registerMaterial("::ai_default", m);
}

// One instance per Assimp material and conversion: meshes that share a material share the
// instance, and textures are decoded once for it. The result can be null when the plain material
// is unavailable too.
filament::MaterialInstance* AssimpSceneConverter::materialFor(const aiMaterial* material, State& state) {
    if (auto it = state.materials.find(material); it != state.materials.end()) {
        return it->second;
    }
    filament::MaterialInstance* mi =
        state.generatedMaterials ? generatedMaterialInstance(material, state) : defaultMaterialInstance(material);
    if (!mi && state.generatedMaterials) {
        // A configuration that does not compile still draws, in the plain material.
        mi = defaultMaterialInstance(material);
    }
    // A null result is stored as well, so a material that failed is not tried again for each mesh.
    // A null material pointer is a valid key and gets one shared instance.
    state.materials[material] = mi;
    return mi;
}

// Translates the classic diffuse, specular and shininess model into base colour, metalness and
// roughness. A missing key keeps its default, so a null material gives white, opaque, non-metallic
// and fully rough.
AssimpSceneConverter::DefaultMaterialValues AssimpSceneConverter::defaultMaterialValues(const aiMaterial* material) {
    DefaultMaterialValues out;
    aiColor4D color(1, 1, 1, 1);
    if (readColor(material, "$clr.diffuse", color)) {
        out.baseColor = float3(color.r, color.g, color.b);
    }
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    // An opacity of 0 therefore draws fully opaque instead of vanishing.
    if (!readFloat(material, "$mat.opacity", out.opacity) || !(out.opacity > 0.0f)) {
        out.opacity = 1.0f;
    }
    float shininess = 0.0f;
    readFloat(material, "$mat.shininess", shininess);
    aiColor4D specular;
    if (readColor(material, "$clr.specular", specular)) {
        const float3 s(specular.r, specular.g, specular.b);
        const float3& base = out.baseColor;
        // A grey specular is taken as the highlight of a non-metal, and the diffuse colour stands.
        // Only with black diffuse does specular become the base: diffuse 0 with specular 0.8 grey
        // gives base 0.8, metallic 1. A tinted specular such as (1.0, 0.8, 0.3) takes the other
        // branch and replaces any diffuse colour.
        if (s.r == s.g || s.r == s.b) {
            if (base.r == 0.0f && base.g == 0.0f && base.b == 0.0f) {
                out.baseColor = s;
                out.metallic = 1.0f;
            }
        } else {
            out.baseColor = s;
            out.metallic = 1.0f;
        }
    }
    // Turns a specular exponent into roughness. Shininess 0, also the value for a missing key,
    // gives 1; 6 gives sqrt(2/8) = 0.5 and 30 gives 0.25. The added 2 keeps the division defined
    // at zero.
    out.roughness = float(std::sqrt(2.0 / (double(shininess) + 2.0)));
    return out;
}

// Serves materials of scenes without generated ones, and those whose generated material failed.
// Null means that the plain material was never registered.
filament::MaterialInstance* AssimpSceneConverter::defaultMaterialInstance(const aiMaterial* material) {
    filament::Material* m = context->findMaterial("::ai_default");
    if (!m) {
        return nullptr;
    }
    const DefaultMaterialValues v = defaultMaterialValues(material);
    filament::MaterialInstance* mi = MaterialParams::create(m, nullptr);
    // Opacity goes in twice, as the colour's alpha here and as its own parameter below, so both
    // must be changed together. The colour is tagged as sRGB, unlike the diffuse factor of
    // generated materials.
    MaterialParams::set(mi, "baseColor", filament::RgbaType::sRGB, float4(v.baseColor, v.opacity));
    MaterialParams::set(mi, "reflectance", 0.5f);
    MaterialParams::set(mi, "metallic", v.metallic);
    MaterialParams::set(mi, "roughness", v.roughness);
    MaterialParams::set(mi, "opacity", v.opacity);
    return mi;
}

// Reads only what selects a compiled material; colours, factors and textures are set per instance
// later. Flags are stored as 0 or 1, as generatedMaterialName requires.
AssimpSceneConverter::MaterialConfig AssimpSceneConverter::readMaterialConfig(const aiMaterial* material,
                                                                              bool forceUnlit) {
    MaterialConfig c;
    if (const aiMaterialProperty* p = property(material, "$mat.twosided")) {
        // The flag may be stored as a float, a double, an integer or raw bytes. The length tests
        // guard the copies below, and a type not handled here leaves the material single-sided.
        if ((p->mType == aiPTI_Float && p->mDataLength >= 4) || (p->mType == aiPTI_Double && p->mDataLength >= 8)) {
            double v = 0.0;
            if (p->mType == aiPTI_Float) {
                float f = 0.0f;
                std::memcpy(&f, p->mData, 4);
                v = f;
            } else {
                std::memcpy(&v, p->mData, 8);
            }
            c.doubleSided = v != 0.0;
        } else if ((p->mType == aiPTI_Integer || p->mType == aiPTI_Buffer) && p->mDataLength > 0) {
            c.doubleSided = p->mData[0] != 0;
        }
    }
    // A forced unlit request wins without looking at the material's own shading mode.
    if (forceUnlit) {
        c.unlit = 1;
    } else if (const aiMaterialProperty* p = property(material, "$mat.shadingm");
               p && p->mType == aiPTI_Buffer && p->mDataLength >= 4) {
        int32_t mode = 0;
        // Copied rather than cast, because the property data is a char array with no promised
        // alignment for an int.
        std::memcpy(&mode, p->mData, 4);
        c.unlit = mode == aiShadingMode_NoShading;
    }
    // Every configuration read here is blended, opaque surfaces included, and the mask threshold
    // keeps its default. Names of materials made from a scene thus differ only in sidedness,
    // lighting and UV sets.
    c.alphaMode = 2;
    uvSet(material, aiTextureType_DIFFUSE, c.baseColorUV);
    uvSet(material, aiTextureType(18), c.metallicRoughnessUV);
    uvSet(material, aiTextureType_EMISSIVE, c.emissiveUV);
    uvSet(material, aiTextureType_LIGHTMAP, c.aoUV);
    // The height slot's UV set counts only when the normals slot names none, in the same order of
    // preference as the normal map lookup in generatedMaterialInstance.
    if (!uvSet(material, aiTextureType_NORMALS, c.normalUV)) {
        uvSet(material, aiTextureType_HEIGHT, c.normalUV);
    }
    return c;
}

filament::MaterialInstance* AssimpSceneConverter::generatedMaterialInstance(const aiMaterial* material, State& state) {
    const MaterialConfig c = readMaterialConfig(material, state.forceUnlit);
    const std::string name = generatedMaterialName(c);
    // Compiling is slow, so it happens only for the first material of a configuration. A
    // successful build registers the name, which is why the lookup that follows cannot come back
    // empty.
    if (!context->findMaterial(name) && !buildGeneratedMaterial(c, name)) {
        return nullptr;
    }
    filament::Material* m = context->findMaterial(name);
    filament::MaterialInstance* mi = MaterialParams::create(m, nullptr);
    // Every parameter is written through the recorder, so that instances duplicated from this one match it.
    MaterialParams::set(mi, "baseColorMap", context->whiteTexture, defaultSampler());
    MaterialParams::set(mi, "baseColorFactor", float4(1.0f));
    // White is the neutral texel: multiplied by a factor it leaves the factor, so without a map
    // roughness is 1 * 0.5. The placeholders stay for any slot whose texture is absent or fails to
    // load.
    MaterialParams::set(mi, "metallicRoughnessMap", context->whiteTexture, defaultSampler());
    MaterialParams::set(mi, "metallicFactor", 0.0f);
    MaterialParams::set(mi, "roughnessFactor", 0.5f);
    MaterialParams::set(mi, "aoMap", context->whiteTexture, defaultSampler());
    MaterialParams::set(mi, "aoStrength", 1.0f);
    MaterialParams::set(mi, "emissiveMap", context->whiteTexture, defaultSampler());
    // Zero keeps the white placeholder from glowing; the material's emissive colour raises it
    // further down.
    MaterialParams::set(mi, "emissiveFactor", float3(0.0f));
    MaterialParams::set(mi, "normalMap", context->normalTexture, defaultSampler());
    MaterialParams::set(mi, "normalScale", 1.0f);
    MaterialParams::set(mi, "opacity", 1.0f);

    // Wrap modes in the order S, T, R, as loadTexture applies them, starting as repeat.
    int mapping[3] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
    // Looks only at the first texture of a slot. The path is written on success alone, so it must
    // not be used after a false result.
    auto textureOf = [&](aiTextureType type, std::string& path) {
        aiString text;
        if (!material || material->GetTexture(type, 0, &text, nullptr, nullptr, nullptr, nullptr,
                                              reinterpret_cast<aiTextureMapMode*>(mapping)) != AI_SUCCESS) {
            return false;
        }
        path = text.C_Str();
        return true;
    };
    std::string path;
    if (textureOf(aiTextureType_DIFFUSE, path)) {
        loadTexture("baseColorMap", path, mapping, mi, state);
    }
    if (textureOf(aiTextureType(18), path)) {
        loadTexture("metallicRoughnessMap", path, mapping, mi, state);
    }
    if (textureOf(aiTextureType_LIGHTMAP, path)) {
        loadTexture("aoMap", path, mapping, mi, state);
    }
    // The short circuit makes the height slot a fallback: with a texture in the normals slot it is
    // never asked.
    if (textureOf(aiTextureType_NORMALS, path) || textureOf(aiTextureType_HEIGHT, path)) {
        loadTexture("normalMap", path, mapping, mi, state);
    }
    if (textureOf(aiTextureType_EMISSIVE, path)) {
        loadTexture("emissiveMap", path, mapping, mi, state);
    }

    aiColor4D color;
    // Multiplies the base colour map instead of replacing it: a texel of 0.5 under a diffuse of
    // 0.8 gives 0.4. The alpha scales the map's alpha likewise.
    if (readColor(material, "$clr.diffuse", color)) {
        MaterialParams::set(mi, "baseColorFactor", float4(color.r, color.g, color.b, color.a));
    }
    float value = 0.0f;
    // An absent factor leaves the value set above, metallic 0 and roughness 0.5.
    if (readFloat(material, "$mat.metallicFactor", value)) {
        MaterialParams::set(mi, "metallicFactor", value);
    }
    if (readFloat(material, "$mat.roughnessFactor", value)) {
        MaterialParams::set(mi, "roughnessFactor", value);
    }
    if (readColor(material, "$clr.emissive", color)) {
        MaterialParams::set(mi, "emissiveFactor", float3(color.r, color.g, color.b));
    }
    return mi;
}

bool AssimpSceneConverter::buildGeneratedMaterial(const MaterialConfig& c, const std::string& name) {
    using filamat::MaterialBuilder;
    using Sampler = MaterialBuilder::SamplerType;
    using Uniform = MaterialBuilder::UniformType;
    const std::string text = generatedShaderText(c);
    // Filamat must be initialised before a builder is used and shut down after it. The inner block
    // makes the builder and its package go away before the shutdown call.
    MaterialBuilder::init();
    filament::Material* material = nullptr;
    {
        MaterialBuilder builder;
        // Parameter names and types are a contract with the shader text and with the values
        // written in generatedMaterialInstance: a new parameter needs all three places, plus the
        // default instance below.
        builder.name(name.c_str())
            .material(text.c_str(), 0)
            .targetApi(targetApiFor(context->getBackend()))
            .postLightingBlending(MaterialBuilder::BlendingMode::MULTIPLY)
            .doubleSided(c.doubleSided != 0)
            .transparencyMode(c.doubleSided ? MaterialBuilder::TransparencyMode::TWO_PASSES_TWO_SIDES
                                            : MaterialBuilder::TransparencyMode::TWO_PASSES_ONE_SIDE)
            .require(filament::VertexAttribute::UV0)
            .parameter(Sampler::SAMPLER_2D, "baseColorMap")
            .parameter(Uniform::FLOAT4, "baseColorFactor")
            .parameter(Sampler::SAMPLER_2D, "metallicRoughnessMap")
            .parameter(Uniform::FLOAT, "metallicFactor")
            .parameter(Uniform::FLOAT, "roughnessFactor")
            .parameter(Sampler::SAMPLER_2D, "aoMap")
            .parameter(Uniform::FLOAT, "aoStrength")
            .parameter(Sampler::SAMPLER_2D, "emissiveMap")
            .parameter(Uniform::FLOAT3, "emissiveFactor")
            .parameter(Sampler::SAMPLER_2D, "normalMap")
            .parameter(Uniform::FLOAT, "normalScale")
            .parameter(Uniform::FLOAT, "opacity");
        // getUV1 exists in the shader only when the attribute is required. It is asked for only
        // when a slot reads it, so other materials do not depend on a second UV set.
        if (c.baseColorUV || c.metallicRoughnessUV || c.emissiveUV || c.aoUV || c.normalUV) {
            builder.require(filament::VertexAttribute::UV1);
        }
        // The order is the meaning of alphaMode: 0 opaque, 1 masked, 2 fade.
        static const MaterialBuilder::BlendingMode blendings[] = {MaterialBuilder::BlendingMode::OPAQUE,
                                                                  MaterialBuilder::BlendingMode::MASKED,
                                                                  MaterialBuilder::BlendingMode::FADE};
        // Keeps the index inside the table; a larger mode leaves the builder's own default
        // blending.
        if (c.alphaMode < 3) {
            builder.blending(blendings[c.alphaMode]);
        }
        builder.shading(c.unlit == 1 ? MaterialBuilder::Shading::UNLIT : MaterialBuilder::Shading::LIT);
        filamat::Package package = builder.build(engine->getJobSystem());
        // A shader that does not compile yields an invalid package rather than an exception, so
        // both kinds of failure end with material still null.
        if (package.isValid()) {
            try {
                material = filament::Material::Builder().package(package.getData(), package.getSize()).build(*engine);
            } catch (const std::exception& panic) {
                Logger::warn("AssimpSceneConverter::buildGeneratedMaterial() -> material not built : {}", panic.what());
            }
        }
    }
    // Reached after a failed compile and after a caught exception too, so it always pairs with the
    // init above in those cases.
    MaterialBuilder::shutdown();
    if (!material) {
        Logger::warn("AssimpSceneConverter::buildGeneratedMaterial() -> material does not compile : {}", name);
        return false;
    }
    filament::MaterialInstance* defaults = material->getDefaultInstance();
    // Gives the default instance the same neutral values that generatedMaterialInstance writes.
    // Every sampler gets a texture, so the material can be drawn without further setup.
    for (const char* map : {"baseColorMap", "metallicRoughnessMap", "aoMap", "emissiveMap"}) {
        defaults->setParameter(map, context->whiteTexture, defaultSampler());
    }
    defaults->setParameter("normalMap", context->normalTexture, defaultSampler());
    defaults->setParameter("baseColorFactor", float4(1.0f));
    defaults->setParameter("metallicFactor", 0.0f);
    defaults->setParameter("roughnessFactor", 0.5f);
    defaults->setParameter("aoStrength", 1.0f);
    defaults->setParameter("emissiveFactor", float3(0.0f));
    defaults->setParameter("normalScale", 1.0f);
    defaults->setParameter("opacity", 1.0f);
    context->registerMaterial(name, material);
    return true;
}

// Every early return leaves the instance as it was, so the placeholder stays bound and a missing
// or broken image costs only that map. Needs an asset to be held, since the new texture is
// recorded there.
void AssimpSceneConverter::loadTexture(const char* parameter, const std::string& text, const int mapping[3],
                                       filament::MaterialInstance* instance, State& state) {
    const std::string path = trimmed(text);
    // Base colour and emissive maps hold colours; the others hold numbers such as roughness or
    // normals, which a colour conversion would distort.
    const bool color = std::strcmp(parameter, "baseColorMap") == 0 || std::strcmp(parameter, "emissiveMap") == 0;
    // Only the base colour needs alpha, for blending. stb_image converts to the requested count,
    // so the size computed for the upload holds whatever the file contains; n receives the file's
    // own count.
    const int channels = std::strcmp(parameter, "baseColorMap") == 0 ? 4 : 3;
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = nullptr;
    // An asterisk followed by digits alone names a texture embedded in the scene: *2 is entry 2. A
    // lone asterisk, or one followed by other characters, is treated as a file name.
    if (path.size() >= 2 && path[0] == '*' && path.find_first_not_of("0123456789", 1) == std::string::npos) {
        // A number too large for the type becomes the maximum value, which the range check below
        // rejects.
        const unsigned long index = std::strtoul(path.c_str() + 1, nullptr, 10);
        const aiScene* scene = state.scene;
        if (!scene || index >= scene->mNumTextures || !scene->mTextures[index]) {
            return;
        }
        const aiTexture* t = scene->mTextures[index];
        // Only compressed textures (height 0, width the byte count) are files stb_image can decode.
        if (t->mHeight == 0 && t->pcData && t->mWidth != 0) {
            pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(t->pcData), int(t->mWidth), &w, &h, &n,
                                           channels);
        }
    } else {
        // Texture files are read only from inside the model's own folder.
        if (state.directory.empty() || !GltfImporter::isConfinedUri(path)) {
            return;
        }
        const std::string joined = state.directory + "/" + path;
        if (!isRegularFile(joined)) {
            return;
        }
        pixels = stbi_load(joined.c_str(), &w, &h, &n, channels);
    }
    // Also reached with null pixels when an embedded texture is uncompressed. Freeing null does
    // nothing, so one exit serves all these cases.
    if (!pixels || w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        return;
    }
    filament::Texture* texture = createTexture2D(context, uint32_t(w), uint32_t(h), uint32_t(channels), 255, color);
    if (!texture) {
        stbi_image_free(pixels);
        return;
    }
    // The pixels are handed over together with freePixels and must not be freed or touched here
    // afterwards. Widening each factor first keeps the product from overflowing an int; a 2 by 2
    // image with 4 channels is 16 bytes.
    uploadTexture(context, texture, pixels, size_t(w) * size_t(h) * size_t(channels), freePixels, false);
    // Recorded in the asset, so the texture is kept with the model that uses it.
    asset->textures.push_back(texture);
    TextureSampler sampler(TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR, TextureSampler::MagFilter::LINEAR);
    sampler.setWrapModeS(wrapOf(mapping[0]));
    sampler.setWrapModeT(wrapOf(mapping[1]));
    sampler.setWrapModeR(wrapOf(mapping[2]));
    // Replaces the placeholder through the recorder, so that duplicated instances carry the
    // texture and its sampler as well.
    MaterialParams::set(instance, parameter, texture, sampler);
}

} // namespace Tulm
