# aarch64 Linux, static, through Debian's cross compiler: see cross-linux.cmake.
set(BCKINFO_CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
