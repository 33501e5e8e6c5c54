# A Debian package of the toolkit: `cpack -G DEB` in a build tree.
set(CPACK_PACKAGE_NAME notar2)
set(CPACK_PACKAGE_VENDOR "Notar2 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Notar2 developers <dev@notar2.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's dependencies are read off the libraries and programs it holds, and added to
# libcurl's, which the engine loads by name when it first fetches something.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# python3 for the Python package in lib/python3/dist-packages.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, python3")
include(CPack)
