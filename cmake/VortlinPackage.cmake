# A Debian package of the install: `cpack -G DEB` in the build folder makes
# vortlin_<version>_<arch>.deb, with everything `cmake --install` puts in
# place, under /usr.
set(CPACK_PACKAGE_NAME vortlin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vortlin developers")
set(CPACK_PACKAGE_CONTACT "the vortlin developers <vortlin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "lift and induced drag of a wing from its spanwise loading")
set(CPACK_PACKAGE_DESCRIPTION
    "vortlin computes a wing's lift coefficient CL and induced-drag coefficient CD
from its spanwise loading by lifting-line theory (a Fourier sine series fitted
in single precision). vortlin-check tells whether a report's figures can be
trusted, against a double-precision fit. The package also holds the analysis
libraries, their headers, a CMake package and a pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the call trace names functions from the dynamic symbols, kept

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vortlin_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries the programs load, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake, pkg-config")
# vortlin-check loads LAPACK at run time for decks of 150 stations and more,
# where it is many times faster; without it the check still runs, on the
# decomposition alone, so the package recommends it rather than depends.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "liblapacke")

include(CPack)
