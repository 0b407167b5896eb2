# Shared build rules: where Tcl and Tk are, the compile flags, and one
# function per kind of deliverable (plug-in, Tcl package with a table).

include(GNUInstallDirs)

# What the build needs is looked for all at once, so that one run names
# every missing piece together with the Debian package that holds it.  A
# binding of a further library adds its find_package(... QUIET) and its
# _orv_need() line here.
find_path(TCL_INCLUDE_DIR tcl.h PATHS /usr/include/tcl8.6 /usr/include/tcl)
find_path(TK_INCLUDE_DIR tk.h PATHS /usr/include/tcl8.6 /usr/include/tk8.6
          /usr/include/tcl)
find_library(TCL_STUB_LIBRARY NAMES tclstub8.6 tclstub)
find_library(TK_STUB_LIBRARY NAMES tkstub8.6 tkstub)
find_program(ORV_WISH NAMES wish8.6 wish)
find_program(ORV_TCLSH NAMES tclsh8.6 tclsh)
find_package(PNG 1.6 QUIET)
find_package(ZLIB QUIET)
find_package(Threads QUIET)
find_package(JPEG QUIET)
find_package(X11 QUIET)
find_package(TIFF 4.5 QUIET)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(WEBP QUIET IMPORTED_TARGET libwebp libwebpdemux)
endif()
find_library(ORV_PAPER_LIBRARY paper)
find_path(ORV_PAPER_INCLUDE paper.h)
set(ORV_MISSING "")
# _orv_need(FOUND WHAT PACKAGE): notes WHAT (from Debian's PACKAGE) as
# missing unless FOUND is true.
macro(_orv_need found what package)
  if(NOT ${found})
    list(APPEND ORV_MISSING "  ${what} (Debian package ${package})")
  endif()
endmacro()
_orv_need(TCL_INCLUDE_DIR "Tcl 8.6 header tcl.h" tcl-dev)
_orv_need(TK_INCLUDE_DIR "Tk 8.6 header tk.h" tk-dev)
_orv_need(TCL_STUB_LIBRARY "Tcl stub library libtclstub8.6" tcl-dev)
_orv_need(TK_STUB_LIBRARY "Tk stub library libtkstub8.6" tk-dev)
_orv_need(ORV_TCLSH "tclsh 8.6" tcl)
_orv_need(ORV_WISH "wish 8.6" tk)
_orv_need(PNG_FOUND "libpng 1.6 with its header png.h" libpng-dev)
_orv_need(ZLIB_FOUND "zlib with its header zlib.h" zlib1g-dev)
_orv_need(Threads_FOUND "POSIX threads" libc6-dev)
_orv_need(JPEG_FOUND "libjpeg with its header jpeglib.h" libjpeg-dev)
_orv_need(X11_FOUND "Xlib with its header X11/Xlib.h" libx11-dev)
_orv_need(TIFF_FOUND "libtiff 4.5 or later with its header tiffio.h" libtiff-dev)
_orv_need(WEBP_FOUND "libwebp and libwebpdemux with their headers" libwebp-dev)
_orv_need(ORV_PAPER_LIBRARY "libpaper" libpaper-dev)
_orv_need(ORV_PAPER_INCLUDE "libpaper's header paper.h" libpaper-dev)
if(ORV_BUILD_TESTS)
  _orv_need(X11_XRes_FOUND
    "libXRes with its header X11/extensions/XRes.h, for the test modules"
    libxres-dev)
endif()
if(ORV_MISSING)
  list(JOIN ORV_MISSING "\n" missingText)
  message(FATAL_ERROR "orv cannot be built, these are missing:\n"
    "${missingText}\n"
    "(tools/deps.sh build lists the Debian packages; for copies elsewhere "
    "give CMake their place: -DCMAKE_PREFIX_PATH=DIR, or -DTCL_INCLUDE_DIR=... "
    "and the like)")
endif()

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

# Where "make install" puts the package directory.  For a prefix that
# holds a directory of the package path of the Tcl built against
# (Debian: /usr/local/lib/tcltk, /usr/lib/tcltk/<arch>), that directory,
# so that package require finds the packages at once; for any other
# prefix PREFIX/lib/orv<version>, which scripts add to auto_path.
# ORV_INSTALL_DIR (relative to the prefix, or absolute) overrides this.
# (A build tree configured before the choice keeps lib/tcltk/orv<version>
# in its cache under the older description: that is no choice of a user's.)
get_property(help CACHE ORV_INSTALL_DIR PROPERTY HELPSTRING)
if(help STREQUAL "Install directory of the orv packages")
  unset(ORV_INSTALL_DIR CACHE)
