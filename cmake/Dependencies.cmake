# Every dependency comes from Debian's packages (scripts/install-deps.sh).
find_package(filament CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(SDL2 REQUIRED)

# Filament's headers live in a versioned subfolder.
add_library(velmora_filament INTERFACE)
target_include_directories(velmora_filament SYSTEM INTERFACE /usr/include/filament-1.9)
target_link_libraries(velmora_filament INTERFACE
    filament::filament filament::backend filament::utils filament::filaflat filament::filabridge
    filament::ibl filament::image filament::geometry)

find_program(MATC_EXECUTABLE matc REQUIRED)
