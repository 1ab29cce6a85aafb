/*
 * Converts OBJ and DXF data, read through Assimp, into a ModelAsset whose meshes share one vertex
 * and one index buffer. `convertFile` and `convertMemory` fill a Request for `convert`, which
 * refuses other formats, imports the scene and passes it to `buildAsset`. That counts and measures
 * first, because the UV format and the storage must be settled before a vertex is appended; then
 * it works out bounds and baked matrices, makes one entity per node, and uploads. The finished
 * asset leaves through `takeAsset`.
 */
#include "Tulm/Resource/AssimpSceneConverter.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/IndexBufferDescriptor.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Resource/VertexBufferDescriptor.h"
#include "Tulm/Resource/detail/AssimpState.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/half.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <sstream>
#include <streambuf>
#include <vector>

namespace Tulm {

namespace {

using filament::math::double3;
using filament::math::double4;
using filament::math::float3;
using filament::math::mat4;
using filament::math::short4;
using filament::math::ushort2;

constexpr double BIG = 1.7976931348623157e308;
// aiProcess_CalcTangentSpace | JoinIdenticalVertices | Triangulate | GenSmoothNormals | ImproveCacheLocality |
// SortByPType | GenUVCoords | FindInstances | OptimizeMeshes.
constexpr unsigned int POST_PROCESS = 0x34884B;

// Starts inside out, so the first point added becomes both corners, and a box that never got a
// point reports itself as empty.
struct Box {
    double3 min{BIG};
    double3 max{-BIG};
    // Written as a negation so that a NaN corner counts as empty too.
    bool empty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
    void add(const double3& p) {
        // The running value comes first on purpose: std::min and std::max return their first
        // argument when the comparison is false, so a NaN coordinate leaves the box unchanged.
        min = double3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = double3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
};

// Reads a memory block as a stream without copying it.
struct MemoryBuffer : std::streambuf {
    MemoryBuffer(const void* data, size_t size) {
        // The stream buffer interface wants a mutable pointer, but the block is only read. It must
        // outlive the stream, as nothing is copied.
        char* begin = const_cast<char*>(static_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

// Matches whole words of a space-separated list, so "obj" is not found in "object"; a null list
// has no words.
bool hasToken(const char* list, const char* token) {
    std::istringstream words(list ? list : "");
    std::string word;
    while (words >> word) {
        if (word == token) {
            return true;
        }
    }
    return false;
}

// Leaves the importer with its OBJ and DXF readers only, so that nothing else of Assimp's parsers sees the bytes
// (not by extension, nor by content when memory comes without a hint).
void keepObjAndDxf(Assimp::Importer& importer) {
    // Collected first and removed afterwards, since unregistering a reader inside the loop would
    // shift the indices it runs over.
    std::vector<Assimp::BaseImporter*> others;
    for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
        const aiImporterDesc* desc = importer.GetImporterInfo(i);
        if (!desc || !(hasToken(desc->mFileExtensions, "obj") || hasToken(desc->mFileExtensions, "dxf"))) {
            others.push_back(importer.GetImporter(i));
        }
    }
    for (Assimp::BaseImporter* other : others) {
        // Unregistered readers are no longer the importer's to delete.
        if (other && importer.UnregisterLoader(other) == AI_SUCCESS) {
            delete other;
        }
    }
}

// The scene (the caller's) or null; `generated` says whether the OBJ reader is the one for the extension.
aiScene* importScene(const AssimpSceneConverter::Request& request, uint8_t& generated) {
    Assimp::Importer importer;
    keepObjAndDxf(importer);
    importer.SetPropertyInteger("IMPORT_COLLADA_IGNORE_UP_DIRECTION", 1);
    importer.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
    // The sorting step drops these primitive types. A DXF loses its triangles as well as its
    // points, which leaves the line work; polygons were triangulated before and go with them. An
    // OBJ loses only its points.
    importer.SetPropertyInteger("PP_SBP_REMOVE", request.formatHint == "dxf"
                                                     ? (aiPrimitiveType_POINT | aiPrimitiveType_TRIANGLE)
                                                     : aiPrimitiveType_POINT);
    const aiScene* scene = nullptr;
    try {
        if (!request.path.empty()) {
            scene = importer.ReadFile(request.path, POST_PROCESS);
        } else if (request.data && request.size != 0) {
            scene = importer.ReadFileFromMemory(request.data, size_t(request.size), POST_PROCESS,
                                                request.formatHint.c_str());
        }
    } catch (...) {
        // An exception from the reader is treated like any other failed import.
        scene = nullptr;
    }
    if (!scene) {
        return nullptr;
    }
    const std::string ext =
        request.path.empty() ? request.formatHint : ResourceManager::lowerExtensionOf(request.path);
    // The importer is asked about the extension only, so the answer does not depend on which
    // reader took the bytes. Without an extension `generated` becomes false.
    const size_t index = ext.empty() ? SIZE_MAX : importer.GetImporterIndex(ext.c_str());
    const aiImporterDesc* desc = index == SIZE_MAX ? nullptr : importer.GetImporterInfo(index);
    // Compares the first 25 characters, the length of that name, so that anything following it in
    // the description does not matter.
    generated = desc && desc->mName && std::string(desc->mName).compare(0, 25, "Wavefront Object Importer") == 0;
    // Takes the scene away from the importer, whose destructor would otherwise delete it on
    // return.
    return importer.GetOrphanedScene();
}

// Assimp's row-major matrix as a column-major double one.
mat4 toMat4(const aiMatrix4x4& m) {
    // Relies on the sixteen members lying one after the other, row by row. The translation in x is
    // element 3 of the first row and lands in out[3][0], as filament indexes the column first.
    const ai_real* r = &m.a1;
    mat4 out;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            out[col][row] = double(r[row * 4 + col]);
        }
    }
    return out;
}

double3 affine(const mat4& m, const aiVector3D& v) {
    // Drops w without dividing, which is right only for matrices whose last row is 0, 0, 0, 1.
    return (m * double4(double(v.x), double(v.y), double(v.z), 1.0)).xyz;
}

const aiMesh* meshAt(const aiScene* scene, unsigned int index) {
    return index < scene->mNumMeshes ? scene->mMeshes[index] : nullptr;
}

// Visits every node below the root with a stack of its own, so a deep hierarchy cannot exhaust the
// call stack. Parents come before their children, siblings last to first, and null nodes are
// skipped.
template <typename Visit> void visitNodes(const aiScene* scene, Visit visit) {
    std::vector<const aiNode*> stack{scene->mRootNode};
    while (!stack.empty()) {
        const aiNode* node = stack.back();
        stack.pop_back();
        if (!node) {
            continue;
        }
        visit(node);
        for (unsigned int i = 0; i < node->mNumChildren; ++i) {
            stack.push_back(node->mChildren[i]);
        }
    }
}

// Both UV coordinates within [-1, 1] (a NaN fails).
bool normalizable(const Box& box) {
    auto within = [](double v) { return v >= -1.0 && v <= 1.0; };
    // A channel no mesh fills keeps its inside-out box, whose corners are far outside the range,
    // and so gets the half-float format.
    return within(box.min.x) && within(box.min.y) && within(box.max.x) && within(box.max.y);
}

// Gives the 16 bits to store: a signed normalized integer or a half float. As a normalized value
// 0.5 is 16383.5, rounded to 16384, and -1 is -32767, kept as its bit pattern.
uint16_t encodeUv(double value, bool snorm) {
    if (snorm) {
        return std::bit_cast<uint16_t>(int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)));
    }
    return getBits(filament::math::half(float(value)));
}

ushort2 uvOf(const aiMesh* mesh, unsigned int channel, unsigned int v, bool snorm) {
    const aiVector3D* uv = mesh->mTextureCoords[channel];
    // A mesh without this channel writes zeros, so that the UV streams stay as long as the
    // positions.
    const double u = uv ? double(uv[v].x) : 0.0, w = uv ? double(uv[v].y) : 0.0;
    return {encodeUv(u, snorm), encodeUv(w, snorm)};
}

float3 toFloat3(const aiVector3D& v) {
    return {float(v.x), float(v.y), float(v.z)};
}

// The rotation that turns a Z-up model Y-up: (x, y, z) to (x, z, -y).
mat4 zUpToYUp() {
    // The arguments are columns: the second sends Y to -Z and the third sends Z to Y. `c` is the
    // cosine of 90 degrees in double precision, which is not quite 0.
    const double c = 6.123233995736766e-17;
    return mat4(double4(1, 0, 0, 0), double4(0, c, -1, 0), double4(0, 1, c, 0), double4(0, 0, 0, 1));
}

// Writes six values, the centre followed by the half extents: corners at 2 and 6 on an axis give 4
// and 2. The corners are rounded to float first.
void setBounds(double* out, const Box& box) {
    for (int i = 0; i < 3; ++i) {
        const double lo = double(float(box.min[i])), hi = double(float(box.max[i]));
        out[i] = (lo + hi) * 0.5;
        out[3 + i] = (hi - lo) * 0.5;
    }
}

} // namespace