endif()
set(ORV_INSTALL_DIR "" CACHE STRING
  "Install directory of the orv packages (empty: chosen from the prefix)")
set(script ${CMAKE_BINARY_DIR}/generated/packagePath.tcl)
file(WRITE ${script} "puts [join [expr {[info exists tcl_pkgPath]
  ? $tcl_pkgPath : $auto_path}] \\n]\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TCLLIBPATH
  ${ORV_TCLSH} ${script} OUTPUT_VARIABLE tclPath
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  set(tclPath "")
endif()
string(REPLACE "\n" ";" tclPath "${tclPath}")
string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
if(ORV_INSTALL_DIR)
  set(ORV_PACKAGE_INSTALL_DIR ${ORV_INSTALL_DIR})
else()
  set(ORV_PACKAGE_INSTALL_DIR lib/orv${ORV_VERSION})
  foreach(dir ${tclPath})
    string(REGEX REPLACE "/+$" "" dir "${dir}")
    string(FIND "${dir}/" "${prefix}/lib/" at)
    if(at EQUAL 0)
      string(LENGTH "${prefix}/" skip)
      string(SUBSTRING "${dir}" ${skip} -1 dir)
      set(ORV_PACKAGE_INSTALL_DIR ${dir}/orv${ORV_VERSION})
      break()
    endif()
  endforeach()
endif()
# Whether Tcl finds the installed packages by itself (for the configured
# prefix): else "make install" ends by saying how to make it find them.
if(IS_ABSOLUTE "${ORV_PACKAGE_INSTALL_DIR}")
  set(ORV_PACKAGE_INSTALL_PATH "${ORV_PACKAGE_INSTALL_DIR}")
else()
  set(ORV_PACKAGE_INSTALL_PATH "${prefix}/${ORV_PACKAGE_INSTALL_DIR}")
endif()
get_filename_component(parent "${ORV_PACKAGE_INSTALL_PATH}" DIRECTORY)
list(FIND tclPath "${parent}" at)
set(ORV_PACKAGES_ON_TCL_PATH FALSE)
if(at GREATER -1)
  set(ORV_PACKAGES_ON_TCL_PATH TRUE)
endif()
message(STATUS "orv: the packages install into ${ORV_PACKAGE_INSTALL_DIR}")

set(ORV_FRAME_DIR ${CMAKE_SOURCE_DIR}/frame)
set(ORV_FRAME_SOURCES ${ORV_FRAME_DIR}/orvFrame.cpp ${ORV_FRAME_DIR}/orvError.cpp
    ${ORV_FRAME_DIR}/orvLimit.cpp ${ORV_FRAME_DIR}/orvWrite.cpp
    ${ORV_FRAME_DIR}/orvHandOver.cpp ${ORV_FRAME_DIR}/orvOption.cpp)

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

# _orv_compile_settings(TARGET) : how everything that goes into a
# loadable library is compiled: flags, stubs, position-independent code.
function(_orv_compile_settings target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE ${ORV_WARNINGS} ${ORV_CXX_FLAGS})
  target_compile_definitions(${target} PRIVATE USE_TCL_STUBS USE_TK_STUBS)
  target_include_directories(${target} PRIVATE ${ORV_FRAME_DIR}
    ${ORV_GENERATED_DIR} ${TCL_INCLUDE_DIR} ${TK_INCLUDE_DIR})
endfunction()

# The frame, compiled once into a static library that every plug-in and
# test module links.
add_library(orvframe STATIC ${ORV_FRAME_SOURCES})
_orv_compile_settings(orvframe)

