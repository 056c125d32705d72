# Packages of the install rules, built by cpack in a build folder: the Debian package on Linux,
# the installer and a portable zip for Windows. Included after every target is defined, so
# that the packages hold every program the build has.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cartridge programmer utility for the Orvane USB programmer")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingDebian.cmake)
endif()

include(CPack)
