# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, which
# std::thread and Qt need). TQ_WINDOWS_PREFIX is the folder build.sh builds the libraries into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TQ_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TQ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TQ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TQ_MINGW}-windres)

if(NOT TQ_WINDOWS_PREFIX AND DEFINED ENV{TQ_WINDOWS_PREFIX})
  set(TQ_WINDOWS_PREFIX "$ENV{TQ_WINDOWS_PREFIX}")
endif()
# try_compile runs in folders of its own; pass the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TQ_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${TQ_MINGW} ${TQ_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
if(TQ_WINDOWS_PREFIX)
  list(PREPEND CMAKE_PREFIX_PATH ${TQ_WINDOWS_PREFIX})
  # pkg-config finds the Windows libraries only, never the host's.
  set(ENV{PKG_CONFIG_LIBDIR} "${TQ_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
# The Qt tools (moc, rcc, uic) run on this machine: Debian's own Qt 6 of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