AssimpSceneConverter::AssimpSceneConverter(Context* context)
    : context(context), asset(std::make_unique<ModelAsset>(context)), engine(context ? context->getEngine() : nullptr) {
    registerDefaultMaterial();
}

AssimpSceneConverter::~AssimpSceneConverter() = default;

// Leaves the converter without an asset, after which `convert` answers false; a converter yields
// one asset.
std::unique_ptr<ModelAsset> AssimpSceneConverter::takeAsset() {
    return std::move(asset);
}

bool AssimpSceneConverter::convertFile(const std::string& path) {
    Request request;
    request.path = path;
    request.formatHint = ResourceManager::lowerExtensionOf(path);
    return convert(request);
}

// The hint is compared as it stands, so it must be lower case. An empty one is let through: Assimp
// then goes by the content, and the data gets none of the treatment reserved for DXF.
bool AssimpSceneConverter::convertMemory(const void* data, uint64_t size, const std::string& hint) {
    Request request;
    request.data = data;
    request.size = size;
    request.formatHint = hint;
    return convert(request);
}

// Looks through the start of a DXF file for the two corner variables and reads the coordinates
// after each. Answers true only when two were found; after a failure `min` and `max` may be partly
// written.
bool AssimpSceneConverter::readDxfExtents(std::istream& in, double min[3], double max[3]) {
    int found = 0;
    std::string line;
    // The limit counts lines read here, matching or not, so a file without these variables is
    // given up early.
    for (int n = 0; n < 64 && found < 2 && std::getline(in, line); ++n) {
        if (line.size() <= 6) {
            continue;
        }
        double* target = nullptr;
        // The search starts at the second character because the name is preceded by a "$", which
        // also makes seven characters the shortest line that can match.
        if (line.find("EXTMIN", 1) != std::string::npos) {
            target = min;
        } else if (line.find("EXTMAX", 1) != std::string::npos) {
            target = max;
        } else {
            continue;
        }
        // The coordinates come as pairs of group code and value: 10 is x, 20 is y and 30 is z.
        // They are assigned by code, so their order does not matter.
        for (int round = 0; round < 3; ++round) {
            int code = 0;
            double value = 0.0;
            if (!(in >> code >> value)) {
                return false;
            }
            if (code == 10) {
                target[0] = value;
            } else if (code == 20) {
                target[1] = value;
            } else if (code == 30) {
                target[2] = value;
            }
        }
        int next = 0;
        // Another group code has to follow the coordinates; input that ends here or goes on with
        // something other than a number counts as a failure.
        if (!(in >> next)) {
            return false;
        }
        ++found;
    }
    return found == 2;
}

