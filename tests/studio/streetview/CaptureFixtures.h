#pragma once

// Street-view captures (".sv") written at test time with h5py (python3-h5py through /usr/bin/python3), their PNG and
// JPEG images encoded by ImageMagick's convert, which also decodes each JPEG for the tests to compare with.
#include "Tulm/Format/ShapeFixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace CaptureFixtures {

using ShapeFixtures::hasH5py;
using ShapeFixtures::quoted;

inline bool hasConvert() {
    static const bool found = std::system("convert -version >/dev/null 2>&1") == 0;
    return found;
}

inline bool hasH5dump() {
    static const bool found = std::system("h5dump --version >/dev/null 2>&1") == 0;
    return found;
}

// What h5dump prints of a file's header (attributes and layout, no data).
inline std::string h5dumpHeader(const std::filesystem::path& file) {
    const std::filesystem::path out = file.string() + ".dump";
    if (std::system(("h5dump -H " + quoted(file) + " > " + quoted(out) + " 2>&1").c_str()) != 0) {
        return {};
    }
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Python side: `capture(path, ...)` writes a capture of `timestamps` timestamp groups ("t0", "t1", ...) with
// the cameras "cam0" and "cam1" in the layout of `version` (None: no "version" attribute, version-0 layout). Shot
// (t, c) has the image `pattern(w, h, 2 * t + c)`, stored raw, as PNG or as JPEG by `compression` (None: no
// attribute), and beside the file "<name>.<t>.<c>.rgba" holds its pixels as a reader should see them (for JPEG,
// as convert decodes them). Poses:
//   versions 0 and 1 (z-up): position (1 + 10 t, 2 + c, 3) (version 0: c = 0 for the timestamp's one position),
//     direction (0, 1, 0) for cam0 and (1, 0, 0) for cam1;
//   version 2 (y-up): translation (4 + 10 t, 5 + c, 6), identity rotation for cam0 and a quarter turn about +y
//     for cam1 (right (0, 0, -1), direction (1, 0, 0)).
// cam0 has the intrinsics (1000, 1000, 960, 540); cam1 none. The caller's script then opens the file with h5py
// to spoil it where a case needs.
inline const char* prelude() {
    return R"PY(
import os, subprocess, sys
import h5py, numpy as np

base = os.path.dirname(os.path.abspath(sys.argv[0]))

def pattern(w, h, seed):
    a = np.zeros((h, w, 4), np.uint8)
    for y in range(h):
        for x in range(w):
            a[y, x] = [(x * 37 + seed * 50) % 256, (y * 61 + seed * 30) % 256, (x * y * 7 + seed * 90) % 256, 255]
    return a

def convert(data, w, h, src, dst, *options):
    return subprocess.run(['convert', '-size', f'{w}x{h}', '-depth', '8', *options, f'{src}:-', f'{dst}:-'],
                          input=data, capture_output=True, check=True).stdout

def encode(a, kind):
    h, w = a.shape[:2]
    data = convert(a.tobytes(), w, h, 'rgba', 'png' if kind == 'png' else 'jpg', '-quality', '95')
    decoded = convert(data, w, h, 'png' if kind == 'png' else 'jpg', 'rgba')
    return np.frombuffer(data, np.uint8), decoded

def capture(path, version=1, compression='none', w=4, h=2, timestamps=2, num_imgs=None):
    path = os.path.join(base, path)
    with h5py.File(path, 'w') as f:
        f.attrs['image_width'] = np.int32(w)
        f.attrs['image_height'] = np.int32(h)
        f.attrs['num_timestamps'] = np.int32(timestamps)
        f.attrs['num_imgs'] = np.int32(timestamps * 2 if num_imgs is None else num_imgs)
        if version is not None:
            f.attrs['version'] = np.int32(version)
        if compression is not None:
            f.attrs['compression'] = compression
        f.attrs['converted_to_yup'] = np.int8(1 if version == 2 else 0)
        f.attrs['intrinsic/cam0'] = np.array([1000.0, 1000.0, 960.0, 540.0])
        layout = 0 if version is None else version
        for t in range(timestamps):
            T = f.create_group(f't{t}')
            if layout == 0:
                T['position'] = np.array([1.0 + 10 * t, 2.0, 3.0])
                directions = T.create_group('directions')
                images = T.create_group('images')
            for c, camera in enumerate(['cam0', 'cam1']):
                direction = [0.0, 1.0, 0.0] if c == 0 else [1.0, 0.0, 0.0]
                a = pattern(w, h, 2 * t + c)
                seen = a.tobytes()
                if compression in ('png', 'jpg'):
                    stored, seen = encode(a, compression)
                else:
                    stored = a
                with open(f'{path}.{t}.{c}.rgba', 'wb') as out:
                    out.write(seen)
                if layout == 0:
                    directions[camera] = np.array(direction)
                    images[camera] = stored
                    continue
                C = T.create_group(camera)
                if layout == 1:
                    C['position'] = np.array([1.0 + 10 * t, 2.0 + c, 3.0])
                    C['direction'] = np.array(direction)
                else:
                    pose = np.eye(4)
                    if c == 1:
                        pose[:3, :3] = [[0.0, 0.0, 1.0], [0.0, 1.0, 0.0], [-1.0, 0.0, 0.0]]
                    pose[:3, 3] = [4.0 + 10 * t, 5.0 + c, 6.0]
                    C['pose'] = pose
                C['image'] = stored
    return path
)PY";
}

// Runs `prelude()` and then `script` in `folder`; true when Python and the tools it called succeeded.
inline bool write(const std::filesystem::path& folder, const std::string& script) {
    return ShapeFixtures::python(folder, std::string(prelude()) + script);
}

} // namespace CaptureFixtures
