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
endif()

# Test executables built in a sanitizer tree; `zirk test` builds only these there.
add_custom_target(sanitize_tests)

function(zirk_own_code target)
  target_compile_options(${target} PRIVATE ${ZIRK_WARNINGS})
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

# zirk_add_module(<Name> [CORE <sources>...] [UI <sources>...] EXPORTS [<names>...]
#                 [SUE] [CORE_LIBS <targets>...] [UI_LIBS <targets>...] [DEFINITIONS <defs>...]
#                 [OUTPUT_DIRECTORY <dir>] [TESTS <dir>] [TEST_LIBS <targets>...] [SANITIZE])
# One feature module, in two parts:
# - <Name>Core: a static library of the module's logic. It links Dezoz (Sue with SUE) and
#   CORE_LIBS and has no Qt include path, so a Qt include there does not compile.
# - <Name>Ui: the Qt part (AUTOMOC), a static library on top of the core.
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
# TEST_LIBS go to both; SANITIZE runs both in the sanitizer trees too.
# The CTest check <Name>.exports holds lib<Name>.so to its export list (and, without UI, to no Qt).
function(zirk_add_module name)
  cmake_parse_arguments(M "SUE;SANITIZE" "OUTPUT_DIRECTORY;TESTS"
    "CORE;UI;EXPORTS;CORE_LIBS;UI_LIBS;DEFINITIONS;TEST_LIBS" ${ARGN})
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
    target_compile_options(${part} PRIVATE -fno-gnu-unique)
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
  zirk_module_tests(${name} "${M_TESTS}" ${M_SANITIZE} PARTS ${parts} LIBS ${M_TEST_LIBS})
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

# zirk_module_tests(<name> <dir> <sanitize> PARTS <parts>... LIBS <libs>...): the module's two
# test programs, from <dir>/core and <dir>/ui (see zirk_add_module).
function(zirk_module_tests name dir sanitize_flag)
  cmake_parse_arguments(M "" "" "PARTS;LIBS" ${ARGN})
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
      set(libs ${M_PARTS} Qt6::Test)
    endif()
    zirk_add_tests(test_${lower}_${kind} ${sanitize} SOURCES ${srcs} LIBS ${libs} ${M_LIBS})
    if(TARGET test_${lower}_${kind})
      target_include_directories(test_${lower}_${kind} PRIVATE "${tests}")
    endif()
  endforeach()
endfunction()
