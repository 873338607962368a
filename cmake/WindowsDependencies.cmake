# The libraries of the Windows build, under the target names that the Linux
# build's packages give them, so the rest of the build names them alike.
# They come from MIRVAL_CROSS_PREFIX, which scripts/install-deps-windows
# fills: ICU (uc, static; its static names begin with "s"), libzip,
# exiv2, pugixml and GoogleTest, and a folder of links to the header-only Boost and
# nlohmann/json (never all of /usr/include).
if(NOT MIRVAL_CROSS_PREFIX)
  message(FATAL_ERROR "The Windows build needs -DMIRVAL_CROSS_PREFIX= (see scripts/install-deps-windows)")
endif()

set(MIRVAL_HEADER_ONLY ${MIRVAL_CROSS_PREFIX}/header-only)
foreach(header boost/version.hpp nlohmann/json.hpp)
  if(NOT EXISTS ${MIRVAL_HEADER_ONLY}/${header})
    message(FATAL_ERROR "${MIRVAL_HEADER_ONLY}/${header} is missing: run scripts/install-deps-windows")
  endif()
endforeach()

add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${MIRVAL_HEADER_ONLY})
# Beast opens files with the wide Win32 calls; its default, fopen, reads
# names in the ANSI code page and misses every non-ASCII one.
target_compile_definitions(Boost::headers INTERFACE BOOST_BEAST_USE_WIN32_FILE=1)
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${MIRVAL_HEADER_ONLY})

# mirval_cross_library(TARGET NAME [DEPENDS...]): a static library of the prefix.
function(mirval_cross_library target name)
  find_library(MIRVAL_CROSS_${name} NAMES ${name} PATHS ${MIRVAL_CROSS_PREFIX}/lib
               NO_DEFAULT_PATH REQUIRED)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${MIRVAL_CROSS_${name}})
  target_include_directories(${target} SYSTEM INTERFACE ${MIRVAL_CROSS_PREFIX}/include)
  if(ARGN)
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
endfunction()

mirval_cross_library(ICU::data sicudt)
mirval_cross_library(ICU::uc sicuuc ICU::data)
target_compile_definitions(ICU::uc INTERFACE U_STATIC_IMPLEMENTATION)
find_library(MIRVAL_MINGW_ZLIB NAMES libz.a REQUIRED)
mirval_cross_library(PkgConfig::LIBZIP zip ${MIRVAL_MINGW_ZLIB} bcrypt advapi32)
mirval_cross_library(PkgConfig::EXIV2 exiv2 ${MIRVAL_MINGW_ZLIB} psapi ws2_32 shell32)
target_compile_definitions(PkgConfig::EXIV2 INTERFACE exiv2lib_STATIC)

# The tests' XML reader.
mirval_cross_library(PkgConfig::PUGIXML pugixml)
