#pragma once

// What the tests of HDF5 grids and Potree sets share: the writers (tests/Tulm/PointCloud/cloud_writers.py, on
// numpy and python3-h5py) and small h5py scripts run by Debian's own Python, and a screen that looks down -z
// from the origin at the clouds it is given.
#include "SharedContext.h"
#include "TestPaths.h"

#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <math/mat4.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace cloudtest {

// Runs a fixed command line of the test (its arguments are paths the test made); true on exit status 0.
inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool haveH5py() {
    static const bool found = run("/usr/bin/python3 -c 'import h5py, numpy'");
    return found;
}

// cloud_writers.py with these arguments.
inline bool write(const std::string& arguments) {
    return run(std::string("/usr/bin/python3 ") + VELMORA_CLOUD_WRITERS + " " + arguments);
}

// A Python script (h5py and numpy imported as h5py and np) written to `folder` and run with the arguments.
inline bool python(const std::string& folder, const std::string& script, const std::string& arguments) {
    const std::string file = folder + "/script.py";
    std::ofstream(file) << "import sys\nimport h5py\nimport numpy as np\n" << script;
    return run("/usr/bin/python3 " + file + " " + arguments);
}

// A 64 x 64 view with a 90-degree frustum from 0.1 to 1000 at the origin, looking down -z.
class View {
public:
    explicit View(Tulm::Context* context, uint32_t size = 64) : context(context) {
        screen = new Tulm::Screen(context);
        screen->setViewport(0, 0, float(size), float(size));
        screen->getCamera()->setCustomProjection(filament::math::mat4::frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 1000.0),
                                                 0.1, 1000.0);
        screen->getCamera()->setModelMatrix(filament::math::mat4());
    }
    ~View() { context->destroy(screen); }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    void show(Tulm::PointCloud* cloud) { cloud->setParent(screen->getScene()->getRoot()); }
    void look(const filament::math::mat4& model) { screen->getCamera()->setModelMatrix(model); }
    // One frame: every cloud shown is visited once.
    void frame() {
        for (Tulm::PointCloud* cloud : shown()) {
            cloud->endFrame();
        }
        screen->prepare();
    }

    Tulm::Context* context;
    Tulm::Screen* screen;

private:
    std::vector<Tulm::PointCloud*> shown() {
        std::vector<Tulm::PointCloud*> out;
        Tulm::Node* root = screen->getScene()->getRoot();
        std::vector<Tulm::Node*> children(root->childCount());
        root->getChildren(children.data(), children.size());
        for (Tulm::Node* child : children) {
            if (auto* cloud = dynamic_cast<Tulm::PointCloud*>(child)) {
                out.push_back(cloud);
            }
        }
        return out;
    }
};

// The clouds a test makes, shown in its view and destroyed at its end.
class Clouds {
public:
    explicit Clouds(View& view) : view(view) {}
    ~Clouds() {
        for (Tulm::PointCloud* cloud : list) {
            cloud->destroy();
        }
    }
    Clouds(const Clouds&) = delete;
    Clouds& operator=(const Clouds&) = delete;

    Tulm::PointCloud* create(const std::string& path) { return add(Tulm::PointCloud::create(view.context, path.c_str())); }
    Tulm::PointCloud* clone(Tulm::PointCloud* source) { return add(source->clone()); }
    // Destroys one before the test ends.
    void destroy(Tulm::PointCloud* cloud) {
        list.erase(std::remove(list.begin(), list.end(), cloud), list.end());
        cloud->destroy();
    }

private:
    Tulm::PointCloud* add(Tulm::PointCloud* cloud) {
        if (cloud) {
            list.push_back(cloud);
            view.show(cloud);
        }
        return cloud;
    }

    View& view;
    std::vector<Tulm::PointCloud*> list;
};

} // namespace cloudtest
