# s390x Linux, static, through Debian's cross compiler: see cross-linux.cmake.
set(BCKINFO_CROSS_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
