#   tessal_add_subfolders([EXCLUDE <folder>...])
# Adds every subfolder of the current source folder that has a
# CMakeLists.txt, in name order: a new subsystem, test or benchmark folder
# needs no edit to the list above it.
function(tessal_add_subfolders)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file ${lists})
    get_filename_component(dir ${list_file} DIRECTORY)
    if(NOT dir IN_LIST ARG_EXCLUDE)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
