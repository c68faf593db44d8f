# The Windows distributables: cmake --build build-win --target package makes
# kalmira-<version>-windows-x64.zip with kalmira.exe and kalmira-request.exe (static: no DLLs to
# go with them), a sample kalmira.ini beside it (T1 at address 1 on COM1, data folder
# C:\Kalmira\data) and the documentation; unpacked into a folder of its own, it runs as it is
# (the portable copy). From the same staged files, wixl then makes the Windows Installer package
# kalmira-<version>-windows-x64.msi (cmake/kalmira.wxs).
install(TARGETS kalmira kalmira-request RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kalmira-windows.ini DESTINATION . RENAME kalmira.ini)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/request-files.md ${PROJECT_SOURCE_DIR}/docs/settings.md
  DESTINATION docs)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kalmira)
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/msi-after-zip.cmake)
include(CPack)
