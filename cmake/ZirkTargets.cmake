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
