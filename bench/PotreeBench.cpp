// Potree 2.0 sets: a generated set of a terrain (50,000,000 points unless VELMORA_POTREE_BENCH_POINTS says
// otherwise; scripts/run-benchmarks.sh takes 1,000,000 for its brief run), written once per run as a directory with
// hierarchy chunks of four levels, and the same points as a binary PCD.
//  - DecodeAllNodes: every node read and decoded into its records (NodeLoadJob), against PCL loading the same
//    points from the binary PCD (libpcl-io, pcl::PointXYZRGB), the floor. Reports `points_per_s` and `ratio` =
//    ours / PCL.
//  - ZoomFrames: on OpenGL (llvmpipe under Xvfb) a 640 x 480 view flies from above the whole terrain down to a
//    few metres over it in 120 frames; each frame is the node's visit (the walk, the reads it asks of the octree's
//    worker, the records that came back, uploads) and the render, until the engine has finished it. The floor is the
//    same flight again over the nodes the first one left read and uploaded (those given back are read again). Reports `frame_ms` (mean), `max_frame_ms`, `read_MB_per_frame`, `max_read_MB`, `nodes`
//    (drawn at the end) and `ratio` = first flight / second. The engine has finished its own start first (the
//    program does that at its start), and the set's first frame, drawn at the flight's first camera before the
//    flight, is reported apart as `first_frame_ms`: it is where the driver builds the point program, once a
//    process (llvmpipe takes a few hundred milliseconds). Needs an X display (the script brings its own).
#include "BenchFolder.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudImplPotree.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoadJob.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoader.h"
#include "Tulm/PointCloud/detail/PotreeOctree.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <benchmark/benchmark.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <pcl/io/pcd_io.h>
#include <pcl/point_types.h>
#include <tsl/robin_map.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace filament::math;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

uint64_t benchPoints() {
    const char* value = std::getenv("VELMORA_POTREE_BENCH_POINTS");
    const uint64_t n = value ? std::strtoull(value, nullptr, 10) : 0;
    return n > 0 ? n : 50000000;
}

// Point i of the terrain, the same in every pass: 2 km x 2 km, up to about 40 m high, coloured by height.
struct Terrain {
    static constexpr double SIZE = 2000.0;
    static uint64_t mix(uint64_t x) {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    static double3 point(uint64_t i) {
        const uint64_t a = mix(i), b = mix(a);
        const double x = double(a >> 11) * 0x1p-53 * SIZE;
        const double z = double(b >> 11) * 0x1p-53 * SIZE;
        const double y = 20.0 + 12.0 * std::sin(x / 90.0) * std::cos(z / 130.0) + 6.0 * std::sin((x + z) / 37.0) +
                         double(mix(b) >> 54) * 0.01;
        return {x, y, z};
    }
    static void color(const double3& p, uint16_t rgb[3]) {
        const double t = std::clamp((p.y - 2.0) / 36.0, 0.0, 1.0);
        rgb[0] = uint16_t(255 * t) * 257;
        rgb[1] = uint16_t(80 + 100 * (1 - t)) * 257;
        rgb[2] = uint16_t(255 * (1 - t)) * 257;
    }
};

struct BuildNode {
    uint32_t level;
    uint32_t cell[3];
    int32_t children[8];
    uint64_t count = 0;
    uint64_t offset = 0;
};

// The set on disk: the directory and the PCD of the same points.
struct SetFiles {
    std::string dir;
    std::string pcd;
    uint64_t points = 0;
};

class Writer {
public:
    static constexpr uint32_t CAPACITY = 20000;
    static constexpr uint32_t MAX_LEVEL = 16;
    static constexpr double SCALE = 0.001;
    static constexpr int STEP = 4;

    explicit Writer(uint64_t n) : n(n) {}

