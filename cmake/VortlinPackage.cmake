# The Debian packages of the install: `cpack -G DEB` in the build folder makes
#   vortlin_<version>-<revision>_<arch>.deb      the programs and their man pages
#   vortlin-dev_<version>-<revision>_<arch>.deb  the libraries, headers, CMake
#                                                package and pkg-config file
# from the install's two components, under /usr, with the files Debian asks
# of every package: the copyright, the changelogs, compressed man pages.
# docs/dev/packaging.md says what lintian still reports and why.
# The Debian revision: the packaging's own count within one upstream version.
set(VORTLIN_DEBIAN_REVISION 1)

# Each package's documentation folder holds its copyright and the Debian
# changelog; only the packages install them (EXCLUDE_FROM_ALL: a plain
# `cmake --install` has the copyright and the upstream changelog alone).
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${PROJECT_BINARY_DIR}/package/changelog.Debian @ONLY)
vortlin_gzipped(${PROJECT_BINARY_DIR}/package/changelog.Debian changelog.Debian debianchangelog)
install(FILES ${debianchangelog}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vortlin COMPONENT runtime EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${debianchangelog}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vortlin-dev COMPONENT development EXCLUDE_FROM_ALL)

# What lintian reports and Debian accepts for a package made outside its
# archive, each with its reason (docs/dev/packaging.md lists them too).
set(debianpackages vortlin vortlin-dev)
set(debiancomponents runtime development)
foreach(package component IN ZIP_LISTS debianpackages debiancomponents)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/${package}.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The packages' objects hold no debugging sections (those belong in a
# separate debug package) and no notes of the compiler, as Debian's own
# dh_strip leaves them; the programs keep their dynamic symbols, which the
# call trace names functions from. A plain install keeps everything.
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  foreach(program vortlin vortlin-check vortlin-wing)
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note
                            \"\${root}/${CMAKE_INSTALL_BINDIR}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()"
  COMPONENT runtime EXCLUDE_FROM_ALL)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(GLOB archives \"\${root}/${CMAKE_INSTALL_LIBDIR}/libvortlin_*.a\")
  foreach(archive IN LISTS archives)
    execute_process(COMMAND strip --strip-debug --remove-section=.comment --remove-section=.note
                            --enable-deterministic-archives \"\${archive}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()"
  COMPONENT development EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME vortlin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vortlin developers")
set(CPACK_PACKAGE_CONTACT "the vortlin developers <vortlin@example.org>")
# No Homepage field: the project publishes no web page of its own; its
# documentation travels with it (README.md, docs/, the man pages).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the call trace names functions from the dynamic symbols, kept

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # <package>_<version>-<revision>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VORTLIN_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME vortlin)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION science)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "lift and induced drag of a wing from its spanwise loading
vortlin computes a wing's lift coefficient CL and induced-drag coefficient
CD from its spanwise loading by lifting-line theory, with a Fourier sine
series fitted in single precision.
.
vortlin-check tells whether a report's figures can be trusted, against a
double-precision fit of the same loading, and draws the loading.
.
vortlin-wing solves the lifting-line equation of a straight wing given by
its planform in a TOML file, and writes a vortlin deck of its loading.")
# The libraries the programs load, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# vortlin-check loads LAPACK at run time for decks of 150 stations and more,
# where it is many times faster; without it the check still runs, on the
# decomposition alone, so the package recommends it rather than depends.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "liblapacke")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME vortlin-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "lift and induced drag of a wing from its loading (development files)
The analysis libraries of vortlin: the Fourier fit of a wing's spanwise
loading in single precision with the report's CL and CD, the same fit in
double precision, and the deck reader, with their C++ headers, a CMake
package (find_package(vortlin)) and a pkg-config file (vortlin.pc).")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "cmake, pkg-config")

include(CPack)
