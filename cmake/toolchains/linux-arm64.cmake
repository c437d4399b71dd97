# 64-bit Arm Linux, cross-built by clang and lld on Debian's arm64 cross runtime
# (libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross), tests under qemu-user:
# the arithmetic of Apple Silicon (no x87, no SSE, FPCR instead of MXCSR), checked on every run.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(arm64Runtime /usr/aarch64-linux-gnu)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_FIND_ROOT_PATH ${arm64Runtime})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs the build makes run through qemu, which finds the arm64 loader and libraries in the runtime's root.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${arm64Runtime})