    SetFiles write(const std::string& folder) {
        SetFiles files{folder + "/terrain", folder + "/terrain.pcd", n};
        std::filesystem::create_directories(files.dir);
        cube = Terrain::SIZE * 1.0001;
        nodes.push_back(root());
        std::vector<uint32_t> nodeOf(n);
        // Each point goes to the first node down its path with room left.
        for (uint64_t i = 0; i < n; ++i) {
            const double3 p = Terrain::point(i);
            for (uint32_t level = 0;; ++level) {
                const uint32_t id = nodeAt(p, level);
                if (nodes[id].count < CAPACITY || level == MAX_LEVEL) {
                    ++nodes[id].count;
                    nodeOf[i] = id;
                    break;
                }
            }
        }
        const std::vector<uint32_t> order = breadthFirst();
        uint64_t at = 0;
        for (uint32_t id : order) {
            nodes[id].offset = at;
            at += nodes[id].count * STRIDE;
        }
        writePoints(files, nodeOf, at);
        writeHierarchy(files, order);
        return files;
    }

private:
    static constexpr uint64_t STRIDE = 18;

    static BuildNode root() {
        BuildNode r{0, {0, 0, 0}, {-1, -1, -1, -1, -1, -1, -1, -1}};
        return r;
    }
    uint32_t nodeAt(const double3& p, uint32_t level) {
        if (level == 0) {
            return 0;
        }
        const uint32_t cells = 1u << level;
        uint32_t c[3];
        for (int a = 0; a < 3; ++a) {
            c[a] = std::min(cells - 1, uint32_t(p[a] / (cube / cells)));
        }
        const uint64_t key = uint64_t(level) << 60 | uint64_t(c[0]) << 40 | uint64_t(c[1]) << 20 | c[2];
        auto it = index.find(key);
        if (it != index.end()) {
            return it->second;
        }
        const uint32_t parent = nodeAt(p, level - 1);
        const uint32_t id = uint32_t(nodes.size());
        BuildNode node{level, {c[0], c[1], c[2]}, {-1, -1, -1, -1, -1, -1, -1, -1}};
        nodes.push_back(node);
        const uint32_t k = (c[0] & 1) << 2 | (c[1] & 1) << 1 | (c[2] & 1);
        nodes[parent].children[k] = int32_t(id);
        index.emplace(key, id);
        return id;
    }
    std::vector<uint32_t> breadthFirst() const {
        std::vector<uint32_t> order{0};
        for (size_t i = 0; i < order.size(); ++i) {
            for (int32_t child : nodes[order[i]].children) {
                if (child >= 0) {
                    order.push_back(uint32_t(child));
                }
            }
        }
        return order;
    }
    void writePoints(const SetFiles& files, const std::vector<uint32_t>& nodeOf, uint64_t bytes) {
        const std::string octree = files.dir + "/octree.bin";
        const int fd = ::open(octree.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0) {
            return;
        }
        auto* out = static_cast<uint8_t*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ::close(fd);
        std::ofstream pcd(files.pcd, std::ios::binary);
        pcd << "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH " << n
            << "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " << n << "\nDATA binary\n";
        std::vector<uint64_t> cursor(nodes.size());
        for (size_t id = 0; id < nodes.size(); ++id) {
            cursor[id] = nodes[id].offset;
        }
        std::vector<char> block;
        block.reserve(16 << 16);
        for (uint64_t i = 0; i < n; ++i) {
            const double3 p = Terrain::point(i);
            uint16_t rgb[3];
            Terrain::color(p, rgb);
            int32_t stored[3];
            float decoded[3];
            for (int a = 0; a < 3; ++a) {
                stored[a] = int32_t(std::llround(p[a] / SCALE));
                decoded[a] = float(stored[a] * SCALE);
            }
            if (out != MAP_FAILED) {
                uint8_t* record = out + cursor[nodeOf[i]];
                std::memcpy(record, stored, 12);
                std::memcpy(record + 12, rgb, 6);
                cursor[nodeOf[i]] += STRIDE;
            }
            const uint32_t packed = uint32_t(rgb[0] >> 8) << 16 | uint32_t(rgb[1] >> 8) << 8 | uint32_t(rgb[2] >> 8);
            block.insert(block.end(), reinterpret_cast<const char*>(decoded), reinterpret_cast<const char*>(decoded) + 12);
            block.insert(block.end(), reinterpret_cast<const char*>(&packed), reinterpret_cast<const char*>(&packed) + 4);
            if (block.size() >= (16u << 16) || i + 1 == n) {
                pcd.write(block.data(), std::streamsize(block.size()));
                block.clear();
            }
        }
        if (out != MAP_FAILED) {
            ::munmap(out, bytes);
        }
    }
    // Chunks of STEP levels; the nodes of a chunk's last level that have children are proxies of their own chunks.
    void writeHierarchy(const SetFiles& files, const std::vector<uint32_t>& order) {
        struct Chunk {
            uint32_t top;
            std::vector<uint32_t> members;
        };
        std::vector<Chunk> chunks;
        std::vector<uint32_t> queue{0};
        for (size_t q = 0; q < queue.size(); ++q) {
            Chunk chunk{queue[q], {queue[q]}};
            std::vector<uint32_t> frontier{queue[q]};
            for (int s = 0; s < STEP && !frontier.empty(); ++s) {
                std::vector<uint32_t> next;
                for (uint32_t id : frontier) {
                    for (int32_t child : nodes[id].children) {
                        if (child >= 0) {
                            next.push_back(uint32_t(child));
                        }
                    }
                }
                chunk.members.insert(chunk.members.end(), next.begin(), next.end());
                frontier = std::move(next);
            }
            for (uint32_t id : frontier) {
                if (nodes[id].level == nodes[queue[q]].level + STEP && hasChildren(id)) {
                    queue.push_back(id);
                }
            }
            chunks.push_back(std::move(chunk));
        }
        tsl::robin_map<uint32_t, std::pair<uint64_t, uint64_t>> placed;
        uint64_t at = 0;
        for (const Chunk& c : chunks) {
            placed[c.top] = {at, 22 * c.members.size()};
            at += 22 * c.members.size();
        }
        std::string out;
        for (const Chunk& c : chunks) {
            const uint32_t bottom = nodes[c.top].level + STEP;
            for (uint32_t id : c.members) {
                const BuildNode& node = nodes[id];
                uint8_t mask = 0;
                for (int k = 0; k < 8; ++k) {
                    mask |= uint8_t((node.children[k] >= 0) << k);
                }
                const bool proxy = id != c.top && node.level == bottom && mask;
                const uint8_t type = proxy ? 2 : mask ? 0 : 1;
                const uint32_t count = uint32_t(node.count);
                int64_t offset = int64_t(node.offset), size = int64_t(node.count * STRIDE);
                if (proxy) {
                    offset = int64_t(placed[id].first);
                    size = int64_t(placed[id].second);
                }
                out.push_back(char(type));
                out.push_back(char(proxy ? 0 : mask));
                out.append(reinterpret_cast<const char*>(&count), 4);
                out.append(reinterpret_cast<const char*>(&offset), 8);
                out.append(reinterpret_cast<const char*>(&size), 8);
            }
        }
        std::ofstream(files.dir + "/hierarchy.bin", std::ios::binary) << out;
        uint32_t depth = 0;
        for (const BuildNode& node : nodes) {
            depth = std::max(depth, node.level + 1);
        }
        std::ostringstream m;
        m.precision(17);
        m << R"({"version": "2.0", "name": "terrain", "description": "", "points": )" << n
          << R"(, "projection": "", "hierarchy": {"firstChunkSize": )" << placed[0].second << R"(, "stepSize": )"
          << STEP << R"(, "depth": )" << depth << R"(}, "offset": [0, 0, 0], "scale": [)" << SCALE << ", " << SCALE
          << ", " << SCALE << R"(], "spacing": )" << cube / 128 << R"(, "boundingBox": {"min": [0, 0, 0], "max": [)"
          << cube << ", " << cube << ", " << cube << R"(]}, "encoding": "DEFAULT", "attributes": [
            {"name": "position", "description": "", "size": 12, "numElements": 3, "elementSize": 4, "type": "int32",
             "min": [0, 0, 0], "max": [)" << Terrain::SIZE << ", 60, " << Terrain::SIZE << R"(]},
            {"name": "rgb", "description": "", "size": 6, "numElements": 3, "elementSize": 2, "type": "uint16",
             "min": [0, 0, 0], "max": [65535, 65535, 65535]}]})";
        std::ofstream(files.dir + "/metadata.json") << m.str();
    }
    bool hasChildren(uint32_t id) const {
        return std::any_of(std::begin(nodes[id].children), std::end(nodes[id].children), [](int32_t c) { return c >= 0; });
    }

    uint64_t n;
    double cube = 0.0;
    std::vector<BuildNode> nodes;
    tsl::robin_map<uint64_t, uint32_t> index;
};

