# Debian package: cpack -G DEB from a release build.
set(CPACK_PACKAGE_NAME "bckinfo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "bckinfo developers <bckinfo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "summarise OpenVMS BACKUP savesets without a VMS system")
set(CPACK_PACKAGE_DESCRIPTION
    "bckinfo tells what an OpenVMS BACKUP saveset holds, for the people who keep\n and rescue old VMS archives: the save-set name, who wrote it and when, the\n BACKUP command, the operating system and BACKUP version, the node and drive,\n the block and group sizes, and for an image save the attributes of the\n saved volume. It reads only the start of each saveset and never extracts\n anything, so it is quick over whole directories of savesets and safe on\n damaged ones.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "bckinfo developers <bckinfo@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(BCKINFO_ARCHIVE)
  # Loaded when an archive is met, so not found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libarchive13")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/bckinfo")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR "DEB")
include(CPack)
