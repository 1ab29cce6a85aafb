#include "Tulm/Format/ShapeObjectIteratorSHP.h"

#include "Tulm/Core/Logger.h"

namespace Tulm::Format {

namespace {

const double zeros[3] = {0.0, 0.0, 0.0};

// Shapelib reports its own errors through its hooks; they go to the log instead of standard error.
void onShapelibError(const char* message) {
    Tulm::Logger::debug("ShapeObjectIteratorSHP -> shapelib : {}", message ? message : "");
}

} // namespace

ShapeObjectIteratorSHP::ShapeObjectIteratorSHP(const std::string& path) {
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.Error = onShapelibError;
    handle = SHPOpenLL(path.c_str(), "rb", &hooks);
    if (!handle) {
        Tulm::Logger::warn("ShapeFileNode::loadShapeFile() -> failed to open file : {}", path);
        return;
    }
    SHPSetFastModeReadObject(handle, 1);
}

ShapeObjectIteratorSHP::~ShapeObjectIteratorSHP() {
    if (handle) {
        SHPClose(handle);
    }
}

int ShapeObjectIteratorSHP::partCount() const {
    return handle ? 1 : 0;
}

int ShapeObjectIteratorSHP::shapeType() const {
    return handle ? handle->nShapeType : 0;
}

int ShapeObjectIteratorSHP::objectCount() const {
    return handle ? handle->nRecords : 0;
}

const double* ShapeObjectIteratorSHP::boundsMin() const {
    return handle ? handle->adBoundsMin : zeros;
}

const double* ShapeObjectIteratorSHP::boundsMax() const {
    return handle ? handle->adBoundsMax : zeros;
}

SHPObject* ShapeObjectIteratorSHP::readObject(int index) {
    if (!handle || index < 0 || index >= handle->nRecords) {
        return nullptr;
    }
    SHPObject* object = SHPReadObject(handle, index);
    // The fast read mode leaves Z and M out for 2D types; they read as 0, as they do in shapelib's normal mode.
    if (object && object->nVertices > 0 && (!object->padfZ || !object->padfM)) {
        if (zeroes.size() < size_t(object->nVertices)) {
            zeroes.assign(size_t(object->nVertices), 0.0);
        }
        if (!object->padfZ) {
            object->padfZ = zeroes.data();
        }
        if (!object->padfM) {
            object->padfM = zeroes.data();
        }
    }
    if (object && !isWellFormed(*object)) {
        SHPDestroyObject(object);
        return nullptr;
    }
    return object;
}

void ShapeObjectIteratorSHP::releaseObject(SHPObject* object) {
    if (!object) {
        return;
    }
    // The zero arrays are ours, not shapelib's.
    if (object->padfZ == zeroes.data()) {
        object->padfZ = nullptr;
    }
    if (object->padfM == zeroes.data()) {
        object->padfM = nullptr;
    }
    SHPDestroyObject(object);
}

} // namespace Tulm::Format