BenchFolder& folder() {
    static BenchFolder f("velmora-potree-bench");
    return f;
}

const SetFiles& set() {
    static const SetFiles files = Writer(benchPoints()).write(folder().path().string());
    return files;
}

Tulm::Context* context(int backend) {
    static Tulm::Context* made[8] = {};
    if (!made[backend]) {
        auto* c = new Tulm::Context(nullptr, backend);
        if (c->getEngine()) {
            Tulm::NodeManager::install(*c);
            Tulm::EventManager::install(*c);
            Tulm::TweenManager::install(*c);
            Tulm::ResourceManager::install(*c);
            Tulm::DrawList::install(*c);
            // What the engine queued at its start is done before anything is timed.
            c->getEngine()->flushAndWait();
        }
        made[backend] = c;
    }
    return made[backend];
}

void DecodeAllNodes(benchmark::State& state) {
    const SetFiles& files = set();
    Tulm::Context* c = context(4);
    double ours = 0.0, peer = 0.0;
    uint64_t decoded = 0;
    for (auto _ : state) {
        Tulm::PointCloud* cloud = Tulm::PointCloud::create(c, files.dir.c_str());
        auto* potree = cloud ? dynamic_cast<Tulm::PointCloudImplPotree*>(cloud->getImplementation()) : nullptr;
        if (!potree || !potree->ready()) {
            state.SkipWithError("the set does not load");
            return;
        }
        auto* octree = const_cast<Tulm::Potree::Octree*>(potree->octree());
        const auto start = Clock::now();
        decoded = 0;
        for (size_t i = 0; i < octree->nodes.size(); ++i) {
            Tulm::Potree::OctreeNode& n = *octree->nodes[i];
            if (!n.loaded && !n.loading) {
                n.loading = true;
                if (n.type == Tulm::Potree::OctreeNode::PROXY) {
                    octree->loader->loadHierarchy(n);
                }
                Tulm::Potree::NodeLoadJob::load(n);
            }
            decoded += n.points ? n.points->size() : 0;
        }
        ours += since(start);
        cloud->destroy();

        const auto pclStart = Clock::now();
        pcl::PointCloud<pcl::PointXYZRGB> points;
        pcl::io::loadPCDFile(files.pcd, points);
        peer += since(pclStart);
        benchmark::DoNotOptimize(points.size());
    }
    state.counters["points"] = double(decoded);
    state.counters["points_per_s"] = double(decoded) * double(state.iterations()) / std::max(ours, 1e-9);
    state.counters["pcl_s"] = peer / double(state.iterations());
    state.counters["ratio"] = ours / std::max(peer, 1e-9);
}

