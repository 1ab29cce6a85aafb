// The three shape sources on files made by real tools (ogr2ogr, h5py), and on truncated and hostile files.
#include "Tulm/Format/ShapeObjectIterator.h"

#include "ShapeFixtures.h"
#include "Tulm/Format/ShapeObjectIteratorHDF.h"
#include "Tulm/Format/ShapeObjectIteratorSHP.h"
#include "Tulm/Format/ShapeObjectIteratorSQLITE.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

using namespace Tulm::Format;
using namespace ShapeFixtures;
namespace fs = std::filesystem;

namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper and the test would run on. The caller supplies the closing
// semicolon.
#define SKIP_WITHOUT_OGR2OGR()                                                                                         \
    if (!hasOgr2ogr())                                                                                                 \
    GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed"
#define SKIP_WITHOUT_H5PY()                                                                                            \
    if (!hasH5py())                                                                                                    \
    GTEST_SKIP() << "python3-h5py is not installed for /usr/bin/python3"

// Three vertices with heights 10 to 15, in longitude and latitude.
const char* RoadsZ =
    R"({"type":"LineString","coordinates":[[126.79,36.12,10.0],[126.80,36.13,12.5],[126.81,36.125,15.0]]})";
// One object with two separate paths of two vertices each. Its heights, 5 to 22, enclose those of
// RoadsZ.
const char* TwoPaths =
    R"({"type":"MultiLineString","coordinates":[[[126.78,36.10,20.0],[126.79,36.11,22.0]],[[126.77,36.10,5.0],[126.775,36.105,6.0]]]})";

// Gives an empty vector when the file can't be opened, so callers that need content check the
// size.
std::vector<char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held; an empty vector leaves a file of zero bytes.
void writeBytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Reads everything a source offers, as the node does; answers the number of objects that came back.
int drain(ShapeObjectIterator& source) {
    int read = 0;
    for (int p = 0; p < source.partCount(); ++p) {
        // The part is selected before objectCount is asked, because the count belongs to the
        // selected part: in an HDF5 file each layer has its own.
        source.selectPart(p);
        for (int i = 0; i < source.objectCount(); ++i) {
            // A null is a refused or empty object, not the end of the part, so the loop goes on
            // with the next index.
            if (SHPObject* o = source.readObject(i)) {
                EXPECT_TRUE(isWellFormed(*o));
                double sum = 0.0;
                // Touches every coordinate the object claims to have. If an array were shorter
                // than nVertices, a memory checker would report it here.
                for (int k = 0; k < o->nVertices; ++k) {
                    sum += o->padfX[k] + o->padfY[k] + o->padfZ[k];
                }
                (void)sum;
                // Each object is handed back to the source it came from before the next one is
                // read.
                source.releaseObject(o);
                ++read;
            }
        }
        // Called once per part, after its last object has been released.
        source.finishPart();
    }
    return read;
}

} // namespace

TEST(ShapeObjectIterator, ChoosesTheSourceByTheLastExtension) {
    const struct {
        const char* path;
        ShapeSourceKind kind;
    } cases[] = {
        {"roads.shp", ShapeSourceKind::SHP},
        {"roads.h5shp", ShapeSourceKind::HDF},
        {"roads.h5", ShapeSourceKind::HDF},
        {"roads.sqlite", ShapeSourceKind::SQLITE},
        {"ROADS.SHP", ShapeSourceKind::SHP},
        {"a.shp.h5", ShapeSourceKind::HDF},
        {"/data/old.h5/roads.sqlite", ShapeSourceKind::SQLITE},
        {"/data/old.shp/roads", ShapeSourceKind::None},
        {"roads.geojson", ShapeSourceKind::None},
        {"roads", ShapeSourceKind::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shapeSourceFor(c.path), c.kind) << c.path;
    }
    // A path without a known source gives a null pointer, so the caller has to check before using
    // the result. Damaged files of a known kind still give an object.
    EXPECT_EQ(openShapeSource("roads.geojson"), nullptr);
}

