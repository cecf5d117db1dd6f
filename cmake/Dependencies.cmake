# The libraries the build needs.  A missing one stops the configure step
# with the Debian package that provides it and the one line that installs
# every build requirement, instead of the library's pkg-config or CMake name.
#
# VELTO_STATIC_DEPS links PCRE2, libdeflate and Boost.Context from their
# static archives (the Debian -dev packages ship them), so the module and the
# wheel made of it run on a machine that has none of them installed.

option(VELTO_STATIC_DEPS "Link PCRE2, libdeflate and Boost.Context statically" ON)

set(VELTO_APT_LINE
    "apt-get install g++ cmake ninja-build pkg-config python3-dev python3-venv libpcre2-dev libdeflate-dev nlohmann-json3-dev libboost-context-dev")

# velto_missing(<what> <debian package>): stops the configure step.
function(velto_missing what package)
  message(FATAL_ERROR
    "${what} not found: install the Debian package ${package}.\n"
    "Every build requirement at once:\n  ${VELTO_APT_LINE}")
endfunction()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12)
  message(FATAL_ERROR
    "g++ ${CMAKE_CXX_COMPILER_VERSION} does not compile C++23: g++ 12 or later is needed "
    "(Debian 12's g++ package).\nEvery build requirement at once:\n  ${VELTO_APT_LINE}")
endif()

find_package(PkgConfig QUIET)
if(NOT PkgConfig_FOUND)
  velto_missing("pkg-config" pkg-config)
endif()

# velto_static_archive(<target> <prefix> <archive>): points the imported
# target found by pkg-config at the static archive in the same directories.
function(velto_static_archive target prefix archive)
  if(NOT VELTO_STATIC_DEPS)
    return()
  endif()
  find_library(${prefix}_ARCHIVE NAMES "${archive}" HINTS ${${prefix}_LIBRARY_DIRS} NO_CACHE)
  if(NOT ${prefix}_ARCHIVE)
    message(FATAL_ERROR "${archive} not found (VELTO_STATIC_DEPS is on): the static archive "
                        "comes with the library's -dev package; -DVELTO_STATIC_DEPS=OFF links "
                        "the shared library instead")
  endif()
  set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES "${${prefix}_ARCHIVE}")
  set_property(TARGET ${target} PROPERTY INTERFACE_LINK_DIRECTORIES "")
endfunction()

pkg_check_modules(PCRE2 QUIET IMPORTED_TARGET libpcre2-8)
if(NOT PCRE2_FOUND)
  velto_missing("PCRE2 (pkg-config module libpcre2-8)" libpcre2-dev)
endif()
velto_static_archive(PkgConfig::PCRE2 PCRE2 libpcre2-8.a)

pkg_check_modules(DEFLATE QUIET IMPORTED_TARGET libdeflate)
if(NOT DEFLATE_FOUND)
  velto_missing("libdeflate (pkg-config module libdeflate)" libdeflate-dev)
endif()
velto_static_archive(PkgConfig::DEFLATE DEFLATE libdeflate.a)

find_package(nlohmann_json 3 QUIET)
if(NOT nlohmann_json_FOUND)
  velto_missing("nlohmann-json (CMake package nlohmann_json)" nlohmann-json3-dev)
endif()

set(Boost_USE_STATIC_LIBS ${VELTO_STATIC_DEPS})
find_package(Boost 1.74 QUIET COMPONENTS context CONFIG)
if(NOT Boost_FOUND)
  velto_missing("Boost.Context 1.74 or later (CMake package Boost, component context)"
                libboost-context-dev)
endif()

find_package(Threads REQUIRED)
