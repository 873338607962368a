# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads).
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DMIRVAL_CROSS_PREFIX=PREFIX
#
# PREFIX holds what scripts/install-deps-windows cross-builds (ICU, libzip,
# exiv2, GoogleTest) and a folder of links to the header-only libraries
# (Boost, nlohmann/json): only those two, never all of /usr/include, are on
# the cross compiler's path.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIRVAL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIRVAL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRVAL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRVAL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MIRVAL_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MIRVAL_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT MIRVAL_CROSS_PREFIX AND DEFINED ENV{MIRVAL_CROSS_PREFIX})
  set(MIRVAL_CROSS_PREFIX $ENV{MIRVAL_CROSS_PREFIX})
endif()
# Passed on to try_compile projects, which see only what is listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIRVAL_CROSS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${MIRVAL_MINGW_TRIPLET})
if(MIRVAL_CROSS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${MIRVAL_CROSS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable, with no DLLs of the compiler's runtime beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