TEST(ShapeObjectIteratorSHP, ReadsAPolylineZShapefileMadeByOgr2ogr) {
    SKIP_WITHOUT_OGR2OGR();
    ScratchFolder folder;
    const fs::path shp = folder / "roads.shp";
    // Both geometries go into one shapefile, which has a single shape type: the plain and the
    // multi-line string are both stored as ARCZ objects and differ only in their number of parts.
    ASSERT_TRUE(ogr2ogr(shp, featureCollection({RoadsZ, TwoPaths}), "-f 'ESRI Shapefile' -t_srs EPSG:32652"));

    ShapeObjectIteratorSHP source(shp.string());
    ASSERT_TRUE(source.isOpen());
    EXPECT_EQ(source.partCount(), 1);
    EXPECT_EQ(source.shapeType(), SHPT_ARCZ);
    ASSERT_EQ(source.objectCount(), 2);
    // Reprojected to UTM zone 52N: about 300 km east, 4000 km north.
    EXPECT_NEAR(source.boundsMin()[0], 300000.0, 2000.0);
    EXPECT_NEAR(source.boundsMax()[1], 4000000.0, 5000.0);
    // Both height limits come from the second object, whose paths span 5 to 22; the first covers
    // only 10 to 15. The reprojection leaves heights as they were.
    EXPECT_DOUBLE_EQ(source.boundsMin()[2], 5.0);
    EXPECT_DOUBLE_EQ(source.boundsMax()[2], 22.0);

    SHPObject* first = source.readObject(0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->nVertices, 3);
    EXPECT_DOUBLE_EQ(first->padfZ[1], 12.5);
    source.releaseObject(first);
    SHPObject* second = source.readObject(1);
    ASSERT_NE(second, nullptr);
    // The two paths stay one object: two parts with 2 + 2 = 4 vertices between them.
    EXPECT_EQ(second->nParts, 2);
    EXPECT_EQ(second->nVertices, 4);
    source.releaseObject(second);
    // Valid indices run from 0 to objectCount() - 1. One past the end and a negative index both
    // answer null.
    EXPECT_EQ(source.readObject(2), nullptr);
    EXPECT_EQ(source.readObject(-1), nullptr);
}

TEST(ShapeObjectIteratorSQLITE, TakesTheShapeTypeFromTheFirstRow) {
    SKIP_WITHOUT_OGR2OGR();
    ScratchFolder folder;
    const struct {
        const char* stem;
        std::string geometry;
        int type;
    } cases[] = {
        {"squares", R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4],[0,4],[0,0]],[[1,1],[2,1],[2,2],[1,1]]]})",
         SHPT_POLYGON},
        {"lines", R"({"type":"LineString","coordinates":[[0,0,1],[1,1,2]]})", SHPT_ARCZ},
        {"spots", R"({"type":"Point","coordinates":[3,4]})", SHPT_POINT},
        {"blocks", R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,0]]]]})", 0},
    };
    for (const auto& c : cases) {
        const fs::path file = folder / (std::string(c.stem) + ".sqlite");
        // The table is named after the file's stem, which is where the source looks for its rows.
        // FORMAT=WKB makes ogr2ogr store the geometry column as plain WKB.
        ASSERT_TRUE(
            ogr2ogr(file, featureCollection({c.geometry}), "-f SQLite -lco FORMAT=WKB -nln " + std::string(c.stem)));
        ShapeObjectIteratorSQLITE source(file.string());
        EXPECT_FALSE(source.hasError()) << c.stem;
        EXPECT_EQ(source.shapeType(), c.type) << c.stem;
        // A multi-polygon has no type here, so the source offers no part. That isn't an error:
        // hasError stays false, and only the type 0 and the part count 0 tell it apart.
        EXPECT_EQ(source.partCount(), c.type ? 1 : 0) << c.stem;
    }
    // The polygon's two rings come back as two parts, and its 2D coordinates get z 0, not an undefined value.
    ShapeObjectIteratorSQLITE squares((folder / "squares.sqlite").string());
    SHPObject* o = squares.readObject(0);
    ASSERT_NE(o, nullptr);
    // GeoJSON repeats a ring's first point at its end, and the copy is kept: the outer ring has 5
    // vertices and the hole 4, 9 in all, so the second part starts at index 5.
    EXPECT_EQ(o->nParts, 2);
    EXPECT_EQ(o->nVertices, 9);
    EXPECT_EQ(o->panPartStart[1], 5);
    EXPECT_EQ(o->padfZ[0], 0.0);
    EXPECT_EQ(squares.boundsMin()[2], 0.0);
    EXPECT_EQ(squares.boundsMax()[2], 0.0);
    EXPECT_EQ(squares.boundsMax()[0], 4.0);
}

