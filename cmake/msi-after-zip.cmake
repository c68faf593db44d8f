# CPack's post-build script for the Windows package: the MSI beside the zip, from the same
# staged files.
file(GLOB_RECURSE staged_exe "${CPACK_TEMPORARY_DIRECTORY}/kalmira.exe")
list(GET staged_exe 0 exe)
get_filename_component(STAGE "${exe}" DIRECTORY)
set(VERSION "${CPACK_PACKAGE_VERSION}")
set(OUTPUT "${CPACK_PACKAGE_DIRECTORY}/kalmira-${VERSION}-windows-x64.msi")
include("${CMAKE_CURRENT_LIST_DIR}/build-msi.cmake")
