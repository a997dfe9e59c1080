# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread).
# The libraries built from Debian's source packages (tools/build-windows-deps) live in
# LPDA_WINDOWS_DEPS; zlib comes from libz-mingw-w64-dev in the toolchain's own root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LPDA_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${LPDA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LPDA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LPDA_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${LPDA_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${LPDA_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT LPDA_WINDOWS_DEPS AND DEFINED ENV{LPDA_WINDOWS_DEPS})
  set(LPDA_WINDOWS_DEPS $ENV{LPDA_WINDOWS_DEPS})
endif()
set(LPDA_WINDOWS_DEPS "${LPDA_WINDOWS_DEPS}" CACHE PATH
    "The prefix of the libraries built for Windows from Debian's source packages")
# Tried again in every try_compile, which runs with a cache of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LPDA_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${LPDA_MINGW_TRIPLE} ${LPDA_WINDOWS_DEPS})
set(CMAKE_PREFIX_PATH ${LPDA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: the programs need nothing but Windows' own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config looks only into the prefix, never at the build machine's own libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${LPDA_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
