# The test of InstallDefault.cmake: a new default replaces the old one, never a user's copy.
#   cmake -DSCRIPT=<InstallDefault.cmake> -DWORK=<scratch folder> -P InstallDefaultTest.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(source "${WORK}/source.json")
set(target "${WORK}/program/config/PredefCols.json")
set(shipped "${WORK}/build/shipped/PredefCols.json")

function(install_default)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DTARGET=${target} -DSHIPPED=${shipped}
                          -P ${SCRIPT} RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "InstallDefault.cmake failed: ${result}")
  endif()
endfunction()

function(expect_target text why)
  file(READ "${target}" got)
  if(NOT got STREQUAL text)
    message(FATAL_ERROR "${why}: the program folder's copy holds \"${got}\", not \"${text}\"")
  endif()
endfunction()

file(WRITE "${source}" "old default")
install_default()
expect_target("old default" "a missing copy is made, its folder too")

file(WRITE "${source}" "new default")
install_default()
expect_target("new default" "the default shipped before is replaced")

file(WRITE "${target}" "the user's layout")
install_default()
expect_target("the user's layout" "a user's copy is kept")
file(WRITE "${source}" "newer default")
install_default()
expect_target("the user's layout" "a user's copy is kept when the default changes")

file(REMOVE "${target}")
install_default()
expect_target("newer default" "a removed copy is made again")
