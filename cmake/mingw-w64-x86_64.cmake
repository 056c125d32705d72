# Cross-builds for 64-bit Windows with mingw-w64 (posix threads). Everything is linked statically,
# so the .exe files need no DLL beside them. Tests and other built programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_MINGW_PREFIX})
# Debian has no Qt for mingw-w64. With a Qt 6 built for it (-DORVANE_WINDOWS_QT=/opt/qt6-mingw,
# and -DQT_HOST_PATH=/usr for the build machine's moc and uic of the same version), the window
# is built too.
if(ORVANE_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ORVANE_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# FindZLIB would take the import library of zlib1.dll (libz.dll.a) before libz.a.
set(ZLIB_USE_STATIC_LIBS ON)

# Runs the built .exe files (tests, test discovery) under Wine, with Unix line ends.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh")
