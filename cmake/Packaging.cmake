# Debian package: cpack -G DEB from a release build.
set(CPACK_PACKAGE_NAME "bckinfo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "bckinfo developers <bckinfo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "summary of OpenVMS BACKUP savesets")
set(CPACK_PACKAGE_DESCRIPTION
    "bckinfo prints a short human-readable summary of OpenVMS BACKUP savesets:\n save-set name, writer, date, command, system and BACKUP version, node,\n drive, block and group sizes, and the saved volume of an image save.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "bckinfo developers <bckinfo@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR "DEB")
include(CPack)