# _orv_shared_library(TARGET EXPORTS... ) : common settings of every
# loadable library: output into the package directory, flags, the stub
# libraries, and a version script exporting only the named entry points.
function(_orv_shared_library target)
  set(exports ${ARGN})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${ORV_PACKAGE_DIR})
  _orv_compile_settings(${target})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  list(JOIN exports "; " exportList)
  file(WRITE ${script} "{\n  global: ${exportList};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE ${ORV_LINK_FLAGS}
    -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  target_link_libraries(${target} PRIVATE ${TK_STUB_LIBRARY}
    ${TCL_STUB_LIBRARY})
endfunction()

# _orv_install_package_library(TARGET ENTRY): installs TARGET into the
# package directory and records ENTRY ("package|version|target|init") for
# the package index.  Only what passes here is installed.
function(_orv_install_package_library target entry)
  install(TARGETS ${target} LIBRARY DESTINATION ${ORV_PACKAGE_INSTALL_DIR})
  set_property(GLOBAL APPEND PROPERTY ORV_PACKAGES "${entry}")
endfunction()

# orv_add_objects(NAME SOURCES src... [INCLUDES dir...])
# Compiles sources once into the object library NAME, which plug-ins and
# test modules take with OBJECTS.
function(orv_add_objects name)
  cmake_parse_arguments(P "" "" "SOURCES;INCLUDES" ${ARGN})
  add_library(${name} OBJECT ${P_SOURCES})
  _orv_compile_settings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
    ${P_INCLUDES})
endfunction()

# orv_add_plugin(NAME fmt SOURCES src... [OBJECTS objlib...] [LIBS lib...]
#                [INCLUDES dir...])
# Builds libtkorv<fmt><version digits>.so from the format's code (compiled
# once, as the object library orv<fmt>code, which test modules take too)
# and the frame, providing the package orv::<fmt> through Tkorv<fmt>_Init.
function(orv_add_plugin)
  cmake_parse_arguments(P "" "NAME" "SOURCES;OBJECTS;LIBS;INCLUDES" ${ARGN})
  set(target tkorv${P_NAME}${ORV_VERSION_TAG})
  orv_add_objects(orv${P_NAME}code SOURCES ${P_SOURCES} INCLUDES ${P_INCLUDES})
  set(objects $<TARGET_OBJECTS:orv${P_NAME}code>)
  foreach(lib ${P_OBJECTS})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(${target} MODULE ${objects})
  target_link_libraries(${target} PRIVATE orvframe)
  _orv_shared_library(${target} Tkorv${P_NAME}_Init Tkorv${P_NAME}_SafeInit)
  if(P_LIBS)
    target_link_libraries(${target} PRIVATE ${P_LIBS})
  endif()
  _orv_install_package_library(${target}
    "orv::${P_NAME}|${ORV_VERSION}|${target}|Tkorv${P_NAME}")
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
  _orv_install_package_library(${P_LIBRARY}
    "${P_PACKAGE}|${P_VERSION}|${P_LIBRARY}|${P_INIT}")
endfunction()

# Writes pkgIndex.tcl declaring every package built, from the file names
# of their targets, and the convenience package "orv" that requires every
# plug-in; it serves the build tree and, installed beside the same files,
# the installed copy.  Then the installed orvimg and the manual pages.
function(orv_write_package_index)
  get_property(packages GLOBAL PROPERTY ORV_PACKAGES)
  get_property(plugins GLOBAL PROPERTY ORV_PLUGINS)
  set(text "# Tcl package index of the orv image format plug-ins.\n")
  foreach(entry ${packages})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 version)
    list(GET fields 2 target)
    list(GET fields 3 init)
    string(APPEND text "package ifneeded ${name} ${version} "
      "[list load [file join $dir $<TARGET_FILE_NAME:${target}>] ${init}]\n")
  endforeach()
  # Tk asks the most recently registered photo format first.  The formats
  # without a signature of their own (tga, ico) claim data only after
  # every other format has declined it, so they are loaded first.
  set(weak "")
  foreach(p tga ico)
    if(p IN_LIST plugins)
      list(APPEND weak ${p})
    endif()
  endforeach()
  if(weak)
    list(REMOVE_ITEM plugins ${weak})
    list(PREPEND plugins ${weak})
  endif()
  set(requires "")
  foreach(p ${plugins})
    string(APPEND requires "\n    package require orv::${p} ${ORV_VERSION}")
  endforeach()
  string(APPEND text "package ifneeded orv ${ORV_VERSION} "
    "{${requires}\n    package provide orv ${ORV_VERSION}\n}\n")
  file(GENERATE OUTPUT ${ORV_PACKAGE_DIR}/pkgIndex.tcl CONTENT "${text}")
  install(FILES ${ORV_PACKAGE_DIR}/pkgIndex.tcl
    DESTINATION ${ORV_PACKAGE_INSTALL_DIR})
  set_property(GLOBAL PROPERTY ORV_PLUGIN_LIST "${plugins}")
  _orv_install_program()
  _orv_manual_pages("${plugins}" "${packages}")
