# Cross build for 64-bit Windows with mingw-w64; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVU_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVU_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MORVU_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${MORVU_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MORVU_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each build tree keeps its own Wine prefix; the wrapper creates it on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")

# Static libraries only: the executables carry everything but the system's DLLs.
# Debian's mingw zlib ships an import library beside the static one.
set(ZLIB_USE_STATIC_LIBS ON)

# libpng, libjpeg and libsquish for Windows, cross-built by scripts/windows-libs (the
# windows preset names their prefix). A root of its own, as the mingw sysroot above is.
if(MORVU_WINDOWS_LIBS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${MORVU_WINDOWS_LIBS}")
endif()