// One flight from above the whole terrain down to a few metres over its centre.
struct Flight {
    static constexpr int FRAMES = 120;
    static constexpr uint32_t W = 640, H = 480;
    struct Result {
        double meanMs = 0, maxMs = 0, meanMB = 0, maxMB = 0;
        size_t nodes = 0;
    };

    Flight(Tulm::Context* c, const std::string& path) : context(c), engine(c->getEngine()) {
        cloud = Tulm::PointCloud::create(c, path.c_str());
        screen = new Tulm::Screen(c);
        screen->setViewport(0, 0, W, H);
        screen->getCamera()->setCustomProjection(mat4::perspective(60.0, double(W) / H, 0.5, 10000.0), 0.5, 10000.0);
        cloud->setParent(screen->getScene()->getRoot());
        cloud->display.opacity = 1.0f;
        cloud->display.pointSize = 1.0f;
        swapChain = engine->createSwapChain(W, H);
        renderer = engine->createRenderer();
        scene = engine->createScene();
        view = engine->createView();
        view->setScene(scene);
        view->setCamera(screen->getCamera()->getCamera());
        view->setViewport({0, 0, W, H});
        view->setPostProcessingEnabled(false);
    }
    ~Flight() {
        scene->remove(*cloud->renderables());
        cloud->destroy();
        context->destroy(screen);
        engine->destroy(view);
        engine->destroy(scene);
        engine->destroy(renderer);
        engine->destroy(swapChain);
        engine->flushAndWait();
    }