// Packs a vertex's orientation into one quaternion of four signed 16-bit values. The rotation has
// the tangent, n x t and the normal as its columns, and the sign of w tells on which side the
// bitangent lies.
short4 AssimpSceneConverter::tangentFrame(const float3* normal, const float3* tangent, const float3* bitangent) {
    if (!normal) {
        // Without a normal there is nothing to orient: the identity rotation, with the negative w
        // that frames without a given tangent also end up with.
        return {0, 0, 0, -32767};
    }
    const float3 n = *normal;
    float3 t, b;
    if (!tangent) {
        // Crossing with the X axis gives nothing for normals along X: those take the Y axis.
        const float len = length(n);
        const float3 axis = std::abs(n.x) > 0.9999f * len ? float3(0, 1, 0) : float3(1, 0, 0);
        t = normalize(cross(n, axis));
        // For a normal along Z, t comes out as (0, 1, 0) and b as (-1, 0, 0). As b equals n x t,
        // the sign test at the end makes w negative.
        b = normalize(cross(n, t));
    } else {
        t = *tangent;
        b = bitangent ? *bitangent : cross(n, t);
    }
    // The middle column is computed and the given bitangent left out, because a mirrored frame is
    // no rotation and has no quaternion; the mirroring survives in the sign of w alone.
    const float3 c0 = t, c1 = cross(n, t), c2 = n;
    // r[row][col] of the matrix with columns t, n x t, n.
    const double r[3][3] = {{c0.x, c1.x, c2.x}, {c0.y, c1.y, c2.y}, {c0.z, c1.z, c2.z}};
    double q[4]; // x, y, z, w
    const double trace = r[0][0] + r[1][1] + r[2][2];
    // With a positive trace w is large enough to divide by. Otherwise the largest diagonal element
    // is chosen below, which keeps the square root away from zero.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0);
        const double f = 0.5 / s;
        q[3] = 0.5 * s;
        q[0] = (r[2][1] - r[1][2]) * f;
        q[1] = (r[0][2] - r[2][0]) * f;
        q[2] = (r[1][0] - r[0][1]) * f;
    } else {
        int i = 0;
        if (r[1][1] > r[i][i]) {
            i = 1;
        }
        if (r[2][2] > r[i][i]) {
            i = 2;
        }
        // The other two axes in cyclic order: for i = 2 they are j = 0 and k = 1.
        const int j = (i + 1) % 3, k = (j + 1) % 3;
        const double s = std::sqrt(r[i][i] - r[j][j] - r[k][k] + 1.0);
        const double f = 0.5 / s;
        q[i] = 0.5 * s;
        q[3] = (r[k][j] - r[j][k]) * f;
        q[j] = (r[j][i] + r[i][j]) * f;
        q[k] = (r[k][i] + r[i][k]) * f;
    }
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(len > 0.0) || !std::isfinite(len)) {
        // A zero or broken frame (Assimp leaves NaN normals on degenerate faces): the identity.
        q[0] = q[1] = q[2] = 0.0;
        q[3] = 1.0;
    } else {
        for (double& c : q) {
            c /= len;
        }
    }
    // A quaternion and its negative are the same rotation, so w can be made positive first, which
    // frees its sign to carry the handedness.
    if (q[3] < 0.0) {
        for (double& c : q) {
            c = -c;
        }
    }
    // A w that rounds to 0 would lose its sign. This is the smallest value that still becomes 1,
    // or -1 once negated.
    q[3] = std::max(q[3], 1.0 / 32767.0);
    // Negates all four components, not w alone, so that the rotation stays the same and only the
    // sign changes.
    if (dot(cross(t, n), b) < 0.0f) {
        for (double& c : q) {
            c = -c;
        }
    }
    short4 out;
    for (int c = 0; c < 4; ++c) {
        out[c] = int16_t(std::lround(std::clamp(q[c], -1.0, 1.0) * 32767.0));
    }
    return out;
}

