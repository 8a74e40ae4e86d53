# What `cmake --install` puts where: the programs, the libraries with their
# public headers, a CMake package, a pkg-config file and the man pages, all
# under the GNUInstallDirs paths.
#
# Two components, so that a build that wants only part of it (a Python wheel,
# for one) can install its own component alone:
#   runtime      the programs, the shared libraries, the man pages;
#   development  the headers, the static libraries and the shared libraries'
#                links, the CMake package and vortlin.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The libraries a user links, by their names in the package (vortlin::<name>),
# lowest first. The records library comes with them: the deck reader is built
# on it; so do the fits: the wing's deck is checked by them. Their headers
# are internal and stay out of the install.
set(VORTLIN_EXPORTED_LIBRARIES base records analysis precisefit fits deck wing)

set(cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/vortlin)

foreach(name IN LISTS VORTLIN_EXPORTED_LIBRARIES)
  set_target_properties(vortlin_${name} PROPERTIES
    EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  list(APPEND exportedtargets vortlin_${name})
endforeach()

# Shared libraries and the programs find the libraries beside them wherever
# the tree is put: a prefix, a package, an unpacked package.
if(BUILD_SHARED_LIBS)
  file(RELATIVE_PATH bintolib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(vortlin vortlin-check vortlin-wing PROPERTIES INSTALL_RPATH "$ORIGIN/${bintolib}")
  set_target_properties(${exportedtargets} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS vortlin vortlin-check vortlin-wing
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

install(TARGETS ${exportedtargets} EXPORT vortlinTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vortlin ${PROJECT_BINARY_DIR}/include/vortlin
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.hpp")

install(EXPORT vortlinTargets NAMESPACE vortlin::
  DESTINATION ${cmakedir} COMPONENT development)

# vortlinConfig.cmake.in is written by hand, with the find_dependency line
# of each package the exported libraries link outside the project.
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vortlinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/vortlinConfig.cmake
  INSTALL_DESTINATION ${cmakedir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/vortlinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/vortlinConfig.cmake
              ${PROJECT_BINARY_DIR}/package/vortlinConfigVersion.cmake
  DESTINATION ${cmakedir} COMPONENT development)

# pkg-config: the prefix is found from the file's own place, so the file is
# right in any prefix the tree is installed or unpacked into. Static libraries
# need their dependencies on every link; shared ones only on a static link.
file(RELATIVE_PATH pcdirtoprefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pcdirtoprefix "${pcdirtoprefix}")
set(pclibs)
set(userfirst ${VORTLIN_EXPORTED_LIBRARIES})
list(REVERSE userfirst)  # a static link wants each library before those it uses
foreach(name IN LISTS userfirst)
  string(APPEND pclibs " -lvortlin_${name}")
endforeach()

# What the exported libraries link outside the project, by hand as in
# vortlinConfig.cmake.in: the threads (the base's helper team) and the
# dynamic loader (the double-precision fit loads LAPACK at run time).
set(pcdependencies "-pthread")
foreach(library IN LISTS CMAKE_DL_LIBS)
  string(APPEND pcdependencies " -l${library}")
endforeach()
if(BUILD_SHARED_LIBS)
  set(pcprivate "Libs.private: ${pcdependencies}")
else()
  string(APPEND pclibs " ${pcdependencies}")
  set(pcprivate "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vortlin.pc.in ${PROJECT_BINARY_DIR}/package/vortlin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/vortlin.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# Man pages and changelogs are installed compressed, as Debian keeps them: at
# gzip's best and without the file's name and time in the header, so that a
# rebuild gives the same bytes. Made at configure time, again when the source
# changes.
function(vortlin_gzipped source name result)
  set(compressed ${PROJECT_BINARY_DIR}/package/gz/${name}.gz)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/package/gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${compressed}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
  set(${result} ${compressed} PARENT_SCOPE)
endfunction()

# The man pages carry the project's version in their title line.
foreach(program vortlin vortlin-check vortlin-wing)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in ${PROJECT_BINARY_DIR}/man/${program}.1
                 @ONLY)
  vortlin_gzipped(${PROJECT_BINARY_DIR}/man/${program}.1 ${program}.1 page)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endforeach()

# The licence and the changes, beside the programs.
vortlin_gzipped(${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
