# Debian package: cpack -G DEB from a release build.
set(CPACK_PACKAGE_NAME "bckinfo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)  # the Debian revision: 1.0.0-1, as in changelog.Debian
# dpkg and cpack want a maintainer, and the project has no address of its
# own: the reserved .invalid domain says so rather than pretend to be one.
# Whoever distributes the package names themselves here.
set(BCKINFO_PACKAGE_MAINTAINER "bckinfo maintainers <maintainers@bckinfo.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${BCKINFO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BCKINFO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "summarise OpenVMS BACKUP savesets without a VMS system")
# One paragraph: CPack indents each line by the one space Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "bckinfo tells what an OpenVMS BACKUP saveset holds, for the people who keep\nand rescue old VMS archives: the save-set name, who wrote it and when, the\nBACKUP command, the operating system and BACKUP version, the node and drive,\nthe block and group sizes, and for an image save the attributes of the\nsaved volume. It reads only the start of each saveset and never extracts\nanything, so it is quick over whole directories of savesets and safe on\ndamaged ones.")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
if(BCKINFO_ARCHIVE AND NOT BCKINFO_STATIC)
  # Loaded when an archive is met, so not found by dpkg-shlibdeps. A
  # static build has it linked in.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libarchive13")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR "DEB")
# Everything an install puts in place, and the files only the package
# holds (the component debian), into the one package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};bckinfo;ALL;/" "${CMAKE_BINARY_DIR};bckinfo;debian;/")

# Reproducible: every member of the package carries the release date as its
# time (CPack takes it from SOURCE_DATE_EPOCH) and root as its owner. The
# modes of the directories CPack makes come from the umask, as with dpkg-deb:
# pack under umask 022.
set(CPACK_SOURCE_DATE_EPOCH "${BCKINFO_RELEASE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/CPackReproducible.cmake")
include(CPack)
