# The fuzz targets (fuzz/): a project of their own built by clang with libFuzzer, into
# build/fuzz/targets, and run by CTest for a short time each (label fuzz). Only the normal tree
# builds them; without clang they are left out with a warning.
set(ZIRK_FUZZ_TARGETS
  fuzz_log fuzz_index fuzz_throughput fuzz_database fuzz_trace_record fuzz_link_frames fuzz_swlog
  fuzz_ramdump_reply fuzz_config fuzz_render fuzz_nvm fuzz_plotfeed fuzz_sue)
# The later readers (the log walk, lfsutil's image and listing, filter and bookmark files,
# AT lines, database sources, search patterns).
list(APPEND ZIRK_FUZZ_TARGETS fuzz_record_walk fuzz_lfs_image fuzz_filter_file fuzz_bookmark_file fuzz_at_lines
  fuzz_database_source fuzz_search_pattern)
# The remote service's requests, the audio image and the dump tools' files.
list(APPEND ZIRK_FUZZ_TARGETS fuzz_relay_request fuzz_audio_image fuzz_dump_memory fuzz_dump_stack fuzz_except_info)

find_program(ZIRK_CLANGXX NAMES clang++ clang++-14)
find_program(ZIRK_CLANG NAMES clang clang-14)
if(ZIRK_SANITIZE)
  return()
endif()
if(NOT ZIRK_CLANGXX OR NOT ZIRK_CLANG)
  message(WARNING "clang not found: the fuzz targets are not built and not run (run ./zirk setup)")
  return()
endif()

include(ExternalProject)
set(ZIRK_FUZZ_DIR "${CMAKE_BINARY_DIR}/fuzz")
# -O0 for the tests' short runs; `./zirk fuzz` sets -O1 (fuzz/CMakeLists.txt).
set(ZIRK_FUZZ_OPTIMIZE -O0 CACHE STRING "Optimisation of the fuzz targets (-O0 or -O1)")
set(fuzz_args -DCMAKE_CXX_COMPILER=${ZIRK_CLANGXX} -DCMAKE_C_COMPILER=${ZIRK_CLANG} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DZIRK_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DZIRK_FUZZ_OPTIMIZE=${ZIRK_FUZZ_OPTIMIZE})
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
                        -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
set(fuzz_programs ${ZIRK_FUZZ_TARGETS} fuzz_seeds)
list(TRANSFORM fuzz_programs PREPEND "${ZIRK_FUZZ_DIR}/targets/")
ExternalProject_Add(zirk_fuzz
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/fuzz"
  BINARY_DIR "${ZIRK_FUZZ_DIR}/targets"
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS ${fuzz_args}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${fuzz_programs})

# Each target runs 5 s on its seed corpus (read only, given second); what it finds new goes
# to the build tree's corpus (given first), a crash to the artifacts folder.
foreach(target ${ZIRK_FUZZ_TARGETS})
  set(corpus "${ZIRK_FUZZ_DIR}/corpus/${target}")
  set(artifacts "${ZIRK_FUZZ_DIR}/artifacts/${target}")
  file(MAKE_DIRECTORY "${corpus}" "${artifacts}")
  add_test(NAME Fuzz.${target}
    COMMAND "${ZIRK_FUZZ_DIR}/targets/${target}" -max_total_time=5 -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 "-artifact_prefix=${artifacts}/" "${corpus}" "${CMAKE_SOURCE_DIR}/fuzz/corpus/${target}")
  set_tests_properties(Fuzz.${target} PROPERTIES LABELS fuzz TIMEOUT 120)
endforeach()