TEST(ShapeObjectIteratorSQLITE, BoundsOfNegativeCoordinatesAndRowsWithoutGeometry) {
    SKIP_WITHOUT_OGR2OGR();
    ScratchFolder folder;
    const fs::path file = folder / "west.sqlite";
    // The text null becomes the middle feature's geometry, which leaves a row with a NULL geometry
    // between the two points.
    ASSERT_TRUE(ogr2ogr(file,
                        featureCollection({R"({"type":"Point","coordinates":[-5,-6]})", "null",
                                           R"({"type":"Point","coordinates":[-2,-3]})"}),
                        "-f SQLite -lco FORMAT=WKB -nln west"));
    ShapeObjectIteratorSQLITE source(file.string());
    // The NULL row counts too, so an object's index is its row position and readers must expect a
    // null in between.
    ASSERT_EQ(source.objectCount(), 3);
    // Every coordinate is negative, so a maximum that started from 0 would wrongly stay at 0; the
    // larger of -5 and -2 is -2.
    EXPECT_EQ(source.boundsMax()[0], -2.0);
    EXPECT_EQ(source.boundsMax()[1], -3.0);
    EXPECT_EQ(source.boundsMin()[0], -5.0);
    // The NULL row reads as nothing, instead of repeating its predecessor.
    EXPECT_NE(source.readObject(0), nullptr);
    EXPECT_EQ(source.readObject(1), nullptr);
    // Reading past the NULL row still arrives at the third row and not at the one before it.
    SHPObject* last = source.readObject(2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->padfX[0], -2.0);
    // Going back re-reads from the start.
    SHPObject* again = source.readObject(0);
    ASSERT_NE(again, nullptr);
    // Index 0 after index 2 asks for an earlier row, so the order of reads doesn't decide what
    // comes back.
    EXPECT_EQ(again->padfX[0], -5.0);
}

