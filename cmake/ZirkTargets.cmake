include(GoogleTest)

# Warnings are errors in our own code only.
set(ZIRK_WARNINGS -Wall -Wextra -Werror)

if(ZIRK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ZIRK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# Clang warns of the file classes' overloads, which hide the base's Open on purpose; the
# message pool frees its blocks with sized delete, which GCC turns on by default and clang not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND ZIRK_WARNINGS -Wno-overloaded-virtual)
  add_compile_options(-fsized-deallocation)
endif()
if(ZIRK_SANITIZE)
  # GCC 12 reports uninitialised reads inside the standard library under sanitizers that are not there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND ZIRK_WARNINGS -Wno-maybe-uninitialized)
  endif()
  # The sanitizers' own advice is -O1; compiling instrumented code at -O2 costs a third more.
  # AddressSanitizer with UBSan (built by clang, see ./zirk) compiles at -O0 in two fifths of
  # -O1's time, and its tests (one process a program, mostly waiting on threads, children and
  # files) run no slower.
  # Nobody steps through a sanitizer tree in a debugger: line tables name every frame of a report.
  if(ZIRK_SANITIZE STREQUAL "address")
    add_compile_options(-O0 -g1)
  else()
    add_compile_options(-O1 -g1)
  endif()
endif()
# Debug information of the normal tree: line tables (level 1) name every frame of a backtrace, a
# profile or a sanitizer report, and compile in two thirds of full information's time; a debugger
# session that shows variables wants -DZIRK_DEBUG_LEVEL=2.
set(ZIRK_DEBUG_LEVEL 1 CACHE STRING "Debug information level of the normal tree (-g<level>)")
if(NOT ZIRK_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  add_compile_options(-g${ZIRK_DEBUG_LEVEL})
endif()
# Test programs' own code: GoogleTest's macros cost most of the build, and a test's own lines
# are seldom hot, so they are compiled for build speed at -O0; the code under test keeps the
# tree's options. In the normal tree -O0 compiles a test in 0.7 of -O1's time (which takes three
# quarters of -O2's); AddressSanitizer with UBSan at -O0 takes two fifths of -O1's time,
# ThreadSanitizer two thirds.
set(ZIRK_TEST_OPTIONS -O0)

# Build speed (every target of every folder gets these without asking; `time taskset -c 0,1
# ./zirk test` on a fresh clone is the figure to watch, see README.md).
# - lld links in a fraction of ld.bfd's time (deps/apt-packages.txt installs it).
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" ZIRK_HAVE_LLD)
if(ZIRK_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
else()
  message(WARNING "lld not found: linking with the default linker (run ./zirk setup)")
endif()
# - unity builds: a target's sources are compiled in batches of 8 (a diagnostic still names the
#   source file and line). File-local names must differ between all files of one target, as
#   batches change when files come and go: -DZIRK_UNITY_BATCH=0 (one batch a target) checks that.
option(ZIRK_UNITY_BUILD "Compile each target's sources in batches" ON)
set(ZIRK_UNITY_BATCH 8 CACHE STRING "Sources per unity batch (0: all sources of a target)")
set(CMAKE_UNITY_BUILD ${ZIRK_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ZIRK_UNITY_BATCH})
# - precompiled headers: GoogleTest/GoogleMock, Qt and Google Benchmark with the standard library
#   are compiled once per tree, in a host target of each kind below, and reused by every target
#   of that kind whose compile options agree with the host's; zirk_precompile_headers() picks
#   them for all targets of all folders when the configuration ends.
set(ZIRK_PCH_STD <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstdio>
  <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
  <sstream> <string> <string_view> <thread> <vector>)
set(ZIRK_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
# Qt headers that views, dialogs and their tests use (never qcustomplot.h: see design.md).
set(ZIRK_PCH_QT <QAbstractItemModel> <QAction> <QApplication> <QCheckBox> <QComboBox>
  <QCoreApplication> <QDialog> <QEvent> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit>
  <QMainWindow> <QMdiArea> <QMdiSubWindow> <QMenu> <QMenuBar> <QObject> <QPainter> <QPointer>
  <QPushButton> <QString> <QTimer> <QToolBar> <QTreeView> <QVBoxLayout> <QWidget>)
set(ZIRK_PCH_BENCH <benchmark/benchmark.h>)
option(ZIRK_PCH "Precompile the outside headers" ON)

set(zirk_pch_dir "${CMAKE_BINARY_DIR}/zirk_pch")
file(CONFIGURE OUTPUT "${zirk_pch_dir}/host.cpp" CONTENT "int main() { return 0; }\n")
# zirk_pch_host(<name> EXECUTABLE|OBJECT LIBS <link libraries> HEADERS <headers> [OPTIONS <options>])
function(zirk_pch_host name kind)
  cmake_parse_arguments(H "" "" "LIBS;HEADERS;OPTIONS" ${ARGN})
  if(kind STREQUAL "EXECUTABLE")
    add_executable(${name} EXCLUDE_FROM_ALL "${zirk_pch_dir}/host.cpp")
  else()
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${zirk_pch_dir}/host.cpp")
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF
    ARCHIVE_OUTPUT_DIRECTORY "${zirk_pch_dir}" RUNTIME_OUTPUT_DIRECTORY "${zirk_pch_dir}")
  target_compile_options(${name} PRIVATE ${ZIRK_WARNINGS} ${H_OPTIONS})
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  target_precompile_headers(${name} PRIVATE ${H_HEADERS})
endfunction()
if(ZIRK_PCH)
  zirk_pch_host(zirk_pch_test EXECUTABLE LIBS GTest::gtest GTest::gmock Threads::Threads
    HEADERS ${ZIRK_PCH_STD} ${ZIRK_PCH_GTEST} OPTIONS ${ZIRK_TEST_OPTIONS})
  zirk_pch_host(zirk_pch_test_qt EXECUTABLE LIBS GTest::gtest GTest::gmock Threads::Threads Qt6::Widgets
    HEADERS ${ZIRK_PCH_STD} ${ZIRK_PCH_QT} ${ZIRK_PCH_GTEST} OPTIONS ${ZIRK_TEST_OPTIONS})
  zirk_pch_host(zirk_pch_qt OBJECT LIBS Qt6::Widgets HEADERS ${ZIRK_PCH_STD} ${ZIRK_PCH_QT})
  zirk_pch_host(zirk_pch_bench EXECUTABLE LIBS benchmark::benchmark Threads::Threads
    HEADERS ${ZIRK_PCH_STD} ${ZIRK_PCH_BENCH})
endif()

# Every target that a target links, directly or through the libraries it links.
function(zirk_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR NOT TARGET "${item}")
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    set(links)
    if(NOT imported)
      get_target_property(links ${item} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    foreach(list_var links interface)
      if(${list_var})
        list(APPEND todo ${${list_var}})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Every target made in a folder and the folders below it.
function(zirk_folder_targets dir out)
  get_property(all DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zirk_folder_targets("${sub}" below)
    list(APPEND all ${below})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Run once at the end of the configuration: each own target reuses the host of its kind when
# its compile options agree with the host's (a target with other options or a visibility of
# its own compiles the headers itself). GCC checks the rest: -Winvalid-pch is an error here.
function(zirk_precompile_headers)
  if(NOT ZIRK_PCH)
    return()
  endif()
  zirk_folder_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(t ${targets})
    get_target_property(own ${t} ZIRK_OWN_CODE)
    get_target_property(type ${t} TYPE)
    get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
    get_target_property(existing ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT own OR visibility OR existing)
      continue()
    endif()
    zirk_link_closure(${t} closure)
    set(qt OFF)
    foreach(item ${closure})
      if(item MATCHES "^Qt6::")
        set(qt ON)
      endif()
    endforeach()
    set(host)
    if(type STREQUAL "EXECUTABLE")
      if("GTest::gtest" IN_LIST closure OR "GTest::GTest" IN_LIST closure)
        set(host zirk_pch_test)
        if(qt)
          set(host zirk_pch_test_qt)
        endif()
      elseif("benchmark::benchmark" IN_LIST closure AND NOT qt)
        set(host zirk_pch_bench)
      endif()
    elseif(qt AND type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      set(host zirk_pch_qt)
    endif()
    if(NOT host)
      continue()
    endif()
    get_target_property(options ${t} COMPILE_OPTIONS)
    get_target_property(host_options ${host} COMPILE_OPTIONS)
    if("${options}" STREQUAL "${host_options}")
      target_precompile_headers(${t} REUSE_FROM ${host})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL zirk_precompile_headers)

# Test executables built in a sanitizer tree; `zirk test` builds only these there.
add_custom_target(sanitize_tests)

# The mains of test programs without one of their own: zirk_test_main, or zirk_qt_test_main
# (one application object for the run) when the program lists it in its LIBS.
function(zirk_test_main_library target source)
  add_library(${target} STATIC EXCLUDE_FROM_ALL "${CMAKE_SOURCE_DIR}/tests/support/${source}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
  target_link_libraries(${target} PRIVATE GTest::gtest ${ARGN})
  target_compile_options(${target} PRIVATE ${ZIRK_WARNINGS} ${ZIRK_TEST_OPTIONS})
endfunction()
zirk_test_main_library(zirk_test_main GTestMain.cpp)
zirk_test_main_library(zirk_qt_test_main QtTestMain.cpp Qt6::Widgets)

function(zirk_own_code target)
  target_compile_options(${target} PRIVATE ${ZIRK_WARNINGS})
  set_target_properties(${target} PROPERTIES ZIRK_OWN_CODE ON)
endfunction()

# zirk_add_tests(<name> SOURCES ... LIBS ... [SANITIZE] [LABELS ...] [CASES ...])
# One GoogleTest executable per tests/ folder, registered with CTest test by test.
# With CASES the tests are not discovered: each named one ("Suite.Test") becomes the CTest
# test <name>.<Suite.Test>, known when CMake runs so that the caller can give it properties
# of its own (set after this call, ENVIRONMENT replacing the offscreen platform); it passes
# only when that one test ran and passed.
function(zirk_add_tests name)
  cmake_parse_arguments(T "SANITIZE" "" "SOURCES;LIBS;LABELS;CASES" ${ARGN})
  if(ZIRK_SANITIZE AND NOT T_SANITIZE)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  zirk_own_code(${name})
  target_compile_options(${name} PRIVATE ${ZIRK_TEST_OPTIONS})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
  set(main zirk_test_main)
  if("zirk_qt_test_main" IN_LIST T_LIBS)
    set(main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main} Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZIRK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZIRK_BUILD_DIR="${CMAKE_BINARY_DIR}"
    ZIRK_PROGRAM_DIR="${ZIRK_OUT}")
  set(labels ${T_LABELS})
  if(T_SANITIZE)
    list(APPEND labels sanitize)
    add_dependencies(sanitize_tests ${name})
  endif()
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  # Under AddressSanitizer a process takes a quarter of a second to start and to check for
  # leaks at its end, more than most tests run: there each program runs all its tests in one
  # process (its output still names a failing test). ThreadSanitizer keeps a process a test:
  # it takes a mutex freed in one test and made again at the same address in the next for the
  # same lock, and reports lock orders that never were.
  if(T_CASES)
    foreach(case ${T_CASES})
      add_test(NAME ${name}.${case} COMMAND ${name} --gtest_filter=${case})
      set_tests_properties(${name}.${case} PROPERTIES TIMEOUT 300 ${props}
        PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\." FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
    endforeach()
  elseif(ZIRK_SANITIZE STREQUAL "address")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 1500 ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${props})
  endif()
endfunction()

# Sources of a folder, found again whenever the folder changes.
function(zirk_glob_sources out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Screenshots: a program that draws windows on a real X server (Xvfb) and saves them as PNG
# files for a person to look at, run as a CTest test. Not in the sanitizer trees.
find_program(ZIRK_XVFB_RUN xvfb-run)

# zirk_add_screenshot(<program> <source> [TEST <name>] [ARGS <args>...] [LIBS <targets>...]
#                     [DEPENDS <targets>...] [TIMEOUT <seconds>])
# The program from <source> (beside the tests, with tests/support on its include path and
# ZIRK_SOURCE_DIR and ZIRK_PROGRAM_DIR defined), run as the test <name> with <args>.
function(zirk_add_screenshot program source)
  cmake_parse_arguments(S "" "TEST;TIMEOUT" "ARGS;LIBS;DEPENDS" ${ARGN})
  if(ZIRK_SANITIZE)
    return()
  endif()
  add_executable(${program} ${source})
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  zirk_own_code(${program})
  target_include_directories(${program} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
  target_link_libraries(${program} PRIVATE ${S_LIBS})
  target_compile_definitions(${program} PRIVATE ZIRK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZIRK_PROGRAM_DIR="${ZIRK_OUT}")
  if(S_DEPENDS)
    add_dependencies(${program} ${S_DEPENDS})
  endif()
  if(S_TEST)
    zirk_screenshot_test(${S_TEST} ${program} ARGS ${S_ARGS} TIMEOUT ${S_TIMEOUT})
  endif()
endfunction()

# zirk_screenshot_test(<name> <program> [ARGS <args>...] [TIMEOUT <seconds>]): another run of a
# screenshot program, under Xvfb (default time limit 120 s).
function(zirk_screenshot_test name program)
  cmake_parse_arguments(S "" "TIMEOUT" "ARGS" ${ARGN})
  if(ZIRK_SANITIZE OR NOT ZIRK_XVFB_RUN)
    return()
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 120)
  endif()
  add_test(NAME ${name}
           COMMAND ${ZIRK_XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:${program}> ${S_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${S_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endfunction()

# zirk_add_module(<Name> [CORE <sources>...] [UI <sources>...] EXPORTS [<names>...]
#                 [SUE] [CORE_LIBS <targets>...] [UI_LIBS <targets>...] [DEFINITIONS <defs>...]
#                 [OUTPUT_DIRECTORY <dir>] [TESTS <dir>] [TEST_LIBS <targets>...] [SANITIZE]
#                 [SCREENSHOTS <sources>...])
# One feature module, in two parts:
# - <Name>Core: a static library of the module's logic. It links Dezoz (Sue with SUE) and
#   CORE_LIBS and has no Qt include path, so a Qt include there does not compile.
# - <Name>Ui: the Qt part (AUTOMOC), a static library on top of the core; with SUE it links
#   the structure pane's library SueCtrl too.
# - lib<Name>.so: both parts and the module's own private runtime, compiled with hidden
#   visibility and without unique symbols (so that dlclose unloads it), exporting EXPORTS and
#   nothing else. Without UI it links no Qt at all; without CORE (a plug-in that is all window,
#   like the module host's test modules) it has no core.
# EXPORTS are C names as they are, or C++ functions as nm -DC shows them without their
# parameters ("CLogger::Instance", every overload) or with them ("CLogger::Instance()"); a
# module whose entry points come later lists none yet.
# The sources still give the exported functions default visibility.
# Tests: <dir>/core/*.cpp become test_<name>_core (the core only, plain GoogleTest, no display)
# and <dir>/ui/*.cpp test_<name>_ui (both parts, offscreen); <dir> is the folder's tests/
# unless TESTS names another, and is on both programs' include path for shared helpers.
# TEST_LIBS go to both, UI_TEST_LIBS to the second; SANITIZE runs both in the sanitizer trees too.
# SCREENSHOTS: each source <Name><What>Screenshot.cpp becomes the screenshot program
# <name>_<what>_screenshot (both parts, Qt6::Test, <dir> on its include path), run as the test
# <Name>.<what>_screenshots with the build's screenshots folder as its argument (without <What>:
# <name>_screenshot and <Name>.screenshots); what else one needs is added to its target after
# this call (it exists only where screenshots are made: if(TARGET ...)).
# The CTest check <Name>.exports holds lib<Name>.so to its export list (and, without UI, to no Qt).
# The layer test (tools/check_layers.py) takes the module's folders from here: a folder of UI
# sources may use Qt and the module's core folders, a folder of only CORE sources is Qt-free.
function(zirk_add_module name)
  cmake_parse_arguments(M "SUE;SANITIZE" "OUTPUT_DIRECTORY;TESTS"
    "CORE;UI;EXPORTS;CORE_LIBS;UI_LIBS;DEFINITIONS;TEST_LIBS;UI_TEST_LIBS;SCREENSHOTS" ${ARGN})
  if(NOT M_CORE AND NOT M_UI)
    message(FATAL_ERROR "zirk_add_module(${name}): no CORE and no UI sources")
  endif()
  # A module whose entry points come later says so with an EXPORTS that lists nothing.
  if(NOT M_EXPORTS AND NOT "EXPORTS" IN_LIST M_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "zirk_add_module(${name}): no EXPORTS")
  endif()

  set(parts)
  set(part_libs)
  if(M_CORE)
    set(core_libs Dezoz ${M_CORE_LIBS})
    if(M_SUE)
      list(APPEND core_libs Sue)
    endif()
    add_library(${name}Core STATIC ${M_CORE})
    target_include_directories(${name}Core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}Core PUBLIC ${core_libs})
    list(APPEND parts ${name}Core)
    list(APPEND part_libs ${core_libs})
  endif()
  if(M_UI)
    set(ui_libs DezozUi Qt6::Widgets ${M_UI_LIBS})
    if(M_SUE)
      # The structure pane comes with the structure library: the module keeps its own of both.
      list(APPEND ui_libs SueCtrl)
    endif()
    add_library(${name}Ui STATIC ${M_UI})
    set_target_properties(${name}Ui PROPERTIES AUTOMOC ON)
    target_include_directories(${name}Ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}Ui PUBLIC ${ui_libs})
    if(M_CORE)
      target_link_libraries(${name}Ui PUBLIC ${name}Core)
    endif()
    list(APPEND parts ${name}Ui)
    list(APPEND part_libs ${ui_libs})
  endif()
  foreach(part ${parts})
    zirk_own_code(${part})
    set_target_properties(${part} PROPERTIES POSITION_INDEPENDENT_CODE ON
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_compile_options(${part} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    target_compile_definitions(${part} PRIVATE ${M_DEFINITIONS})
  endforeach()

  # The module file: the parts' objects, so that every export is in, whoever calls it.
  add_library(${name} SHARED)
  foreach(part ${parts})
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${part}>)
  endforeach()
  target_link_libraries(${name} PRIVATE ${part_libs})
  zirk_private_runtime(${name})
  if(M_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${M_OUTPUT_DIRECTORY}")
  endif()

  set(no_qt ON)
  if(M_UI)
    set(no_qt OFF)
  endif()
  zirk_module_exports(${name} ${no_qt} ${M_EXPORTS})
  zirk_module_tests(${name} "${M_TESTS}" ${M_SANITIZE} PARTS ${parts} LIBS ${M_TEST_LIBS}
    UI_LIBS ${M_UI_TEST_LIBS})
  zirk_module_screenshots(${name} "${M_TESTS}" PARTS ${parts} SOURCES ${M_SCREENSHOTS})
  zirk_module_layers(${name} CORE ${M_CORE} UI ${M_UI})
endfunction()

# The folders (from the source folder) that hold the given sources, each once.
function(zirk_source_folders out)
  set(folders)
  foreach(source ${ARGN})
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(folder "${path}" DIRECTORY)
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${folder}")
    if(NOT folder MATCHES "^\\.\\.")
      list(APPEND folders "${folder}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# zirk_module_layers(<name> CORE <sources>... UI <sources>...): the module's entry of the
# layer test's list of modules, written to <build>/zirk_modules.json when the configuration ends.
function(zirk_module_layers name)
  cmake_parse_arguments(M "" "" "CORE;UI" ${ARGN})
  zirk_source_folders(core ${M_CORE})
  zirk_source_folders(ui ${M_UI})
  set(lists)
  foreach(kind core ui)
    set(quoted)
    foreach(folder ${${kind}})
      list(APPEND quoted "\"${folder}\"")
    endforeach()
    list(JOIN quoted ", " quoted)
    list(APPEND lists "\"${kind}\": [${quoted}]")
  endforeach()
  list(JOIN lists ", " lists)
  set_property(GLOBAL APPEND PROPERTY ZIRK_LAYER_MODULES "    {\"name\": \"${name}\", ${lists}}")
endfunction()

function(zirk_write_layer_modules)
  get_property(modules GLOBAL PROPERTY ZIRK_LAYER_MODULES)
  list(JOIN modules ",\n" modules)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/zirk_modules.json" CONTENT "[\n${modules}\n]\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL zirk_write_layer_modules)

# zirk_module_screenshots(<name> <dir> PARTS <parts>... SOURCES <sources>...): the module's
# screenshot programs and tests (see zirk_add_module).
function(zirk_module_screenshots name dir)
  cmake_parse_arguments(M "" "" "PARTS;SOURCES" ${ARGN})
  if(NOT M_SOURCES)
    return()
  endif()
  set(tests "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  if(dir)
    get_filename_component(tests "${dir}" ABSOLUTE)
  endif()
  if(NOT TARGET ${name}Ui)
    message(FATAL_ERROR "zirk_add_module(${name}): screenshots without UI sources")
  endif()
  string(TOLOWER "${name}" lower)
  foreach(source ${M_SOURCES})
    get_filename_component(what "${source}" NAME_WE)
    string(REGEX REPLACE "^${name}" "" what "${what}")
    string(REGEX REPLACE "Screenshot$" "" what "${what}")
    string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" what "${what}")
    string(TOLOWER "${what}" what)
    set(program ${lower}_screenshot)
    set(test ${name}.screenshots)
    if(what)
      set(program ${lower}_${what}_screenshot)
      set(test ${name}.${what}_screenshots)
    endif()
    zirk_add_screenshot(${program} "${source}" TEST ${test} ARGS "${CMAKE_BINARY_DIR}/screenshots"
                        LIBS ${M_PARTS} Qt6::Test)
    if(TARGET ${program})
      target_include_directories(${program} PRIVATE "${tests}")
    endif()
  endforeach()
endfunction()

# zirk_module_exports(<name> <no_qt> <exports>...): lib<name>.so's version script from the
# export list, and its CTest check <name>.exports (with no_qt, also that it needs no Qt).
function(zirk_module_exports name no_qt)
  set(c_names)
  set(cxx_names)
  foreach(export ${ARGN})
    if(export MATCHES "\\(")
      string(APPEND cxx_names "      \"${export}\";\n")
    elseif(export MATCHES "::")
      # "?*": the parameter list, whatever it is.
      string(APPEND cxx_names "      ${export}?*;\n")
    else()
      string(APPEND c_names "    ${export};\n")
    endif()
  endforeach()
  if(cxx_names)
    set(cxx_names "    extern \"C++\" {\n${cxx_names}    };\n")
  endif()
  set(global)
  if(c_names OR cxx_names)
    set(global "  global:\n${c_names}${cxx_names}")
  endif()
  set(map "${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map")
  file(CONFIGURE OUTPUT "${map}" CONTENT "{\n${global}  local:\n    *;\n};\n" @ONLY)
  target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
  set_target_properties(${name} PROPERTIES LINK_DEPENDS "${map}")

  if(NOT ZIRK_SANITIZE)
    string(JOIN "\n" list ${ARGN})
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.txt" CONTENT "${list}\n" @ONLY)
    add_test(NAME ${name}.exports
             COMMAND ${CMAKE_COMMAND} "-DLIBRARY=$<TARGET_FILE:${name}>"
                     "-DEXPORTS=${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.txt" -DNO_QT=${no_qt}
                     -P "${CMAKE_SOURCE_DIR}/cmake/ZirkModuleCheck.cmake")
  endif()
endfunction()

# zirk_module_tests(<name> <dir> <sanitize> PARTS <parts>... LIBS <libs>... UI_LIBS <libs>...):
# the module's two test programs, from <dir>/core and <dir>/ui (see zirk_add_module).
function(zirk_module_tests name dir sanitize_flag)
  cmake_parse_arguments(M "" "" "PARTS;LIBS;UI_LIBS" ${ARGN})
  set(tests "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  if(dir)
    get_filename_component(tests "${dir}" ABSOLUTE)
  endif()
  string(TOLOWER "${name}" lower)
  set(sanitize)
  if(sanitize_flag)
    set(sanitize SANITIZE)
  endif()
  foreach(kind core ui)
    zirk_glob_sources(srcs "${tests}/${kind}")
    if(NOT srcs)
      continue()
    endif()
    if(kind STREQUAL "core")
      if(NOT TARGET ${name}Core)
        message(FATAL_ERROR "zirk_add_module(${name}): core tests without CORE sources")
      endif()
      set(libs ${name}Core)
    else()
      set(libs ${M_PARTS} Qt6::Test ${M_UI_LIBS})
    endif()
    zirk_add_tests(test_${lower}_${kind} ${sanitize} SOURCES ${srcs} LIBS ${libs} ${M_LIBS})
    if(TARGET test_${lower}_${kind})
      target_include_directories(test_${lower}_${kind} PRIVATE "${tests}")
    endif()
  endforeach()
endfunction()