endfunction()

# _orv_install_program: installs bin/orvimg with the way from its
# directory to the installed packages written into it.
function(_orv_install_program)
  if(IS_ABSOLUTE "${ORV_PACKAGE_INSTALL_DIR}")
    set(way ${ORV_PACKAGE_INSTALL_DIR})
  else()
    file(RELATIVE_PATH way /prefix/${CMAKE_INSTALL_BINDIR}
      /prefix/${ORV_PACKAGE_INSTALL_DIR})
  endif()
  set(source ${CMAKE_SOURCE_DIR}/bin/orvimg)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY
    CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  set(line "    variable installed {}\n")
  string(FIND "${text}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "bin/orvimg has no line \"variable installed {}\"")
  endif()
  string(REPLACE "${line}" "    variable installed {${way}}\n" text "${text}")
  file(WRITE ${ORV_GENERATED_DIR}/orvimg.new "${text}")
  configure_file(${ORV_GENERATED_DIR}/orvimg.new ${ORV_GENERATED_DIR}/orvimg
    COPYONLY)
  install(PROGRAMS ${ORV_GENERATED_DIR}/orvimg
    DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT ORV_PACKAGES_ON_TCL_PATH)
    if(IS_ABSOLUTE "${ORV_PACKAGE_INSTALL_DIR}")
      set(where "${ORV_PACKAGE_INSTALL_DIR}")
    else()
      set(where "\${CMAKE_INSTALL_PREFIX}/${ORV_PACKAGE_INSTALL_DIR}")
    endif()
    install(CODE "message(STATUS \"orv: Tcl does not look in ${where} by \
itself: add it to auto_path (lappend auto_path ${where}) or name its parent \
directory in TCLLIBPATH\")")
  endif()
endfunction()

# _orv_manual_pages(PLUGINS PACKAGES): orv.n, made from doc/orv.md with
# the page doc/<plug-in>.md of every plug-in built as a section (so a new
# format's page joins it by itself), then doc/limit.md and doc/errors.md;
# and orvimg.1 from doc/orvimg.md.  Both are installed under share/man.
function(_orv_manual_pages plugins packages)
  set(doc ${CMAKE_SOURCE_DIR}/doc)
  set(pages "")
  list(SORT plugins)
  foreach(p ${plugins})
    if(EXISTS ${doc}/${p}.md)
      list(APPEND pages ${doc}/${p}.md)
    else()
      message(WARNING "doc/${p}.md is missing: orv.n has no section for ${p}")
    endif()
  endforeach()
  list(APPEND pages ${doc}/limit.md ${doc}/errors.md)
  set(names orv)
  foreach(entry ${packages})
    string(REGEX REPLACE "\\|.*" "" name "${entry}")
    string(APPEND names ", ${name}")
  endforeach()
  set(man ${CMAKE_BINARY_DIR}/man)
  set(tool ${CMAKE_SOURCE_DIR}/tools/mdman.tcl)
  add_custom_command(OUTPUT ${man}/orv.n
    COMMAND ${ORV_TCLSH} ${tool} -out ${man}/orv.n -name orv -section n
      -version ${ORV_VERSION} -title "orv image formats" -names "${names}"
      -summary "image file formats for Tk's photo image type"
      ${doc}/orv.md ${pages}
    DEPENDS ${tool} ${doc}/orv.md ${pages} VERBATIM)
  add_custom_command(OUTPUT ${man}/orvimg.1
    COMMAND ${ORV_TCLSH} ${tool} -out ${man}/orvimg.1 -name orvimg -section 1
      -version ${ORV_VERSION} -title "orv image formats" -names orvimg
      -summary "convert, inspect, view and capture images with the orv formats"
      ${doc}/orvimg.md
    DEPENDS ${tool} ${doc}/orvimg.md VERBATIM)
  add_custom_target(orvman ALL DEPENDS ${man}/orv.n ${man}/orvimg.1)
  install(FILES ${man}/orv.n DESTINATION ${CMAKE_INSTALL_MANDIR}/mann)
  install(FILES ${man}/orvimg.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
