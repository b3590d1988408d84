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
if(ZIRK_SANITIZE)
  # GCC 12 reports uninitialised reads inside the standard library under sanitizers that are not there.
  list(APPEND ZIRK_WARNINGS -Wno-maybe-uninitialized)
  # The sanitizers' own advice is -O1; compiling instrumented code at -O2 costs a third more.
  # Nobody steps through a sanitizer tree in a debugger: line tables name every frame of a report.
  add_compile_options(-O1 -g1)
endif()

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
# zirk_pch_host(<name> EXECUTABLE|OBJECT <link libraries> HEADERS <headers>)
function(zirk_pch_host name kind)
  cmake_parse_arguments(H "" "" "LIBS;HEADERS" ${ARGN})
  if(kind STREQUAL "EXECUTABLE")
    add_executable(${name} EXCLUDE_FROM_ALL "${zirk_pch_dir}/host.cpp")
  else()
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${zirk_pch_dir}/host.cpp")
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF
    ARCHIVE_OUTPUT_DIRECTORY "${zirk_pch_dir}" RUNTIME_OUTPUT_DIRECTORY "${zirk_pch_dir}")
  target_compile_options(${name} PRIVATE ${ZIRK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  target_precompile_headers(${name} PRIVATE ${H_HEADERS})
endfunction()
if(ZIRK_PCH)
  zirk_pch_host(zirk_pch_test EXECUTABLE LIBS GTest::gtest GTest::gmock Threads::Threads
    HEADERS ${ZIRK_PCH_STD} ${ZIRK_PCH_GTEST})
  zirk_pch_host(zirk_pch_test_qt EXECUTABLE LIBS GTest::gtest GTest::gmock Threads::Threads Qt6::Widgets
    HEADERS ${ZIRK_PCH_STD} ${ZIRK_PCH_QT} ${ZIRK_PCH_GTEST})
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

function(zirk_own_code target)
  target_compile_options(${target} PRIVATE ${ZIRK_WARNINGS})
  set_target_properties(${target} PROPERTIES ZIRK_OWN_CODE ON)
endfunction()

# zirk_add_tests(<name> SOURCES ... LIBS ... [SANITIZE] [LABELS ...])
# One GoogleTest executable per tests/ folder, registered with CTest test by test.
function(zirk_add_tests name)
  cmake_parse_arguments(T "SANITIZE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(ZIRK_SANITIZE AND NOT T_SANITIZE)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  zirk_own_code(${name})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZIRK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZIRK_BUILD_DIR="${CMAKE_BINARY_DIR}"
    ZIRK_PROGRAM_DIR="${ZIRK_OUT}")
  set(labels ${T_LABELS})
  if(T_SANITIZE)
    list(APPEND labels sanitize)
    add_dependencies(sanitize_tests ${name})
  endif()
  set(props TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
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
