# A static Linux cross build with Debian's cross compiler for
# BCKINFO_CROSS_PROCESSOR (g++-PROCESSOR-linux-gnu), its programs run by
# qemu-user. The libraries it links beyond the C and C++ ones come from
# Debian's source packages, built for it by tools/cross-libraries.
set(triplet ${BCKINFO_CROSS_PROCESSOR}-linux-gnu)
set(BCKINFO_CROSS_TRIPLET ${triplet})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${BCKINFO_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${BCKINFO_CROSS_PROCESSOR}-static)