// Runs one conversion: checks the format, finds the directory of the source file, imports the
// scene and builds the asset from it.
bool AssimpSceneConverter::convert(const Request& request) {
    if (!asset || !engine) {
        return false;
    }
    // Only the two formats the studio reads go to Assimp at all.
    if (!request.formatHint.empty() && request.formatHint != "obj" && request.formatHint != "dxf") {
        return false;
    }
    State state;
    state.forceUnlit = request.forceUnlit;
    state.keepAlpha = request.keepAlpha;
    if (!request.path.empty()) {
        char resolved[PATH_MAX];
        // Symbolic links are resolved, so the directory is that of the real file. If that fails,
        // or the data came from memory, it stays empty.
        if (::realpath(request.path.c_str(), resolved)) {
            std::string full(resolved);
            const size_t slash = full.find_last_of('/');
            // "/a/b.obj" gives "/a", while for a file in the root directory the slash itself is
            // kept.
            state.directory = slash == std::string::npos ? std::string() : full.substr(0, slash == 0 ? 1 : slash);
        }
    }
    aiScene* scene = importScene(request, state.generatedMaterials);
    if (!scene || !scene->mRootNode) {
        // A scene without a root node is still owned here; past this check `buildAsset` takes it
        // over.
        delete scene;
        return false;
    }
    state.scene = scene;
    const bool ok = buildAsset(scene, request, state);
    return ok;
}

