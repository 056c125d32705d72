# The Debian package: `cpack -G DEB` in a build folder turns the install rules into
# orvane_<version>-1_<arch>.deb. Its dependencies are computed from the binaries by
# dpkg-shlibdeps (dpkg-dev), not listed by hand.
set(ORVANE_PACKAGE_MAINTAINER "Orvane developers <orvane@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_CONTACT ${ORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION
    "Orvane drives the Orvane cartridge programmer (USB 03eb:0004), which holds a
cartridge with an 8 MiB flash ROM and an SRAM. It detects the programmer and
shows the cartridge's title, dumps the ROM or the SRAM to a file, programs them
from a file, erases them, and cancels what runs.

The package holds the window (orvane), the same commands on a terminal
(orvane-cli), and a udev rule that lets the logged-in user open the programmer
without root. Both programs can run against an emulated programmer that keeps
its cartridge in a folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
                                       ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
