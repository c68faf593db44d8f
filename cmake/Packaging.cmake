# The Debian package: cmake --build build --target package (a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr, as .ci/run does, so that /etc and /usr are where Debian wants
# them). Everything the install rules put in place goes in: kalmira and orvane-sim, the manual
# pages, docs/, the desktop entry and icon, the systemd units, the system user, the logrotate
# snippet and the udev rule as an example. The binaries are stripped; their debug info is the
# separate -dbgsym package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalmira)
set(CPACK_PACKAGE_VENDOR "Kalmira")
set(CPACK_PACKAGE_CONTACT "Kalmira developers <kalmira@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "links a PC with ORVANE canteen terminals on RS-485 serial lines")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Sends the commands of request files another application drops into a data folder to up to "
  "four ORVANE terminals and writes their answers back; with a window and tray icon, or "
  "headless as a systemd service. orvane-sim simulates a terminal line for trying it out.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Czech standard buttons of the window's message boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The files under /etc are the administrator's: an upgrade asks before it replaces a changed one.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst
  ${CMAKE_CURRENT_LIST_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
