# Build settings and helpers shared by every folder.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(MOX_BUILD_TESTS "Build the unit and end-to-end tests" ON)
option(MOX_BUILD_BENCH "Build the benchmarks" OFF)
option(MOX_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
option(MOX_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(MOX_WINDOWS ${WIN32})
# The first part of every test's name, and its label: where it runs.
if(MOX_WINDOWS)
  set(MOX_TEST_LABEL wine)
else()
  set(MOX_TEST_LABEL native)
endif()
set(MOX_WINERUN ${CMAKE_CURRENT_LIST_DIR}/../tools/winerun)
cmake_path(NORMAL_PATH MOX_WINERUN)
if(MOX_WINDOWS AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(MOX_WIN32_X86 ON)
endif()

add_compile_options(-Wall -Wextra)
if(MOX_WINDOWS)
  # Unicode Windows API, no min/max macros, Windows XP-era API set is enough
  # but the headers may offer newer declarations.
  add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
  # One self-contained executable: no MinGW run-time DLLs beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(MOX_SANITIZE)
  set(_mox_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_mox_san})
  add_link_options(${_mox_san})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/ubsan-ignore.txt)
  endif()
endif()

# ThreadSanitizer (the tsan preset): only the test programs that start
# threads or hand objects between them are added (strings and the lock order,
# the log, storages and archives with reader threads, the draw-thread pool and
# composition, the sound engine and its threads, the tick count's watch and
# the timer arithmetic), and the target mox_tsan_tests builds just those and
# what they link. The timer and trigger classes' programs are left out: on
# Linux they run the threads' passes on the test's own thread. The
# deliberately deep recursions of zel_compiler and zel_call_paths overflow
# the stack under the sanitizer's larger frames, and they start no threads.
option(MOX_TSAN "Build the threaded test programs with ThreadSanitizer" OFF)
set(MOX_TSAN_TESTS zel_text mox_log mox_storage_open mox_xp3 mox_bitmaps mox_layers
    mox_sound mox_sound_engine mox_clock)
# Cases of those programs that run on one thread and cost most of a program's
# time under the sanitizer are left out of its run there.
set(MOX_TSAN_FILTER_mox_layers -tTransitionFrames.ScrollsMatchTheModel:tTransitionFrames.BlendsMatchTheModel)
if(MOX_TSAN)
  set(MOX_TEST_LABEL tsan)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
  add_custom_target(mox_tsan_tests)
endif()

if(MOX_FUZZ)
  # Coverage for the fuzzers everywhere; the fuzzer's own main is linked only
  # into the fuzz targets (mox_fuzzer).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Dependencies. The native build uses the system's packages; the Windows builds
# take zlib from the MinGW package and libpng and libjpeg-turbo built by
# tools/deps-mingw under the build folder.
if(MOX_WINDOWS)
  if(NOT MOX_DEPS_PREFIX)
    message(FATAL_ERROR "MOX_DEPS_PREFIX is not set; configure through a preset")
  endif()
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/deps-mingw ${MOX_MINGW_ARCH} ${MOX_DEPS_PREFIX}
    RESULT_VARIABLE _mox_deps_rc)
  if(NOT _mox_deps_rc EQUAL 0)
    message(FATAL_ERROR "building libpng and libjpeg-turbo for MinGW failed")
  endif()
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

# Boost.Regex is header-only. The MinGW compilers must not see the host's
# /usr/include, so they reach the Boost headers through a folder of their own.
set(_mox_boost_dir ${CMAKE_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${_mox_boost_dir})
file(CREATE_LINK /usr/include/boost ${_mox_boost_dir}/boost SYMBOLIC)
add_library(mox_boost_regex INTERFACE)
target_include_directories(mox_boost_regex SYSTEM INTERFACE ${_mox_boost_dir})
target_compile_definitions(mox_boost_regex INTERFACE BOOST_REGEX_STANDALONE BOOST_REGEX_NO_LIB)

# GoogleTest is built from Debian's sources with the same compiler as the code
# under test, so the same tests run natively and under Wine.
if(MOX_BUILD_TESTS)
  enable_testing()
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# mox_test_data(<target> <files...>): the files' bytes become part of the
# executable, where the test reads them with MoxTestData("<file name>")
# (tests/common/MoxTestData.h). Tables and goldens thus reach a test the same
# way natively and under Wine, whatever the file system looks like there.
function(mox_test_data target)
  set(_arrays "")
  set(_entries "")
  set(_i 0)
  foreach(_file ${ARGN})
    get_filename_component(_abs ${_file} ABSOLUTE)
    get_filename_component(_name ${_file} NAME)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_abs})
    file(READ ${_abs} _hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _hex "${_hex}")
    string(APPEND _arrays "const unsigned char kData${_i}[] = {${_hex}0};\n")
    string(APPEND _entries "    {\"${_name}\", kData${_i}, sizeof kData${_i} - 1},\n")
    math(EXPR _i "${_i} + 1")
  endforeach()
  set(_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_data.cpp)
  file(CONFIGURE OUTPUT ${_source} CONTENT [=[
#include "tests/common/MoxTestData.h"

#include <cstdio>
#include <cstdlib>

namespace {
@_arrays@
struct tEntry
{
    const char* Name;
    const unsigned char* Data;
    size_t Size;
};
const tEntry kEntries[] = {
@_entries@};
} // namespace

std::string_view MoxTestData(std::string_view name)
{
    for (const tEntry& e : kEntries)
        if (name == e.Name) return {reinterpret_cast<const char*>(e.Data), e.Size};
    std::fprintf(stderr, "no test data named %.*s\n", int(name.size()), name.data());
    std::abort();
}

std::vector<std::string_view> MoxTestDataNames()
{
    std::vector<std::string_view> names;
    for (const tEntry& e : kEntries)
        names.push_back(e.Name);
    return names;
}
]=] @ONLY)
  target_sources(${target} PRIVATE ${_source})