TEST(ShapeObjectIteratorSQLITE, QuotesTheTableNameAndNeverWritesTheFile) {
    ScratchFolder folder;
    // A stem that would end an unquoted or badly quoted name and comment out the rest of the statement. The
    // table is made with Python's sqlite3 (ogr2ogr would launder the name); one row holds a WKB point (1, 2).
    const std::string stem = "roads\" --";
    // The stem is: roads, a double quote, a space and two dashes. SQL writes a double quote inside
    // a quoted name twice, which is why the script below spells the table as "roads"" --".
    const fs::path file = folder / (stem + ".sqlite");
    // The blob is a minimal WKB point: byte order 1 (little-endian), type 1 (point), then x = 1
    // and y = 2 as doubles, 1 + 4 + 16 = 21 bytes. The script needs only Python's standard
    // library, so this test doesn't depend on ogr2ogr or h5py.
    ASSERT_TRUE(python(folder.path(), R"PY(
import sqlite3, struct, sys
c = sqlite3.connect(sys.argv[0].replace('make.py', 'roads" --.sqlite'))
c.execute('CREATE TABLE "roads"" --" (GEOMETRY BLOB)')
c.execute('INSERT INTO "roads"" --" VALUES (?)', (struct.pack('<BIdd', 1, 1, 1.0, 2.0),))
c.commit()
)PY"));
    const std::vector<char> before = readBytes(file);
    {
        // The inner block closes the source before the file is compared, so anything written while
        // closing would show up as well.
        ShapeObjectIteratorSQLITE source(file.string());
        EXPECT_FALSE(source.hasError());
        EXPECT_EQ(source.objectCount(), 1);
        EXPECT_EQ(drain(source), 1);
    }
    EXPECT_EQ(readBytes(file), before);
    // A leftover journal would mean that a write transaction had been started on the file.
    EXPECT_FALSE(fs::exists(folder / (stem + ".sqlite-journal")));

    // A missing file is not created by the read-only open.
    const fs::path missing = folder / "missing.sqlite";
    // A file that can't be opened is reported through hasError, and with no parts a loop over the
    // source simply does nothing.
    ShapeObjectIteratorSQLITE absent(missing.string());
    EXPECT_TRUE(absent.hasError());
    EXPECT_EQ(absent.partCount(), 0);
    EXPECT_FALSE(fs::exists(missing));
}

TEST(ShapeObjectIteratorHDF, ReadsEveryLayerOfAnH5pyShapeFile) {
    SKIP_WITHOUT_H5PY();
    ScratchFolder folder;
    const fs::path file = folder / "city.h5shp";
    // The layers hold 2, 1 and 1 objects and start at numbers 0, 2 and 3. Object numbers run
    // through the whole file while readObject counts from 0 within the selected layer, so object 0
    // of the third layer is dataset #3.
    ASSERT_TRUE(python(folder.path(), std::string(h5shpPrelude()) + R"PY(
with h5py.File(sys.argv[0].replace('make.py', 'city.h5shp'), 'w') as f:
    layers(f, [(13, 2, 0, (0, 0, 0), (10, 10, 1)), (1, 1, 2, (5, 5, 0), (5, 5, 0)), (15, 1, 3, (-1, -1, 0), (1, 1, 2))])
    shape(f, 0, 13, [0, 5, 10], [0, 5, 10], [0, 0.5, 1])
    shape(f, 1, 13, [1, 2], [1, 2], [0, 0])
    shape(f, 2, 1, [5], [5], [0])
    shape(f, 3, 3, [-1, 1, 1, -1], [-1, -1, 1, 1], [0, 0, 2, 2])
)PY"));
    ShapeObjectIteratorHDF source(file.string());
    ASSERT_TRUE(source.isOpen());
    ASSERT_EQ(source.partCount(), 3);
    source.selectPart(0);
    EXPECT_EQ(source.shapeType(), SHPT_ARCZ);
    EXPECT_EQ(source.objectCount(), 2);
    EXPECT_EQ(source.boundsMax()[0], 10.0);
    SHPObject* o = source.readObject(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->nVertices, 3);
    EXPECT_EQ(o->padfX[1], 5.0);
    EXPECT_EQ(o->padfZ[2], 1.0);
    // shape() writes nParts = 1 into the header, but the layout has no list of part starts, so the
    // object comes back with 0 parts. Code that walks the parts has to treat 0 as one run over all
    // vertices.
    EXPECT_EQ(o->nParts, 0);
    // Two objects later the first object's arrays still hold.
    SHPObject* next = source.readObject(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->padfX[1], 2.0);
    // Ends the first layer before the next one is selected, in the same order as drain does.
    source.finishPart();

    source.selectPart(1);
    EXPECT_EQ(source.shapeType(), SHPT_POINT);
    ASSERT_NE(source.readObject(0), nullptr);
    // The third layer's object header says polygon (5) while the layer says 15: it reads as nothing.
    source.selectPart(2);
    // Dataset #3 is written with type 3 in its own header while its layer record says 15. The
    // mismatch alone is enough to refuse it; its four vertices are complete.
    EXPECT_EQ(source.readObject(0), nullptr);
    // The layer has a single object, so index 1 is out of range and must not run on to some other
    // dataset.
    EXPECT_EQ(source.readObject(1), nullptr);
}

TEST(ShapeObjectIteratorHDF, RefusesMalformedRecordsWithoutReadingPastThem) {
    SKIP_WITHOUT_H5PY();
    ScratchFolder folder;
    // Three files, each with one defect: in short, object 0 claims 1000 vertices but its sequences
    // hold 2; in narrow, the layer records are 56 bytes long and have no minimum or maximum; bare
    // has an object but no layer table.
    ASSERT_TRUE(python(folder.path(), std::string(h5shpPrelude()) + R"PY(
base = sys.argv[0].replace('make.py', '')
with h5py.File(base + 'short.h5shp', 'w') as f:
    layers(f, [(13, 2, 0, (0, 0, 0), (1, 1, 1))])
    shape(f, 0, 13, [0, 1], [0, 1], [0, 1], count=1000)
    shape(f, 1, 13, [0, 1], [0, 1], [0, 1])
narrow = np.dtype({'names': ['type', 'count', 'first'], 'formats': ['<i4', '<i4', '<i4'], 'itemsize': 56})
with h5py.File(base + 'narrow.h5shp', 'w') as f:
    layers(f, [(13, 1, 0)], dtype=narrow)
    shape(f, 0, 13, [0, 1], [0, 1], [0, 1])
with h5py.File(base + 'bare.h5shp', 'w') as f:
    shape(f, 0, 13, [0, 1], [0, 1], [0, 1])
)PY"));
    // A header counting more vertices than its sequences hold is skipped; its neighbour still reads.
    ShapeObjectIteratorHDF shortFile((folder / "short.h5shp").string());
    ASSERT_EQ(shortFile.partCount(), 1);
    shortFile.selectPart(0);
    EXPECT_EQ(shortFile.readObject(0), nullptr);
    // The refusal covers one object only: the layer stays open and its next index reads normally.
    EXPECT_NE(shortFile.readObject(1), nullptr);
    // Layer records of another size are not copied as if they were 60 bytes.
    EXPECT_EQ(ShapeObjectIteratorHDF((folder / "narrow.h5shp").string()).partCount(), 0);
    // No "SHPHandleInfo": no parts.
    EXPECT_EQ(ShapeObjectIteratorHDF((folder / "bare.h5shp").string()).partCount(), 0);
}

// Cut short or scribbled over, every kind of file gives errors or fewer objects, never a crash or an over-read
// (run under AddressSanitizer or valgrind to see the latter).
TEST(ShapeObjectIterator, TruncatedAndCorruptFilesAreRefusedOrSkipped) {
    SKIP_WITHOUT_OGR2OGR();
    ScratchFolder folder;
    std::string many = R"({"type":"FeatureCollection","features":[)";
    // Line i runs through (i, 0, 1), (i, 1, 2) and (0, i, 3). 200 of them make a file large enough
    // for the cuts and the random bytes below to hit object data.
    for (int i = 0; i < 200; ++i) {
        many += (i ? "," : "") + std::string(R"({"type":"Feature","properties":{},"geometry":{"type":"LineString",)") +
                R"("coordinates":[[)" + std::to_string(i) + R"(,0,1],[)" + std::to_string(i) + R"(,1,2],[0,)" +
                std::to_string(i) + ",3]]}}";
    }
    many += "]}";
    ASSERT_TRUE(ogr2ogr(folder / "good.shp", many, "-f 'ESRI Shapefile'"));
    // The same GeoJSON feeds both files. The table is called good, like the stem, and the damaged
    // copies must keep that name.
    ASSERT_TRUE(ogr2ogr(folder / "good.sqlite", many, "-f SQLite -lco FORMAT=WKB -nln good"));
    std::vector<std::string> originals = {"good.shp", "good.sqlite"};
    // Without h5py the test isn't skipped; it runs on the other two kinds.
    if (hasH5py()) {
        ASSERT_TRUE(python(folder.path(), std::string(h5shpPrelude()) + R"PY(
with h5py.File(sys.argv[0].replace('make.py', 'good.h5shp'), 'w') as f:
    layers(f, [(13, 50, 0, (0, 0, 0), (50, 50, 3))])
    for i in range(50):
        shape(f, i, 13, [i, i, 0], [0, 1, i], [1, 2, 3])
)PY"));
        originals.push_back("good.h5shp");
    }

    // A fixed seed: the generator's sequence is laid down by the C++ standard, so the same input
    // files get the same damage on every run and a failure can be repeated.
    std::mt19937 random(25);
    for (const std::string& name : originals) {
        const fs::path original = folder / name;
        const std::vector<char> bytes = readBytes(original);
        // The variants below cut at byte 100 and take a remainder by size - 100, so a file of 100
        // bytes or fewer would break the test itself.
        ASSERT_GT(bytes.size(), 200u) << name;
        {
            // The intact file must yield objects first. If it gave none, the damaged copies would
            // pass without having tested anything.
            auto source = openShapeSource(original.string());
            ASSERT_NE(source, nullptr);
            EXPECT_GT(drain(*source), 0) << name;
        }
        const std::string extension = original.extension().string();
        std::vector<std::pair<std::string, std::vector<char>>> variants;
        variants.emplace_back("half", std::vector<char>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
        // For a shapefile and for a SQLite database the first 100 bytes are just the file header,
        // so here the file is recognised but has nothing behind it.
        variants.emplace_back("header", std::vector<char>(bytes.begin(), bytes.begin() + 100));
        variants.emplace_back("empty", std::vector<char>());
        for (int round = 0; round < 8; ++round) {
            std::vector<char> scribbled = bytes;
            for (int k = 0; k < 64; ++k) {
                // The offset lies between 100 and size - 1, which leaves the first 100 bytes
                // intact. The reader is thus more likely to get past its opening checks and meet
                // the damage in the content.
                scribbled[100 + random() % (scribbled.size() - 100)] = char(random());
            }
            variants.emplace_back("scribbled" + std::to_string(round), scribbled);
        }
        for (const auto& [label, content] : variants) {
            // Same name in a folder of its own, so the SQLite table is still found.
            const fs::path place = folder / label;
            fs::create_directories(place);
            const fs::path damaged = place / name;
            writeBytes(damaged, content);
            if (extension == ".shp") {
                // The index file is copied undamaged. Its offsets and lengths still describe the
                // full .shp, so with a shortened file they point past its end.
                fs::copy_file(folder / "good.shx", place / "good.shx", fs::copy_options::overwrite_existing);
            }
            // Adds the file name and the variant to every failure message, including those of the
            // checks inside drain.
            SCOPED_TRACE(name + " " + label);
            auto source = openShapeSource(damaged.string());
            // The source is chosen by the extension alone, so even an empty file gives an object;
            // the damage shows later, as missing parts or null objects.
            ASSERT_NE(source, nullptr);
            // The count is ignored because any number of surviving objects is acceptable. What is
            // tested is that the reads come to an end and that each object handed out passes
            // isWellFormed in drain.
            drain(*source);
        }
    }
}
