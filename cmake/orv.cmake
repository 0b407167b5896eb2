# Shared build rules: where Tcl and Tk are, the compile flags, and one
# function per kind of deliverable (plug-in, Tcl package with a table).

include(GNUInstallDirs)

find_path(TCL_INCLUDE_DIR tcl.h PATHS /usr/include/tcl8.6 /usr/include/tcl
          REQUIRED)
find_path(TK_INCLUDE_DIR tk.h PATHS /usr/include/tcl8.6 /usr/include/tk8.6
          /usr/include/tcl REQUIRED)
find_library(TCL_STUB_LIBRARY NAMES tclstub8.6 tclstub REQUIRED)
find_library(TK_STUB_LIBRARY NAMES tkstub8.6 tkstub REQUIRED)
find_program(ORV_WISH NAMES wish8.6 wish REQUIRED)
find_program(ORV_TCLSH NAMES tclsh8.6 tclsh REQUIRED)

# The version is written once, in the project() line of CMakeLists.txt,
# beside the versions of the two library packages; orvVersion.h, the
# package index and the tests' version.tcl are made from them.
set(ORV_VERSION ${PROJECT_VERSION})
string(REPLACE "." "" ORV_VERSION_TAG ${ORV_VERSION})
string(REPLACE "." "" ORV_PNG_VERSION_TAG ${ORV_PNG_VERSION})
string(REPLACE "." "" ORV_JPEG_VERSION_TAG ${ORV_JPEG_VERSION})
string(REPLACE "." "" ORV_TIFF_VERSION_TAG ${ORV_TIFF_VERSION})
string(REPLACE "." "" ORV_WEBP_VERSION_TAG ${ORV_WEBP_VERSION})
set(ORV_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/orvVersion.h.in
  ${ORV_GENERATED_DIR}/orvVersion.h @ONLY)
set(ORV_PACKAGE_DIR ${CMAKE_BINARY_DIR}/lib/orv${ORV_VERSION})
file(MAKE_DIRECTORY ${ORV_PACKAGE_DIR})

# Where "make install" puts the package directory: beside Tcl's own
# packages, so that package require finds it without TCLLIBPATH.
set(ORV_INSTALL_DIR lib/tcltk/orv${ORV_VERSION}
    CACHE STRING "Install directory of the orv packages")

set(ORV_FRAME_DIR ${CMAKE_SOURCE_DIR}/frame)
set(ORV_FRAME_SOURCES ${ORV_FRAME_DIR}/orvFrame.cpp ${ORV_FRAME_DIR}/orvError.cpp
    ${ORV_FRAME_DIR}/orvLimit.cpp ${ORV_FRAME_DIR}/orvWrite.cpp
    ${ORV_FRAME_DIR}/orvHandOver.cpp)

set(ORV_WARNINGS -Wall -Wextra)
if(ORV_WERROR)
  list(APPEND ORV_WARNINGS -Werror)
endif()
set(ORV_CXX_FLAGS -fvisibility=hidden -fvisibility-inlines-hidden
    -fno-exceptions -fno-rtti)
