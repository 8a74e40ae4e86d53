# cmake -Dprefix=... -Dbindir=... -Dlibdir=... -Dincludedir=... -Dmandir=... -Ddocdir=...
#       -Dshared=ON|OFF -Dversion=<the project's> -Ddecks=<example decks>
#       -P installedfiles.cmake
# The installed tree holds every file a user needs, in its GNUInstallDirs
# place, and none of the libraries' internal headers; the installed programs
# run from it.
set(failures "")
set(projectversion ${version})  # version is the programs' output further down
macro(fail text)
  string(APPEND failures "\n  ${text}")
endmacro()

set(expected
  ${bindir}/vortlin
  ${bindir}/vortlin-check
  ${bindir}/vortlin-wing
  ${includedir}/vortlin/vortlindrag.hpp
  ${includedir}/vortlin/arrayfailure.hpp
  ${includedir}/vortlin/deck.hpp
  ${includedir}/vortlin/series.hpp
  ${includedir}/vortlin/limits.hpp
  ${includedir}/vortlin/version.hpp
  ${includedir}/vortlin/precisefit.hpp
  ${includedir}/vortlin/spanwise.hpp
  ${includedir}/vortlin/factorised.hpp
  ${includedir}/vortlin/systemcache.hpp
  ${includedir}/vortlin/loadingvalues.hpp
  ${includedir}/vortlin/wing.hpp
  ${libdir}/cmake/vortlin/vortlinConfig.cmake
  ${libdir}/cmake/vortlin/vortlinConfigVersion.cmake
  ${libdir}/cmake/vortlin/vortlinTargets.cmake
  ${libdir}/pkgconfig/vortlin.pc
  ${mandir}/man1/vortlin.1.gz
  ${mandir}/man1/vortlin-check.1.gz
  ${mandir}/man1/vortlin-wing.1.gz
  ${docdir}/copyright
  ${docdir}/changelog.gz)
foreach(library base records analysis precisefit fits deck wing)
  if(shared)
    list(APPEND expected ${libdir}/libvortlin_${library}.so ${libdir}/libvortlin_${library}.so.0)
  else()
    list(APPEND expected ${libdir}/libvortlin_${library}.a)
  endif()
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    fail("missing: ${file}")
  endif()
endforeach()

# Only the public headers: nothing but include/vortlin/*.hpp.
file(GLOB_RECURSE headers RELATIVE ${prefix}/${includedir} ${prefix}/${includedir}/*)
foreach(header IN LISTS headers)
  if(NOT header MATCHES "^vortlin/[a-z0-9_]+\\.hpp$")
    fail("not a public header: ${includedir}/${header}")
  endif()
endforeach()

# The project's version, one and the same in the version header and the man
# pages' title lines.
file(STRINGS ${prefix}/${includedir}/vortlin/version.hpp line REGEX "^#define VORTLIN_VERSION ")
if(NOT line STREQUAL "#define VORTLIN_VERSION \"${version}\"")
  fail("vortlin/version.hpp: '${line}', not version ${version}")
endif()
foreach(page vortlin vortlin-check vortlin-wing)
  execute_process(COMMAND gzip -dc ${prefix}/${mandir}/man1/${page}.1.gz OUTPUT_VARIABLE text)
  string(REGEX MATCH "^[^\n]*" title "${text}")
  if(NOT title MATCHES "\"vortlin ${version}\"")
    fail("${page}.1: the title line '${title}' does not name vortlin ${version}")
  endif()
endforeach()

# The version file: any 0.x release asks for a compatible package, 1.0 not.
foreach(case "0.9;TRUE" "0.1;TRUE" "0;TRUE" "1.0;FALSE" "0.10;FALSE")
  list(GET case 0 PACKAGE_FIND_VERSION)
  list(GET case 1 compatible)
  string(REPLACE "." ";" parts "${PACKAGE_FIND_VERSION}.0")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  set(PACKAGE_VERSION_COMPATIBLE "")
  include(${prefix}/${libdir}/cmake/vortlin/vortlinConfigVersion.cmake)
  if(NOT "${PACKAGE_VERSION_COMPATIBLE}" STREQUAL "${compatible}")
    fail("version ${PACKAGE_FIND_VERSION} asked: compatible is '${PACKAGE_VERSION_COMPATIBLE}', not ${compatible}")
  endif()
endforeach()

# The installed programs run from the tree.
execute_process(COMMAND ${prefix}/${bindir}/vortlin --version
                OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version STREQUAL "vortlin Version 0.9 (28 January 2009)\n")
  fail("vortlin --version: status ${status}, '${version}'")
endif()
set(work ${prefix}/../run)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${decks}/elliptic.ccl DESTINATION ${work})
execute_process(COMMAND ${prefix}/${bindir}/vortlin elliptic WORKING_DIRECTORY ${work}
                OUTPUT_VARIABLE console RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT console MATCHES "VortlinDrag has terminated successfully" OR
   NOT EXISTS ${work}/vortlin.out)
  fail("vortlin elliptic: status ${status}\n${console}")
endif()
execute_process(COMMAND ${prefix}/${bindir}/vortlin-check ${work}/elliptic.ccl
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT table MATCHES "verdict: agree")
  fail("vortlin-check elliptic.ccl: status ${status}\n${table}")
endif()
execute_process(COMMAND ${prefix}/${bindir}/vortlin-wing --version
                OUTPUT_VARIABLE wingversion RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT wingversion STREQUAL "vortlin-wing ${projectversion}\n")
  fail("vortlin-wing --version: status ${status}, '${wingversion}'")
endif()
file(REMOVE_RECURSE ${work})

if(failures)
  message(FATAL_ERROR "the installed tree in ${prefix}:${failures}")
endif()
