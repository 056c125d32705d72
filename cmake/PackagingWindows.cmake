# The Windows installer and a portable zip of the same files: `cpack -G NSIS` and `cpack -G ZIP`
# in the windows build folder give orvane-<version>-win64.exe and orvane-<version>-win64.zip.
# The installer puts the programs in Program Files\Orvane\bin, registers its uninstaller in the
# system's list of programs, and on request adds that folder to PATH for the CLI. A Start menu
# shortcut is made for the window (orvane.exe) only, where the build has it: a console program
# started from the menu would open and close a console at once; the CLI is reached from PATH.
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Orvane)
set(CPACK_PACKAGE_FILE_NAME orvane-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Orvane)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Orvane)

set(CPACK_NSIS_PACKAGE_NAME Orvane)
set(CPACK_NSIS_DISPLAY_NAME Orvane)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
# The options page offers PATH for all users, for the current user, or not at all (the
# default); a silent install takes /PATH=AllUsers or /PATH=CurrentUser (orvane.nsh).
set(CPACK_NSIS_MODIFY_PATH ON)
# Installing over an earlier version removes it first, silently when the install is silent.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

# The options page (packaging/windows/NSIS.InstallOptions.ini.in) offers a desktop shortcut
# only where there is a window to start: its last field is left out otherwise.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
if(TARGET orvane)
  set(CPACK_PACKAGE_EXECUTABLES orvane Orvane)
  set(CPACK_CREATE_DESKTOP_LINKS orvane)
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\orvane.exe")
  set(CPACK_ORVANE_OPTION_FIELDS 5)
else()
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\orvane-cli.exe")
  set(CPACK_ORVANE_OPTION_FIELDS 4)
endif()

# makensis builds a 32-bit installer unless told: its stub, under a 64-bit Wine, does nothing
# and exits 0. A 64-bit one also writes the 64-bit registry view and Program Files. (CPack
# writes these lines into its configuration unescaped: single quotes only.)
set(CPACK_NSIS_DEFINES "Target amd64-unicode
!define ORVANE_VENDOR '${CPACK_PACKAGE_VENDOR}'
!include '${PROJECT_SOURCE_DIR}/packaging/windows/orvane.nsh'")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "Call OrvaneAfterInstall")