    // The camera of frame `f` of the flight.
    void place(int f) {
        const double t = double(f) / (FRAMES - 1);
        const double height = 2500.0 * std::pow(10.0 / 2500.0, t);
        const double3 eye(1000.0, 30.0 + height, 1000.0 + height * 0.8);
        screen->getCamera()->setModelMatrix(mat4::lookAt(eye, double3(1000.0, 25.0, 1000.0), double3(0, 1, 0)));
    }
    // One frame: the visit and the render, until the engine has finished them; in milliseconds.
    double frame() {
        const auto start = Clock::now();
        cloud->applyMaterial();
        cloud->endFrame();
        screen->prepare();
        scene->remove(*cloud->renderables());
        scene->addEntity(*cloud->renderables());
        if (renderer->beginFrame(swapChain)) {
            renderer->render(view);
            renderer->endFrame();
        }
        engine->flushAndWait();
        return since(start) * 1000.0;
    }
    // The set's first frame, at the flight's first camera.
    double appear() {
        place(0);
        return frame();
    }

    Result fly() {
        Result r;
        for (int f = 0; f < FRAMES; ++f) {
            place(f);
            const uint64_t before = cloud->statistics.loadedBytes;
            const double ms = frame();
            const double mb = double(cloud->statistics.loadedBytes - before) / (1024.0 * 1024.0);
            r.meanMs += ms / FRAMES;
            r.maxMs = std::max(r.maxMs, ms);
            r.meanMB += mb / FRAMES;
            r.maxMB = std::max(r.maxMB, mb);
        }
        r.nodes = static_cast<Tulm::PointCloudImplPotree*>(cloud->getImplementation())->renderList().size();
        return r;
    }

    Tulm::Context* context;
    filament::Engine* engine;
    Tulm::PointCloud* cloud;
    Tulm::Screen* screen;
    filament::SwapChain* swapChain;
    filament::Renderer* renderer;
    filament::Scene* scene;
    filament::View* view;
};

void ZoomFrames(benchmark::State& state) {
    const SetFiles& files = set();
    Tulm::Context* c = context(1);
    if (!c->getEngine()) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    Flight::Result first, again;
    double appear = 0.0;
    for (auto _ : state) {
        Flight flight(c, files.dir);
        appear = flight.appear();
        first = flight.fly();
        // The same flight over the nodes the first one left read and uploaded.
        again = flight.fly();
    }
    state.counters["first_frame_ms"] = appear;
    state.counters["frame_ms"] = first.meanMs;
    state.counters["max_frame_ms"] = first.maxMs;
    state.counters["read_MB_per_frame"] = first.meanMB;
    state.counters["max_read_MB"] = first.maxMB;
    state.counters["nodes"] = double(first.nodes);
    state.counters["warm_frame_ms"] = again.meanMs;
    state.counters["ratio"] = first.meanMs / std::max(again.meanMs, 1e-9);
}

} // namespace

BENCHMARK(DecodeAllNodes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ZoomFrames)->Unit(benchmark::kMillisecond)->Iterations(1);