// Fills the asset from the scene, which it owns from the first line on, so that every return frees
// it.
bool AssimpSceneConverter::buildAsset(aiScene* scene, const Request& request, State& state) {
    std::unique_ptr<aiScene> owned(scene);
    filament::TransformManager& tm = engine->getTransformManager();
    utils::EntityManager& em = utils::EntityManager::get();

    // Counting pass, and the UV bounds of the two channels.
    uint64_t vertexTotal = 0, indexTotal = 0;
    size_t nodeCount = 0;
    Box uvBox[2];
    visitNodes(scene, [&](const aiNode* node) {
        ++nodeCount;
        for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh* mesh = meshAt(scene, node->mMeshes[i]);
            if (!mesh) {
                continue;
            }
            // A mesh counts once for every node that uses it, as it is appended once for each: 100
            // vertices under two nodes make 200. Meshes without faces are counted but not
            // appended, so the total is an upper limit.
            vertexTotal += mesh->mNumVertices;
            for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
                indexTotal += mesh->mFaces[f].mNumIndices;
            }
            if (mesh->mNumVertices == 0 || mesh->mNumFaces == 0) {
                continue;
            }
            for (unsigned int c = 0; c < 2; ++c) {
                if (const aiVector3D* uv = mesh->mTextureCoords[c]) {
                    for (unsigned int v = 0; v < mesh->mNumVertices; ++v) {
                        uvBox[c].min.x = std::min(uvBox[c].min.x, double(uv[v].x));
                        uvBox[c].min.y = std::min(uvBox[c].min.y, double(uv[v].y));
                        uvBox[c].max.x = std::max(uvBox[c].max.x, double(uv[v].x));
                        uvBox[c].max.y = std::max(uvBox[c].max.y, double(uv[v].y));
                    }
                }
            }
        }
    });
    // Normalized integers are finer than half floats but cannot leave [-1, 1], so a single
    // coordinate outside that range moves its whole channel to half floats.
    state.uv0Normalized = normalizable(uvBox[0]);
    state.uv1Normalized = normalizable(uvBox[1]);

    std::unique_ptr<VertexBufferDescriptor> descriptor;
    if (state.uv0Normalized && state.uv1Normalized) {
        descriptor = std::make_unique<VertexBufferDescriptorSnormSnorm>();
    } else if (state.uv0Normalized) {
        descriptor = std::make_unique<VertexBufferDescriptorSnormHalf>();
    } else if (state.uv1Normalized) {
        descriptor = std::make_unique<VertexBufferDescriptorHalfSnorm>();
    } else {
        descriptor = std::make_unique<VertexBufferDescriptorHalfHalf>();
    }
    for (size_t a = 0; a < descriptor->attributeCount(); ++a) {
        descriptor->reserve(descriptor->attributeAt(a), vertexTotal);
    }
    auto indexDescriptor = std::make_unique<IndexBufferDescriptorImpl<unsigned int>>();
    indexDescriptor->reserve(indexTotal);
    // The casts hold for all four descriptors: normalized or half float, a UV pair is stored as
    // two 16-bit values, so one loop can fill either format.
    auto& positions = *static_cast<FixedCapacityVector<float3>*>(descriptor->positionStorage());
    auto& tangents = *static_cast<FixedCapacityVector<short4>*>(descriptor->tangentsStorage());
    auto& uv0 = *static_cast<FixedCapacityVector<ushort2>*>(descriptor->uv0Storage());
    auto& uv1 = *static_cast<FixedCapacityVector<ushort2>*>(descriptor->uv1Storage());
    auto& indices = *static_cast<FixedCapacityVector<unsigned int>*>(indexDescriptor->storage());
    // The appending below counts on this capacity. If any of the vectors got less than was asked
    // for, the conversion stops here, before the asset has been given a descriptor.
    if (positions.capacity() < vertexTotal || tangents.capacity() < vertexTotal || uv0.capacity() < vertexTotal ||
        uv1.capacity() < vertexTotal || indices.capacity() < indexTotal) {
        Logger::warn("AssimpSceneConverter::convert() -> model too large : {} vertices", vertexTotal);
        return false;
    }
    // The asset's lists hold the descriptors from here on; the plain pointers stay in use for the
    // upload at the end.
    VertexBufferDescriptor* vd = descriptor.release();
    IndexBufferDescriptor* id = indexDescriptor.release();
    asset->vertexDescriptors.push_back(vd);
    asset->indexDescriptors.push_back(id);

    // Model bounds before baking: the DXF header's extents, else the placed vertices.
    Box bounds;
    bool haveBounds = false;
    if (request.formatHint == "dxf") {
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        if (!request.path.empty()) {
            // The file is opened again because the header's extents are read from its text and not
            // from the imported scene.
            std::ifstream file(request.path);
            haveBounds = file && readDxfExtents(file, lo, hi);
        } else if (request.data) {
            MemoryBuffer buffer(request.data, size_t(request.size));
            std::istream in(&buffer);
            haveBounds = readDxfExtents(in, lo, hi);
        }
        if (haveBounds) {
            bounds.min = double3(lo[0], lo[1], lo[2]);
            bounds.max = double3(hi[0], hi[1], hi[2]);
        }
    }
    if (!haveBounds) {
        std::vector<std::pair<const aiNode*, mat4>> stack{{scene->mRootNode, mat4()}};
        while (!stack.empty()) {
            // Copies the entry, as the reference would dangle once it is popped.
            auto [node, parent] = stack.back();
            stack.pop_back();
            // Each node carries the product of all the matrices above it, so the vertices are
            // measured where the scene places them.
            const mat4 m = parent * toMat4(node->mTransformation);
            for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
                const aiMesh* mesh = meshAt(scene, node->mMeshes[i]);
                for (unsigned int v = 0; mesh && v < mesh->mNumVertices; ++v) {
                    const aiVector3D& p = mesh->mVertices[v];
                    const double4 q = m * double4(double(p.x), double(p.y), double(p.z), 1.0);
                    bounds.add(q.xyz / q.w);
                }
            }
            for (unsigned int i = 0; i < node->mNumChildren; ++i) {
                stack.emplace_back(node->mChildren[i], m);
            }
        }
    }
    // A model without any vertex has an empty box at the origin.
    if (bounds.empty()) {
        bounds.min = bounds.max = double3(0.0);
    }

    // Scale, re-centring and up axis. The baked matrix of each node is applied to every copy of its meshes as
    // they are appended, so that a mesh two nodes share is placed once for each, never transformed twice.
    const double s = request.formatHint == "dxf" ? 0.001 : 1.0;
    const double3 c = request.pivotAtCentre ? (bounds.min + bounds.max) * 0.5 : double3(0.0);
    // With neither a shift nor a scale nothing is baked: vertices stay in mesh space and the nodes
    // keep their own transforms.
    const bool bake = !(c.x == 0.0 && c.y == 0.0 && c.z == 0.0 && s == 1.0);
    tsl::robin_map<const aiNode*, mat4> baked(16);
    mat4 rootLocal = toMat4(scene->mRootNode->mTransformation);
    if (bake) {
        // The shift applies first, then the scale: p becomes s * (p - c). In a DXF running from 0
        // to 2000, the centre 1000 goes to 0 and 2000 goes to 1.
        const mat4 B = mat4::scaling(double3(s)) * mat4::translation(-c);
        std::vector<std::pair<const aiNode*, mat4>> stack{{scene->mRootNode, B}};
        while (!stack.empty()) {
            auto [node, parent] = stack.back();
            stack.pop_back();
            const mat4 m = parent * toMat4(node->mTransformation);
            baked[node] = m;
            for (unsigned int i = 0; i < node->mNumChildren; ++i) {
                stack.emplace_back(node->mChildren[i], m);
            }
        }
        // Puts the model back where it was, in scaled units, unless it is to sit at the origin. It
        // goes into the root's transform, so the vertices stay near zero, where floats are most
        // precise.
        const double3 t = request.moveToOrigin ? double3(0.0) : s * c;
        const mat4 R = zUpToYUp();
        rootLocal = R * mat4::translation(t);
        Box turned;
        // Two corners suffice because the rotation only swaps axes and flips signs; adding them to
        // a new box sorts minimum and maximum again. The corners (0, 0, 0) and (2, 3, 4) turn into
        // a box from (0, 0, -3) to (2, 4, 0).
        for (const double3& b : {bounds.min, bounds.max}) {
            turned.add((R * double4(s * (b - c) + t, 1.0)).xyz);
        }
        bounds = turned;
    }
    auto localOf = [&](const aiNode* node) {
        if (node == scene->mRootNode) {
            return rootLocal;
        }
        // A baked node's transform is already in its vertices, so its entity gets the identity;
        // otherwise it would apply twice.
        return bake ? mat4() : toMat4(node->mTransformation);
    };
    auto placeOf = [&](const aiNode* node) {
        auto it = baked.find(node);
        return it == baked.end() ? mat4() : it->second;
    };

    asset->renderableRecords.reserve(asset->renderableRecords.size() + nodeCount);
    asset->entities.reserve(asset->entities.size() + nodeCount);
    asset->renderables.reserve(asset->renderables.size() + nodeCount);

    // Appends a node's meshes to the shared streams and adds their primitives to its record. Each
    // vertex must push exactly one entry to each of the four streams, or all later vertices would
    // be out of step.
    auto appendMeshes = [&](const aiNode* node, const mat4& place, ModelAsset::Renderable& record) {
        for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh* mesh = meshAt(scene, node->mMeshes[i]);
            if (!mesh || mesh->mNumVertices == 0 || mesh->mNumFaces == 0) {
                continue;
            }
            // A mesh numbers its vertices from 0, so its indices are shifted by those already
            // stored: after 100 vertices, index 5 becomes 105.
            const uint32_t base = positions.size();
            for (unsigned int v = 0; v < mesh->mNumVertices; ++v) {
                const double3 p = affine(place, mesh->mVertices[v]);
                positions.push_back(float3(float(p.x), float(p.y), float(p.z)));
                uv0.push_back(uvOf(mesh, 0, v, state.uv0Normalized));
                uv1.push_back(uvOf(mesh, 1, v, state.uv1Normalized));
                if (!mesh->mNormals) {
                    tangents.push_back(tangentFrame(nullptr, nullptr, nullptr));
                    continue;
                }
                const float3 n = toFloat3(mesh->mNormals[v]);
                if (mesh->mTangents) {
                    const float3 t = toFloat3(mesh->mTangents[v]);
                    const float3 b = mesh->mBitangents ? toFloat3(mesh->mBitangents[v]) : cross(n, t);
                    tangents.push_back(tangentFrame(&n, &t, &b));
                } else {
                    tangents.push_back(tangentFrame(&n, nullptr, nullptr));
                }
            }
            const aiMaterial* material =
                mesh->mMaterialIndex < scene->mNumMaterials ? scene->mMaterials[mesh->mMaterialIndex] : nullptr;
            uint32_t materialIndex = UINT32_MAX;
            if (filament::MaterialInstance* mi = materialFor(material, state)) {
                auto& list = asset->materialInstances;
                // A material used by several meshes is listed once and shared by index; a mesh
                // without one keeps UINT32_MAX.
                auto it = std::find(list.begin(), list.end(), mi);
                if (it == list.end()) {
                    list.push_back(mi);
                    it = list.end() - 1;
                }
                materialIndex = uint32_t(it - list.begin());
            }
            // A primitive has one type, so each run of faces of equal size makes its own: ten
            // triangles followed by four lines give primitives of 30 and 8 indices. The inner loop
            // moves `f`, by at least one face each time.
            for (unsigned int f = 0; f < mesh->mNumFaces;) {
                const unsigned int size = mesh->mFaces[f].mNumIndices;
                const uint32_t first = indices.size();
                for (; f < mesh->mNumFaces && mesh->mFaces[f].mNumIndices == size; ++f) {
                    for (unsigned int k = 0; k < size; ++k) {
                        indices.push_back(mesh->mFaces[f].mIndices[k] + base);
                    }
                }
                ModelAsset::Primitive primitive;
                primitive.materialInstance = materialIndex;
                primitive.indexOffset = first;
                primitive.indexCount = indices.size() - first;
                // The numbers are filament's primitive types: 0 for points, 1 for lines, 4 for
                // triangles.
                primitive.type = size == 1 ? 0 : size == 2 ? 1 : 4;
                record.primitives.push_back(uint32_t(asset->primitives.size()));
                asset->primitives.push_back(primitive);
            }
        }
    };

    // Node pass.
    const utils::Entity root = em.create();
    tm.create(root);
    std::vector<std::pair<const aiNode*, utils::Entity>> stack{{scene->mRootNode, root}};
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        const utils::Entity entity = em.create();
        if (node->mNumMeshes != 0) {
            const mat4 place = placeOf(node);
            // Measured with the same matrix the vertices are appended with, so the bounds are in
            // the entity's local space.
            Box box;
            for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
                const aiMesh* mesh = meshAt(scene, node->mMeshes[i]);
                for (unsigned int v = 0; mesh && v < mesh->mNumVertices; ++v) {
                    box.add(affine(place, mesh->mVertices[v]));
                }
            }
            if (box.empty()) {
                box.min = box.max = double3(0.0);
            }
            ModelAsset::Renderable record;
            // The index the entity gets by the push below, so nothing may be added to the list in
            // between.
            record.entity = uint32_t(asset->entities.size());
            setBounds(record.bounds, box);
            asset->entities.push_back(entity);
            appendMeshes(node, place, record);
            asset->renderableRecords.push_back(std::move(record));
        } else {
            // Nodes without meshes get an entity as well, since their children need a parent to
            // hang from.
            asset->entities.push_back(entity);
        }
        // The parent already has its transform component: children go on the stack only after
        // their parent has been given one.
        tm.create(entity, tm.getInstance(parent), filament::math::mat4f(localOf(node)));
        for (unsigned int i = 0; i < node->mNumChildren; ++i) {
            stack.emplace_back(node->mChildren[i], entity);
        }
    }

    asset->root = root;
    setBounds(asset->bounds, bounds);
    // Frees the scene before the buffers are made, so that both need not be in memory together.
    // Nothing below may follow a node or mesh pointer.
    owned.reset();
    state.scene = nullptr;

    if (filament::VertexBuffer* vb = vd->createBuffer(*engine)) {
        vd->upload(*engine, vb, nullptr, nullptr);
        asset->vertexBuffers.push_back(vb);
    }
    if (filament::IndexBuffer* ib = id->createBuffer(*engine)) {
        id->upload(*engine, ib, nullptr, nullptr);
        asset->indexBuffers.push_back(ib);
    }
    // Comes last, when the asset holds its records, primitives, materials and buffers.
    asset->buildRenderables();
    return true;
}

} // namespace Tulm
