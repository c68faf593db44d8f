# Read by cpack before it makes the packages (CPACK_PROJECT_CONFIG_FILE). The package's
# programs look for their files under /usr and /etc (the units, the settings of the service,
# logrotate's snippets): a build folder configured for another prefix would put them where
# nothing reads them, so it is refused.
if(NOT CPACK_KALMIRA_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR
    "The Debian packages need a build folder configured with -DCMAKE_INSTALL_PREFIX=/usr "
    "(this one has ${CPACK_KALMIRA_INSTALL_PREFIX}: /etc/kalmira and /etc/logrotate.d would land under "
    "it, where neither the service nor logrotate looks). For example:\n"
    "  cmake -S . -B build-package -G Ninja -DCMAKE_INSTALL_PREFIX=/usr -DKALMIRA_TESTS=OFF\n"
    "  cmake --build build-package --target package")
endif()
