#pragma once

// Where the tests find their data, oracles and programs. The checkout's folders are known only when CMake runs, so
// they are defined in one generated source (build/tests/TestPaths.cpp): the sources that use them compile the same
// in every clone, and the compiler cache of one serves another.
namespace velmoratest {
const char* testData();
const char* gltfValidatorDir();
const char* gltfValidateScript();
const char* gltfTestScripts();
const char* poiCategoriesKo();
const char* studioProgram();
const char* routeStandIn();
const char* arServerProgram();
const char* tileServerProgram();
const char* poiAtlasTool();
const char* poiAtlasSource();
// The writers of Potree sets and HDF5 point grids (python3-h5py).
const char* cloudWriters();
} // namespace velmoratest

#define VELMORA_TEST_DATA (::velmoratest::testData())
#define GLTF_VALIDATOR_DIR (::velmoratest::gltfValidatorDir())
#define GLTF_VALIDATE_SCRIPT (::velmoratest::gltfValidateScript())
#define GLTF_TEST_SCRIPTS (::velmoratest::gltfTestScripts())
#define VELMORA_POI_CATEGORIES_KO (::velmoratest::poiCategoriesKo())
#define VELMORA_STUDIO_PROGRAM (::velmoratest::studioProgram())
#define ROUTE_STAND_IN (::velmoratest::routeStandIn())
#define VELMORA_POI_ATLAS_TOOL (::velmoratest::poiAtlasTool())
#define VELMORA_POI_ATLAS_SOURCE (::velmoratest::poiAtlasSource())
#define VELMORA_CLOUD_WRITERS (::velmoratest::cloudWriters())
