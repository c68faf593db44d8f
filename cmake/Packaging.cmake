# The Debian packages: cmake --build build --target package, from a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr (as .ci/run does; another prefix is refused, see
# PackagePrefixCheck.cmake). Two binary packages from the one build, as Debian splits a server
# from its desktop:
# - kalmira-server: kalmira (headless, the service, --set/--show-settings; no GUI library),
#   kalmira-request, orvane-sim, the manual pages, docs/, the systemd units, the system user,
#   the logrotate snippet, /etc/kalmira/example.ini and the udev rule as an example;
# - kalmira: the window (kalmira-window, which kalmira becomes without --headless), its menu
#   entry and icon; it depends on kalmira-server, so a desktop installs kalmira and types kalmira.
# The binaries are stripped; their debug info is in the -dbgsym packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalmira)
set(CPACK_PACKAGE_VENDOR "Kalmira")
set(CPACK_PACKAGE_CONTACT "Kalmira developers <kalmira@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "links a PC with ORVANE canteen terminals on RS-485 serial lines")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL server window)
set(CPACK_COMPONENT_WINDOW_DEPENDS server)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kalmira-server)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kalmira)
# The window's package depends on the server's of the same version. Both share the summary.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
string(CONCAT CPACK_DEBIAN_SERVER_DESCRIPTION
  "The program without a window, needing no GUI library. Sends the commands of request files another application drops into a data folder to up to "
  "four ORVANE terminals and writes their answers back, headless as a systemd service. "
  "kalmira-request hands requests over; orvane-sim simulates a terminal line for trying it out. "
  "The window is in the package kalmira.")
string(CONCAT CPACK_DEBIAN_WINDOW_DESCRIPTION
  "Kalmira's window and tray icon (Qt 6): the terminals' lamps, the operator's commands and the settings; "
  "kalmira starts it. The program, its service and its client are in kalmira-server.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Czech standard buttons of the window's message boxes.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The files under /etc are the administrator's: an upgrade asks before it replaces a changed one.
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst
  ${CMAKE_CURRENT_LIST_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The prefix the install rules were made for, checked when the packages are made.
set(CPACK_KALMIRA_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagePrefixCheck.cmake)
include(CPack)
