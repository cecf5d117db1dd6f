# Unity builds: the sources of one directory are compiled together, up to
# VELTO_UNITY_SIZE files in one unit, which saves parsing the same headers
# once per file.  A source compiled this way shares its unit with its
# neighbours, so names at file scope (anonymous namespaces, `static`
# functions, `using` declarations, macros) must not clash with another file
# of the same directory; a file that cannot meet this is named in
# velto_keep_apart() and compiled on its own.  -DVELTO_UNITY=OFF compiles
# every file on its own, which is what to try first when an error names two
# files of one directory.
option(VELTO_UNITY "Compile each directory's sources in groups" ON)
set(VELTO_UNITY_SIZE 8 CACHE STRING "Most sources in one unity unit")

# velto_keep_apart(<files...>): sources of the current directory, relative to
# it, that are compiled on their own in a unity build.
function(velto_keep_apart)
  foreach(f ${ARGN})
    set_property(SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/${f}" PROPERTY VELTO_APART ON)
  endforeach()
endfunction()

# velto_unity(<target>): groups the target's sources by directory into
# units of at most VELTO_UNITY_SIZE files, as even as the count allows.
# Generated sources (in the build tree) and sources kept apart stay alone.
function(velto_unity target)
  if(NOT VELTO_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(dirs "")
  foreach(src ${sources})
    get_source_file_property(apart "${src}" VELTO_APART)
    if(apart OR NOT src MATCHES "^${PROJECT_SOURCE_DIR}/" OR NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(dir "${src}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    if(NOT DEFINED files_${key})
      list(APPEND dirs "${dir}")
    endif()
    list(APPEND files_${key} "${src}")
  endforeach()
  foreach(dir ${dirs})
    string(MAKE_C_IDENTIFIER "${dir}" key)
    list(LENGTH files_${key} count)
    math(EXPR groups "(${count} + ${VELTO_UNITY_SIZE} - 1) / ${VELTO_UNITY_SIZE}")
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    string(MAKE_C_IDENTIFIER "${rel}" name)
    set(i 0)
    foreach(src ${files_${key}})
      math(EXPR group "${i} * ${groups} / ${count}")
      set_source_files_properties("${src}" PROPERTIES UNITY_GROUP "${name}_${group}")
      math(EXPR i "${i} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# velto_library(NAME DEPS <targets...> [TEST_COST <n>])
#
# Each library is every .cpp under its src/ directory, compiled into one static
# library whose include root is the repository root, so includes read
# "velto-core/src/media.hpp".  Its unit tests are every .cpp under tests/,
# linked into one GoogleTest binary registered with ctest.  TEST_COST gives
# its tests a ctest COST, so a parallel run starts them first (in a tree
# without timings of an earlier run, such as CI's): for a binary holding the
# longest tests, which would otherwise run alone at the end.
function(velto_library name)
  cmake_parse_arguments(ARG "" "TEST_COST" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    velto_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()

  if(VELTO_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main)
      # Test code is compiled once and run once: -O1 compiles it faster than
      # the libraries' level and runs it no slower that anyone would notice.
      target_compile_options(${name}_tests PRIVATE -O1)
      velto_unity(${name}_tests)
      target_compile_definitions(${name}_tests PRIVATE
        VELTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELTO_PYTHON="${Python3_EXECUTABLE}")
      set(cost "")
      if(ARG_TEST_COST)
        set(cost PROPERTIES COST ${ARG_TEST_COST})
      endif()
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" ${cost})
    endif()
  endif()
endfunction()
