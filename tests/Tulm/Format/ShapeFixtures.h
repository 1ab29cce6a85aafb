#pragma once

// Shape files made at test time by real tools: ogr2ogr (gdal-bin) for shapefiles and SQLite tables from GeoJSON,
// h5py (python3-h5py, through /usr/bin/python3) for HDF5 shape sets in the program's own layout.
#include "ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace ShapeFixtures {

inline bool hasOgr2ogr() {
    return ::access("/usr/bin/ogr2ogr", X_OK) == 0;
}

inline bool hasH5py() {
    static const bool found = std::system("/usr/bin/python3 -c 'import h5py, numpy' >/dev/null 2>&1") == 0;
    return found;
}

inline std::string quoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs ogr2ogr on a GeoJSON text; `options` go before the output. True when the tool succeeded.
inline bool ogr2ogr(const std::filesystem::path& out, const std::string& geojson, const std::string& options) {
    const std::filesystem::path in = out.parent_path() / (out.stem().string() + "-source.geojson");
    writeText(in, geojson);
    const std::string command =
        "/usr/bin/ogr2ogr " + options + " " + quoted(out) + " " + quoted(in) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a Python script with Debian's interpreter (which sees python3-h5py).
inline bool python(const std::filesystem::path& folder, const std::string& script) {
    const std::filesystem::path file = folder / "make.py";
    writeText(file, script);
    return std::system(("/usr/bin/python3 " + quoted(file) + " >/dev/null 2>&1").c_str()) == 0;
}

// The h5py helpers that write the program's HDF5 shape layout: layer records of 60 packed bytes in
// "SHPHandleInfo", a compound header per object and its four vertex sequences.
inline const char* h5shpPrelude() {
    return R"PY(
import sys, h5py, numpy as np
info = np.dtype({'names': ['type', 'count', 'first', 'min', 'max'],
                 'formats': ['<i4', '<i4', '<i4', ('<f8', (3,)), ('<f8', (3,))],
                 'offsets': [0, 4, 8, 12, 36], 'itemsize': 60})
header = np.dtype([('nSHPType', '<i4'), ('nShapeId', '<i4'), ('nParts', '<i4'), ('nVertices', '<i4'),
                   ('dfXMin', '<f8'), ('dfYMin', '<f8'), ('dfZMin', '<f8'), ('dfMMin', '<f8'),
                   ('dfXMax', '<f8'), ('dfYMax', '<f8'), ('dfZMax', '<f8'), ('dfMMax', '<f8'),
                   ('bMeasureIsUsed', '<i4'), ('bFastModeReadObject', '<i4')])
vlen = h5py.vlen_dtype(np.float64)

def layers(f, records, dtype=info):
    d = f.create_dataset('SHPHandleInfo', (1,), dtype=h5py.vlen_dtype(dtype))
    d[0] = np.array(records, dtype=dtype)

def shape(f, number, kind, xs, ys, zs, count=None):
    n = len(xs) if count is None else count
    h = f.create_dataset('#%d' % number, (1,), dtype=header)
    h[0] = (kind, number, 1, n, min(xs), min(ys), min(zs), 0, max(xs), max(ys), max(zs), 0, 0, 0)
    v = f.create_dataset('#%dV' % number, (4,), dtype=vlen)
    v[0] = np.array(xs, dtype=np.float64); v[1] = np.array(ys, dtype=np.float64)
    v[2] = np.array(zs, dtype=np.float64); v[3] = np.zeros(len(xs))
)PY";
}

// A GeoJSON feature collection of the given geometry texts.
inline std::string featureCollection(std::initializer_list<std::string> geometries) {
    std::string out = R"({"type":"FeatureCollection","features":[)";
    bool first = true;
    for (const std::string& g : geometries) {
        out += (first ? "" : ",") + std::string(R"({"type":"Feature","properties":{},"geometry":)") + g + "}";
        first = false;
    }
    return out + "]}";
}

} // namespace ShapeFixtures
