# The Debian package, by CPack: `make deb` (cpack -G DEB in the build
# folder) writes veldix_VERSION_ARCH.deb there, with what cmake/install.cmake
# installs under /usr, the programs stripped, and the dependencies that
# dpkg-shlibdeps finds for them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the veldix authors")
set(CPACK_PACKAGE_CONTACT "the veldix authors <veldix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "index compiler and reader for the interrupt list")
set(CPACK_PACKAGE_DESCRIPTION
  "veldix reads the interrupt list, a large plain-text reference of software\n"
  "interrupts, once and writes a byte-exact binary index of its topics and\n"
  "tables. veldix-show looks topics up by their selectors and tables by\n"
  "their numbers through that index, lists and searches them, checks the\n"
  "index against the list, and writes a static, cross-linked site of it.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
# Only the package: a source package of the tree is not made here.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
