# Puts a shipped default file (SOURCE) in the program folder (TARGET) without undoing a user's
# own copy: TARGET is replaced only when it is missing or still holds the default shipped last
# time (kept in SHIPPED, outside the program folder). The program saves the user's changes
# over TARGET when the program folder is the data folder.
#   cmake -DSOURCE=... -DTARGET=... -DSHIPPED=... -P InstallDefault.cmake
foreach(var SOURCE TARGET SHIPPED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "InstallDefault.cmake: ${var} is not set")
  endif()
endforeach()

set(replace FALSE)
if(NOT EXISTS "${TARGET}")
  set(replace TRUE)
elseif(EXISTS "${SHIPPED}")
  file(SHA256 "${TARGET}" target_hash)
  file(SHA256 "${SHIPPED}" shipped_hash)
  if(target_hash STREQUAL shipped_hash)
    set(replace TRUE)
  endif()
else()
  # Before the first record of what was shipped, the file in place is taken for a default.
  set(replace TRUE)
endif()

if(replace)
  get_filename_component(target_dir "${TARGET}" DIRECTORY)
  file(MAKE_DIRECTORY "${target_dir}")
  file(COPY_FILE "${SOURCE}" "${TARGET}" ONLY_IF_DIFFERENT)
else()
  file(SHA256 "${TARGET}" target_hash)
  file(SHA256 "${SOURCE}" source_hash)
  if(NOT target_hash STREQUAL source_hash)
    message(STATUS "Kept the user's ${TARGET}; the shipped default is ${SOURCE}")
  endif()
endif()
get_filename_component(shipped_dir "${SHIPPED}" DIRECTORY)
file(MAKE_DIRECTORY "${shipped_dir}")
file(COPY_FILE "${SOURCE}" "${SHIPPED}" ONLY_IF_DIFFERENT)