endfunction()

# mox_share_screen(<test> <screen>): how a Wine test shares the screen. A test
# that looks at the screen or needs the focus (screenshots, synthetic input,
# focus, full screen) runs under a Wine state of its own, build/wine-screen
# (tools/winerun's MOX_WINE_DIR): a display and a wineserver apart from the
# other tests', so that no window another test opens, or left behind, can
# cover its windows, show in its screenshots or take its focus (the focus is
# one per wineserver, not per display). The screen tests take that display
# one at a time; the other Wine tests share build/wine's and run side by side.
set(MOX_SCREEN_WINE_DIR ${CMAKE_SOURCE_DIR}/build/wine-screen)
function(mox_share_screen test screen)
  if(screen)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK mox_screen)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT MOX_WINE_DIR=${MOX_SCREEN_WINE_DIR})
  endif()
endfunction()

# mox_unity(<target>...): the targets' sources build a few to a translation
# unit (CMake's unity build): most of what a source costs is the headers it
# includes, GoogleTest's in a test. Some build on their own:
# - for Windows, a source that sees the system's header, directly or through
#   a win32 folder's header: its macros rename common names (GetMessage,
#   SetCurrentDirectory) in the sources after it;
# - the processor versions (x86 folders): their loops are compiled as they
#   were measured (those with flags of their own build alone anyway);
# - generated sources (the two grammars share the parser generator's names);
# - sources marked MOX_OWN_UNIT: their macros would reach the sources after
#   them, or their own helpers share another source's names.
function(mox_unity)
  foreach(_target IN LISTS ARGN)
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A batch includes its sources as headers, so GCC takes a test fixture
    # of a source's unnamed namespace, which its test classes derive from,
    # for a header's type that other units would see.
    target_compile_options(${_target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_dir ${_target} SOURCE_DIR)
    foreach(_src IN LISTS _sources)
      if(NOT _src MATCHES "\\.(c|cc|cpp)$")
        continue()
      endif()
      get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_dir})
      get_source_file_property(_own ${_abs} TARGET_DIRECTORY ${_target} MOX_OWN_UNIT)
      set(_alone "")
      string(FIND ${_abs} ${CMAKE_BINARY_DIR}/ _generated)
      if(_own OR _abs MATCHES "/x86/" OR _generated EQUAL 0)
        set(_alone ON)
      elseif(MOX_WINDOWS)
        if(_abs MATCHES "/win32/")
          set(_alone ON)
        else()
          file(STRINGS ${_abs} _alone REGEX "#include [<\"](windows\\.h|.*/win32/)")
        endif()
      endif()
      if(_alone)
        set_source_files_properties(${_abs} TARGET_DIRECTORY ${_target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# mox_test(<name> SOURCES <files...> [LIBS <targets...>] [DATA <files...>]
#          [WINE_OPTIONS <options...>] [NO_MAIN] [SCREEN] [OPTIMIZED])
# A GoogleTest executable, run once as a whole by one CTest test (a failing
# case is named in its output; --gtest_filter runs one case). Starting a
# program costs more than most of its cases: under Wine a Windows process, and
# natively the sanitizers' start and the program's set-up, which a test per
# case paid some 1500 times over. Test names carry the configuration
# (MOX_TEST_LABEL). DATA files
# are embedded (mox_test_data). WINE_OPTIONS go to tools/winerun (screenshots,
# sound capture). SCREEN: the test looks at the shared virtual screen, so it
# runs alone among the Wine tests (mox_share_screen).
# The tests' own sources are what most of a build compiles, and optimising
# them buys little: under the sanitizers they build without optimisation,
# for Windows at -O1 (the code under test keeps its configuration's flags).
# OPTIMIZED keeps the configuration's flags for the test's own code too: for
# tests whose own code works through every input of a model (the pixel
# routines' tests), which would otherwise run several times as long.
function(mox_test name)
  if(NOT MOX_BUILD_TESTS)
    return()
  endif()
  if(MOX_TSAN AND NOT name IN_LIST MOX_TSAN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NO_MAIN;SCREEN;OPTIMIZED" "" "SOURCES;LIBS;DATA;WINE_OPTIONS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  mox_unity(${name})
  if(NOT T_OPTIMIZED)
    if(MOX_SANITIZE)
      target_compile_options(${name} PRIVATE -O0)
    elseif(MOX_WINDOWS)
      target_compile_options(${name} PRIVATE -O1)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_DATA)
    mox_test_data(${name} ${T_DATA})
  endif()
  if(NOT T_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(T_WINE_OPTIONS AND MOX_WINDOWS)
    add_test(NAME wine.${name}
             COMMAND ${MOX_WINERUN} ${T_WINE_OPTIONS} $<TARGET_FILE:${name}> --gtest_brief=1)
  else()
    add_test(NAME ${MOX_TEST_LABEL}.${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${MOX_TEST_LABEL}.${name} PROPERTIES LABELS ${MOX_TEST_LABEL})
  if(MOX_WINDOWS)
    mox_share_screen(wine.${name} ${T_SCREEN})
  endif()
  if(MOX_TSAN)
    add_dependencies(mox_tsan_tests ${name})
    # no suppressions: a report stops the program
    set_property(TEST tsan.${name} APPEND PROPERTY ENVIRONMENT TSAN_OPTIONS=halt_on_error=1)
    if(DEFINED MOX_TSAN_FILTER_${name})
      set_property(TEST tsan.${name} APPEND PROPERTY ENVIRONMENT GTEST_FILTER=${MOX_TSAN_FILTER_${name}})
    endif()
  endif()
endfunction()

# mox_test_portable_only(<name>): the test program <name> once more with
# MOX_PIXEL_PORTABLE set, which keeps every portable pixel routine.
function(mox_test_portable_only name)
  if(NOT MOX_BUILD_TESTS OR MOX_TSAN)
    return()
  endif()
  set(_test ${MOX_TEST_LABEL}.${name}_portable_only)
  add_test(NAME ${_test} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${_test} PROPERTIES LABELS ${MOX_TEST_LABEL}
                       ENVIRONMENT MOX_PIXEL_PORTABLE=1)
endfunction()

# mox_script_test(<name> [SCREEN] <command...>): a test driven by a shell
# script, for checks that run outside the program under test (screenshots,
# captured sound). SCREEN as for mox_test.
function(mox_script_test name)
  if(NOT MOX_BUILD_TESTS OR MOX_TSAN)
    return()
  endif()
  set(_screen OFF)
  if(ARGV1 STREQUAL "SCREEN")
    set(_screen ON)
    list(POP_FRONT ARGN)
  endif()
  add_test(NAME ${MOX_TEST_LABEL}.${name} COMMAND ${ARGN})
  set_tests_properties(${MOX_TEST_LABEL}.${name} PROPERTIES LABELS ${MOX_TEST_LABEL})
  if(MOX_WINDOWS)
    mox_share_screen(${MOX_TEST_LABEL}.${name} ${_screen})
  endif()
endfunction()

# mox_fuzzer(<name> SOURCES <files...> LIBS <libs...> [SEEDS <folder>]): a libFuzzer target,
# built only in the fuzz configuration into build/fuzz/fuzzers, where
# tools/fuzz finds and runs every fuzzer (the target mox_fuzzers builds them).
# The target's kept inputs, the files under tests/fuzz/inputs/<name> (crashers
# found by fuzzing and a few seeds), are replayed natively by the test
# native.fuzz_inputs.<name>: the same sources built with a plain main. SEEDS
# <folder>: inputs to start from, linked as build/fuzz/seeds/<name>.
function(mox_fuzzer name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  set(_inputs ${CMAKE_SOURCE_DIR}/tests/fuzz/inputs/${name})
  if(MOX_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    if(NOT TARGET mox_fuzzers)
      add_custom_target(mox_fuzzers)
    endif()
    add_dependencies(mox_fuzzers ${name})
    if(F_SEEDS)
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/seeds)
      file(CREATE_LINK ${F_SEEDS} ${CMAKE_BINARY_DIR}/seeds/${name} SYMBOLIC)
    endif()
  elseif(MOX_BUILD_TESTS AND NOT MOX_WINDOWS AND NOT MOX_TSAN AND IS_DIRECTORY ${_inputs})
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/MOXFuzzReplay.cpp)
    add_test(NAME native.fuzz_inputs.${name} COMMAND ${name} ${_inputs})
    set_tests_properties(native.fuzz_inputs.${name} PROPERTIES LABELS native)
  else()
    return()
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()
