# Cross build for the handheld: a 32-bit little-endian MIPS32 processor without an FPU, Linux,
# Debian's cross compiler (g++-mipsel-linux-gnu with libc6-dev-mipsel-cross) and a folder of
# Debian's mipsel libraries (scripts/handheld-sysroot.sh) for SDL 1.2 and the rest.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-handheld.cmake -DMSX_SYSROOT=DIR ...
# Programs built here run on an x86 machine through qemu-user (CMAKE_CROSSCOMPILING_EMULATOR),
# which is how ctest runs the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(MSX_TRIPLET mipsel-linux-gnu)
set(CMAKE_C_COMPILER ${MSX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MSX_TRIPLET}-g++)

if(NOT MSX_SYSROOT)
  set(MSX_SYSROOT "$ENV{MSX_SYSROOT}")
endif()
if(NOT MSX_SYSROOT)
  get_filename_component(MSX_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../sysroot-mipsel" ABSOLUTE)
endif()
set(MSX_SYSROOT "${MSX_SYSROOT}" CACHE PATH "Folder of Debian's mipsel packages")
# try_compile projects read this file again; hand them the folder.
set(ENV{MSX_SYSROOT} "${MSX_SYSROOT}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MSX_SYSROOT)

# The compiler keeps its own C library (/usr/${MSX_TRIPLET}); the folder adds the rest.
set(CMAKE_FIND_ROOT_PATH "${MSX_SYSROOT}" "/usr/${MSX_TRIPLET}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE ${MSX_TRIPLET})
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR} "${MSX_SYSROOT}/usr/lib/${MSX_TRIPLET}/pkgconfig:${MSX_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${MSX_SYSROOT}")

set(MSX_LIBDIRS "${MSX_SYSROOT}/usr/lib/${MSX_TRIPLET}")
# MIPS32 release 1: what the handheld's core runs (release 2 cores run it too; release 2 code
# measured 1-2 % fewer instructions). No PIC and PLT calls (-mplt): the program is an
# executable, and position-independent MIPS code pays a GOT load for every global, an indirect
# jump for every call and a GP reload after it (-mplt: 2.5-3 % fewer instructions a frame).
# -O2 as everywhere: -O3 measured no fewer instructions and more instruction-cache misses, -Os
# up to 85 % more instructions. 64-bit file offsets: 32-bit ones fail on large files and,
# under qemu-user on a 64-bit host, on directory listings (ext4's 64-bit directory cookies).
set(MSX_MIPS_FLAGS "-march=mips32 -mtune=mips32 -fno-pie -mplt -D_FILE_OFFSET_BITS=64")
set(MSX_LINK_DIRS "-L${MSX_LIBDIRS} -Wl,-rpath-link,${MSX_LIBDIRS}:${MSX_LIBDIRS}/pulseaudio")

set(CMAKE_C_FLAGS_INIT "${MSX_MIPS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${MSX_MIPS_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-no-pie ${MSX_LINK_DIRS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${MSX_LINK_DIRS}")

# Run the programs through qemu-user with the folder as the target's root for its loader and
# libraries.
find_program(MSX_QEMU qemu-mipsel)
if(MSX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${MSX_QEMU};-L;${MSX_SYSROOT}")
endif()
