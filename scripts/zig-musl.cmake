# Cross build for 32-bit x86 Linux with musl through zig's clang. The
# compiler wrappers are made by scripts/musl_check.sh; their folder comes in
# as KALVORN_ZIG_WRAPPERS.
# On a 32-bit x86 machine (the i386 root of scripts/host_musl32.sh) the
# build runs where it targets: not a cross build, so CMake asks the
# interpreter it is given for its headers and module suffix.
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR i686)
endif()
if(NOT KALVORN_ZIG_WRAPPERS)
  set(KALVORN_ZIG_WRAPPERS "$ENV{KALVORN_ZIG_WRAPPERS}")
endif()
set(CMAKE_C_COMPILER "${KALVORN_ZIG_WRAPPERS}/zig-cc")
set(CMAKE_CXX_COMPILER "${KALVORN_ZIG_WRAPPERS}/zig-c++")
set(CMAKE_AR "${KALVORN_ZIG_WRAPPERS}/zig-ar")
set(CMAKE_RANLIB "${KALVORN_ZIG_WRAPPERS}/zig-ranlib")
# try_compile runs in fresh folders: pass the wrappers' folder on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALVORN_ZIG_WRAPPERS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
