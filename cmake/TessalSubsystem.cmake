# Every subsystem of the plug-in is an object library; the shared library
# libtessal.so and the static library the unit tests link are both made from
# the same objects, so the tests exercise exactly the code the host loads.
#
#   tessal_subsystem(<target> SOURCES <files...> [PLUGIN_ONLY <files...>]
#                    [LINK <libraries...>])
#
# PLUGIN_ONLY sources go into libtessal.so alone, not into the static
# library the tests link: an exported name that a program defines too (the
# noise tool's `main`) must not take the place of the test program's own.
#
# A file exports.txt beside the subsystem's CMakeLists.txt lists the names it
# exports from libtessal.so, one per line; every other symbol stays local.
function(tessal_subsystem target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PLUGIN_ONLY;LINK" ${ARGN})
  add_library(${target} OBJECT ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC tessal_build_options ${ARG_LINK})
  # Includes are rooted at src/: "codec/JpegCodec.h", never a bare name.
  target_include_directories(${target} PUBLIC ${TESSAL_SOURCE_ROOT}/src)
  set_property(GLOBAL APPEND PROPERTY TESSAL_SUBSYSTEMS ${target})
  if(ARG_PLUGIN_ONLY)
    add_library(${target}_plugin_only OBJECT ${ARG_PLUGIN_ONLY})
    target_link_libraries(${target}_plugin_only PUBLIC tessal_build_options ${ARG_LINK})
    target_include_directories(${target}_plugin_only PUBLIC ${TESSAL_SOURCE_ROOT}/src)
    set_property(GLOBAL APPEND PROPERTY TESSAL_PLUGIN_ONLY ${target}_plugin_only)
  endif()
  set(exports ${CMAKE_CURRENT_SOURCE_DIR}/exports.txt)
  if(EXISTS ${exports})
    set_property(GLOBAL APPEND PROPERTY TESSAL_EXPORT_FILES ${exports})
  endif()
endfunction()

# Reads every exports.txt into <out_var>, sorted.
function(tessal_collect_exports out_var)
  get_property(files GLOBAL PROPERTY TESSAL_EXPORT_FILES)
  set(names "")
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[A-Za-z_][A-Za-z_0-9]*$")
    list(APPEND names ${lines})
  endforeach()
  list(SORT names)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()
