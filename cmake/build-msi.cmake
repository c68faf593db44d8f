# Builds kalmira-<VERSION>-windows-x64.msi from cmake/kalmira.wxs with wixl, out of a folder of
# staged files (kalmira.exe, kalmira-request.exe, kalmira.ini, README.md, docs/). Run by CPack
# after the zip (the files it staged, the programs stripped), and by tools/wine-msi-test.sh for
# an older package:
#   cmake -DSTAGE=DIR -DVERSION=X.Y.Z -DOUTPUT=FILE -P cmake/build-msi.cmake
find_program(WIXL wixl REQUIRED)
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
# wixl takes the files' sources relative to the folder it runs in.
file(RELATIVE_PATH icon "${STAGE}" "${here}/../app/win32/icons/kalmira.ico")
get_filename_component(OUTPUT "${OUTPUT}" ABSOLUTE)
execute_process(
  COMMAND ${WIXL} --arch x64 -D Version=${VERSION} -D Stage=. -D Icon=${icon} -o ${OUTPUT}
    ${here}/kalmira.wxs
  WORKING_DIRECTORY ${STAGE}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wixl failed (${result}) making ${OUTPUT}")
endif()
message(STATUS "Windows Installer package: ${OUTPUT}")
