# Shared build settings and helpers for every target of the project.

# Every build goes through ccache when it is there (scripts/install-deps puts it there). Paths under
# the checkout are hashed relative to it and the build folder is left out of the hash, so a fresh
# clone in another folder reuses what an earlier checkout compiled; the debug info and the file
# names the code holds (__FILE__, in every test's assertions) name the checkout as "." for the same
# reason: a batch of sources (PW_UNITY) includes them by their absolute paths. It caches compiles
# that use a precompiled header (PW_PCH) only when told that it may. PW_CCACHE=OFF builds without it.
option(PW_CCACHE "Compile through ccache when it is installed" ON)
find_program(PW_CCACHE_PROGRAM ccache)
if(PW_CCACHE AND PW_CCACHE_PROGRAM)
  set(launcher env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
               CCACHE_SLOPPINESS=pch_defines,time_macros ${PW_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()

# Programs are linked by mold when it is there (scripts/install-deps puts it there): the test
# programs are many and large, and the default linker spends seconds on each of them on every
# build. PW_MOLD=OFF links with the compiler's default linker.
option(PW_MOLD "Link with mold when it is installed" ON)
find_program(PW_MOLD_PROGRAM mold)
if(PW_MOLD AND PW_MOLD_PROGRAM)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold PW_LINKER_TAKES_MOLD)
  if(PW_LINKER_TAKES_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# Each target's sources are compiled a few at a time as one unit (PW_UNITY): most of a source's
# compile was spent parsing the standard library's, Qt's and GoogleTest's headers again, and a cold
# build on two cores took over half an hour. A name a source keeps to itself (static, or in an
# unnamed namespace) must therefore be unique among its target's sources, and a source still
# includes what it uses, as if it stood alone. PW_UNITY=OFF compiles each source by itself.
#
# The release build compiles what it ships source by source all the same, and only its tests' own
# sources in batches: in a unit of eight sources GCC reaches its limit on how much a unit may grow
# by inlining, and left small helpers of the hot paths uninlined (the ETK import took 12% more
# instructions).
option(PW_UNITY "Compile each target's sources in batches (unity build)" ON)
if(PW_UNITY AND NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  set(CMAKE_UNITY_BUILD ON)
endif()

add_library(pw_options INTERFACE)
target_compile_options(pw_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
# In a batch the sources are included files, which the compiler takes for headers: it would warn
# of every class that uses a type of an unnamed namespace, as it rightly does in a header.
if(PW_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(pw_options INTERFACE -Wno-subobject-linkage)
endif()
# A library's calls to its own functions go straight to them, and may be inlined, rather than
# through its symbol table: nothing replaces the project's functions from outside its libraries.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(pw_options INTERFACE -fno-semantic-interposition)
endif()
# g++ 12 reports -Wrestrict (and kin) inside std::string at -O2 and above where there is no overlap.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pw_options INTERFACE -Wno-restrict)
endif()
if(PW_WERROR)
  target_compile_options(pw_options INTERFACE -Werror)
endif()
if(PW_SANITIZE)
  target_compile_options(pw_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  # The compiler drops --as-needed when it sanitizes; it is put back so that the tests link what the
  # optimised builds link, and a library those leave out is missing from the tests too.
  target_link_options(pw_options INTERFACE -fsanitize=address,undefined LINKER:--as-needed)
endif()
# The ThreadSanitizer build runs the tests of the code that threads share (CMakePresets.json). It
# goes with no other sanitizer.
if(PW_TSAN)
  if(PW_SANITIZE OR PW_FUZZ)
    message(FATAL_ERROR "PW_TSAN goes with neither PW_SANITIZE nor PW_FUZZ")
  endif()
  target_compile_options(pw_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pw_options INTERFACE -fsanitize=thread LINKER:--as-needed)
endif()
# The fuzz build: every library carries the coverage the fuzzer steers by, and the sanitizers turn
# a fault into a finding; only the fuzz targets link the fuzzer's own main (fuzz/CMakeLists.txt).
if(PW_FUZZ)
  target_compile_options(pw_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                               -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(pw_options INTERFACE -fsanitize=address,undefined)
  # The standard library's functions carry no coverage (fuzz/uncovered.txt). The list is used by a
  # name that holds a hash of its text: ccache does not read the file, only the command line. The
  # name is relative to the build folder, where Ninja runs every compile, so that the command line
  # is the same in every clone and a clone elsewhere on the machine hits the cache.
  file(SHA1 ${PROJECT_SOURCE_DIR}/fuzz/uncovered.txt uncovered_hash)
  string(SUBSTRING ${uncovered_hash} 0 12 uncovered_hash)
  set(uncovered fuzz/uncovered-${uncovered_hash}.txt)
  configure_file(${PROJECT_SOURCE_DIR}/fuzz/uncovered.txt ${CMAKE_BINARY_DIR}/${uncovered} COPYONLY)
  target_compile_options(pw_options INTERFACE -fsanitize-coverage-ignorelist=${uncovered})
endif()
target_compile_definitions(pw_options INTERFACE _FILE_OFFSET_BITS=64)

# pw_fuzz_untraced_compares(<target> [EXCEPT source ...]): in the fuzz build the target keeps its
# coverage but does not report its comparisons to the fuzzer. For the object database, the CE
# objects and the tools that read the build tree's files into them: they compare keywords and names
# ignoring case, a byte at a time, and the hashes, sizes and kinds of their own structures; none of
# them reads a number. The fuzzer takes nothing from one-byte comparisons without value profiles
# (scripts/fuzz leaves those off), and the word-sized ones only crowd its table of recent operands,
# while reporting them was a third of an import's time. Texts compared whole still reach it through
# its memcmp and strcmp hooks. EXCEPT keeps the tracing for a reader that does read numbers.
function(pw_fuzz_untraced_compares target)
  cmake_parse_arguments(A "" "" "EXCEPT" ${ARGN})
  # Without exceptions the option goes on the target: a source with options of its own is left out
  # of the batches (PW_UNITY) and compiled by itself.
  if(PW_FUZZ AND NOT A_EXCEPT)
    target_compile_options(${target} PRIVATE -fno-sanitize-coverage=trace-cmp)
  elseif(PW_FUZZ)
    get_target_property(sources ${target} SOURCES)
    list(REMOVE_ITEM sources ${A_EXCEPT})
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                 -fno-sanitize-coverage=trace-cmp)
  endif()
endfunction()

# $<LINK_LIBRARY:LOADED,lib>: the library is recorded as needed even where nothing of the dependent
# calls into it, for a library whose loading does its work (it puts its defaults in force as it is
# loaded). The compiler links with --as-needed except when it sanitizes, so such a library is
# otherwise dropped from the optimised builds only.
set(CMAKE_LINK_LIBRARY_USING_LOADED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_LOADED_SUPPORTED TRUE)

# pw_library(<name> [SHARED|STATIC] SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# The folder's include/ (when present) or the folder itself is the public include root.
function(pw_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "OUTPUT_NAME" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PRIVATE pw_options ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
endfunction()

# pw_program(<name> SOURCES ... [LIBS ...]): a deliverable program in build/bin, carrying the
# version record that GetFileVersionText-style readers find in the file.
function(pw_program name)
  cmake_parse_arguments(A "" "VERSION" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE pw_options ${A_LIBS})
  pw_embed_version(${name} "${A_VERSION}")
  set_property(GLOBAL APPEND PROPERTY PW_PROGRAMS ${name})
endfunction()

# pw_test_build(<program> LIBS ...): the program built once more, with the given object libraries
# of test switches (waits a process test shortens or stretches) linked in, as build/tests/bin/<program>.
# A process test that needs such a switch runs this build, and builds it (add_dependencies); build/bin
# and what ships never carry it.
function(pw_test_build program)
  if(NOT PW_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  get_target_property(sources ${program} SOURCES)
  get_target_property(libs ${program} LINK_LIBRARIES)
  add_executable(${program}_testbuild EXCLUDE_FROM_ALL ${sources})
  target_link_libraries(${program}_testbuild PRIVATE ${libs} ${A_LIBS})
  set_target_properties(${program}_testbuild PROPERTIES OUTPUT_NAME ${program}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
endfunction()

# pw_embed_version(<target> [a.b.c.d]): puts the version record into section .pwversion.
function(pw_embed_version target version)
  if(NOT version)
    set(version "${PROJECT_VERSION}.0")
  endif()
  string(REPLACE "." ";" parts "${version}")
  list(APPEND parts 0 0 0 0)
  list(GET parts 0 PW_V1)
  list(GET parts 1 PW_V2)
  list(GET parts 2 PW_V3)
  list(GET parts 3 PW_V4)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# pw_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [SHARDS n] [ENVIRONMENT ...]): a
# GoogleTest program registered with ctest. Test programs live in build/tests so that build/bin holds
# only what the system ships.
#
# ctest runs a test program as a few shards (GoogleTest's own sharding: shard i of n runs every n-th
# test) rather than once a test: starting a sanitized test program costs more than most of its
# tests. The shards are counted from the sources, about PW_TESTS_PER_SHARD tests each (a TEST_P
# counts as three); SHARDS sets the number where the tests are few but long. Run one test by hand
# with build/tests/<program> --gtest_filter=Suite.Name.
set(PW_TESTS_PER_SHARD 8 CACHE STRING "About how many tests of a test program one ctest entry runs")

# PW_TEST_PROGRAMS, when set, picks the test programs a build runs (the release and the
# ThreadSanitizer builds run a few, CMakePresets.json): a list of names, each optionally followed
# by "=" and a GoogleTest filter of the tests it runs (the shards split what the filter leaves).
# The others are still defined, since their folders go on to add to them, but are built only when
# asked for. The target test_programs builds the programs that ctest runs.
set(PW_TEST_PROGRAMS "" CACHE STRING "The test programs to build and run, each as name[=gtest filter]; empty: all")
if(PW_TESTS)
  add_custom_target(test_programs)
endif()

# PW_TEST_COMPILE_OPTIONS: options of the tests' own sources alone. The release build compiles them
# at -O1: what its tests are there for is the libraries' code, compiled as it ships, while the tests'
# own code gains nothing from more and took half again as long to compile at -O3.
set(PW_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options of the tests' own sources")

# Every test source is compiled against one precompiled header of GoogleTest (PW_PCH): parsing it
# afresh took a good part of a test source's compile. A precompiled header serves only compiles
# whose code-shaping options match its own, so every test source is compiled as position-independent
# code, as those of the tests that link Qt are anyway.
option(PW_PCH "Compile the tests against a precompiled header of GoogleTest" ON)
if(PW_TESTS AND PW_PCH)
  set(pch_source ${CMAKE_BINARY_DIR}/pw_test_pch.cpp)
  if(NOT EXISTS ${pch_source})
    file(WRITE ${pch_source} "// The tests' precompiled header is made beside this empty source.\n")
  endif()
  add_library(pw_test_pch OBJECT ${pch_source})
  target_link_libraries(pw_test_pch PRIVATE pw_options GTest::gmock GTest::gtest)
  target_compile_options(pw_test_pch PRIVATE -fPIC ${PW_TEST_COMPILE_OPTIONS})
  target_precompile_headers(pw_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endif()

function(pw_test name)
  if(NOT PW_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  set(picked TRUE)
  if(PW_TEST_PROGRAMS)
    set(picked FALSE)
    foreach(entry IN LISTS PW_TEST_PROGRAMS)
      if(entry MATCHES "^([^=]+)(=(.+))?$" AND CMAKE_MATCH_1 STREQUAL name)
        set(picked TRUE)
        if(CMAKE_MATCH_3)
          list(APPEND A_ENVIRONMENT "GTEST_FILTER=${CMAKE_MATCH_3}")
        endif()
      endif()
    endforeach()
  endif()
  if(PW_TSAN)
    # A lock-order report shows where each of the two locks was taken, not only the first.
    list(APPEND A_ENVIRONMENT "TSAN_OPTIONS=second_deadlock_stack=1")
  endif()
  if(picked)
    add_executable(${name} ${A_SOURCES})
    add_dependencies(test_programs ${name})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${PW_UNITY})
  target_link_libraries(${name} PRIVATE pw_options ${A_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${PW_TEST_COMPILE_OPTIONS})
  if(PW_PCH)
    target_compile_options(${name} PRIVATE -fPIC)
    target_precompile_headers(${name} REUSE_FROM pw_test_pch)
  endif()
  if(NOT picked)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_SHARDS)
    set(count 0)
    foreach(source IN LISTS A_SOURCES)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT EXISTS ${path})
        continue()
      endif()
      file(STRINGS ${path} plain REGEX "^(TEST|TEST_F|TYPED_TEST)\\(")
      file(STRINGS ${path} parameterised REGEX "^TEST_P\\(")
      list(LENGTH plain n)
      list(LENGTH parameterised p)
      math(EXPR count "${count} + ${n} + 3 * ${p}")
    endforeach()
    math(EXPR A_SHARDS "(${count} + ${PW_TESTS_PER_SHARD} - 1) / ${PW_TESTS_PER_SHARD}")
    if(A_SHARDS LESS 1)
      set(A_SHARDS 1)
    endif()
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test ${name}.shard${shard})
    add_test(NAME ${test} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES TIMEOUT ${A_TIMEOUT}
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${shard};${A_ENVIRONMENT}")
    if(A_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${A_LABELS}")
    endif()
  endforeach()
endfunction()

find_package(Threads REQUIRED)

# pw_gui_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [SHARDS n]): a GoogleTest program
# of Qt widgets. ctest runs it on Qt's offscreen platform with a private runtime folder (mode 0700),
# its screenshots go to build/screens (PW_SCREENS_DIR), and the leak checker knows Qt's caches.
set(PW_GUI_RUNTIME_DIR ${CMAKE_BINARY_DIR}/gui-runtime)
set(PW_SCREENS_DIR ${CMAKE_BINARY_DIR}/screens)
function(pw_gui_test name)
  if(NOT PW_TESTS OR NOT PW_GUI)
    return()
  endif()
  file(MAKE_DIRECTORY ${PW_GUI_RUNTIME_DIR} ${PW_SCREENS_DIR})
  file(CHMOD ${PW_GUI_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  pw_test(${name} ${ARGN} ENVIRONMENT QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${PW_GUI_RUNTIME_DIR}
          PW_SCREENS_DIR=${PW_SCREENS_DIR}
          LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/gui/testing/lsan-qt.supp)
endfunction()

# pw_config_program(<program> SOURCES ... [LIBS ...]): a configuration program of the suite, built
# from main.cpp and its own sources over the base form, and its offscreen tests (tests/*_test.cpp,
# target <folder>_tests) linked with the same sources over the testing base.
function(pw_config_program program)
  if(NOT PW_GUI)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  # The program's own sources are compiled once, for the program and for its tests.
  if(A_SOURCES)
    add_library(${program}_objects OBJECT ${A_SOURCES})
    target_link_libraries(${program}_objects PRIVATE pw_options)
    set(scope PUBLIC)
  else()
    add_library(${program}_objects INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${program}_objects ${scope} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${program}_objects ${scope} configbase ${A_LIBS})
  pw_program(${program} SOURCES main.cpp LIBS ${program}_objects)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  pw_gui_test(${folder}_tests SOURCES ${tests} LIBS ${program}_objects configbase_testing)
endfunction()