set(ORV_LINK_FLAGS)
if(ORV_SANITIZE)
  list(APPEND ORV_CXX_FLAGS -fsanitize=address,undefined
       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  list(APPEND ORV_LINK_FLAGS -fsanitize=address,undefined)
else()
  # Nothing may stay undefined: the plug-ins reach Tcl and Tk through
  # their stub tables only.
  list(APPEND ORV_LINK_FLAGS -Wl,-z,defs)
endif()

# _orv_shared_library(TARGET EXPORTS... ) : common settings of every
# loadable library: output into the package directory, flags, the stub
# libraries, and a version script exporting only the named entry points.
function(_orv_shared_library target)
  set(exports ${ARGN})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${ORV_PACKAGE_DIR}
    CXX_VISIBILITY_PRESET hidden)
  target_compile_options(${target} PRIVATE ${ORV_WARNINGS} ${ORV_CXX_FLAGS})
  target_compile_definitions(${target} PRIVATE USE_TCL_STUBS USE_TK_STUBS)
  target_include_directories(${target} PRIVATE ${ORV_FRAME_DIR}
    ${ORV_GENERATED_DIR} ${TCL_INCLUDE_DIR} ${TK_INCLUDE_DIR})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  list(JOIN exports "; " exportList)
  file(WRITE ${script} "{\n  global: ${exportList};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE ${ORV_LINK_FLAGS}
    -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  target_link_libraries(${target} PRIVATE ${TK_STUB_LIBRARY}
    ${TCL_STUB_LIBRARY})
endfunction()

# orv_add_plugin(NAME fmt SOURCES src... [LIBS lib...])
# Builds libtkorv<fmt><version digits>.so with the shared frame, providing the package
# orv::<fmt> through Tkorv<fmt>_Init.
function(orv_add_plugin)
  cmake_parse_arguments(P "" "NAME" "SOURCES;LIBS;INCLUDES" ${ARGN})
  set(target tkorv${P_NAME}${ORV_VERSION_TAG})
  add_library(${target} MODULE ${P_SOURCES} ${ORV_FRAME_SOURCES})
  _orv_shared_library(${target} Tkorv${P_NAME}_Init Tkorv${P_NAME}_SafeInit)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
    ${P_INCLUDES})
  if(P_LIBS)
    target_link_libraries(${target} PRIVATE ${P_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORV_PACKAGES
    "orv::${P_NAME}|${ORV_VERSION}|lib${target}.so|Tkorv${P_NAME}")
  set_property(GLOBAL APPEND PROPERTY ORV_PLUGINS ${P_NAME})
endfunction()

# orv_add_package(PACKAGE name VERSION v LIBRARY libname INIT Prefix
#                 SOURCES src... [LIBS lib...])
# Builds a loadable Tcl package of our own (the base package, the library
# bindings) exporting Prefix_Init and Prefix_SafeInit.
function(orv_add_package)
  cmake_parse_arguments(P "" "PACKAGE;VERSION;LIBRARY;INIT"
    "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${P_LIBRARY} MODULE ${P_SOURCES})
  _orv_shared_library(${P_LIBRARY} ${P_INIT}_Init ${P_INIT}_SafeInit)
  target_include_directories(${P_LIBRARY} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
    ${P_INCLUDES})
  if(P_LIBS)
    target_link_libraries(${P_LIBRARY} PRIVATE ${P_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORV_PACKAGES
    "${P_PACKAGE}|${P_VERSION}|lib${P_LIBRARY}.so|${P_INIT}")
endfunction()

# Writes pkgIndex.tcl declaring every package built, and the convenience
# package "orv" that requires every plug-in.
function(orv_write_package_index)
  get_property(packages GLOBAL PROPERTY ORV_PACKAGES)
  get_property(plugins GLOBAL PROPERTY ORV_PLUGINS)
  set(text "# Tcl package index of the orv image format plug-ins.\n")
  foreach(entry ${packages})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 version)
    list(GET fields 2 file)
    list(GET fields 3 init)
    string(APPEND text "package ifneeded ${name} ${version} "
      "[list load [file join $dir ${file}] ${init}]\n")
  endforeach()
  set(requires "")
  foreach(p ${plugins})
    string(APPEND requires "\n    package require orv::${p} ${ORV_VERSION}")
  endforeach()
  string(APPEND text "package ifneeded orv ${ORV_VERSION} "
    "{${requires}\n    package provide orv ${ORV_VERSION}\n}\n")
  file(WRITE ${CMAKE_BINARY_DIR}/pkgIndex.tcl.new "${text}")
  configure_file(${CMAKE_BINARY_DIR}/pkgIndex.tcl.new
    ${ORV_PACKAGE_DIR}/pkgIndex.tcl COPYONLY)
  set_property(GLOBAL PROPERTY ORV_PLUGIN_LIST "${plugins}")
endfunction()
