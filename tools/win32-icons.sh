#!/usr/bin/env bash
# Makes the native Windows window's icons and About picture from the pictures the Qt window
# draws (app/qt/pictures.cpp), into app/win32/icons. Run after changing a picture; the
# files are kept in the repository since the cross build cannot run Qt.
# Usage: tools/win32-icons.sh [LINUX_BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
build=${1:-build}
cmake --build "$build" --target kalmira_icon_export -j 1
QT_QPA_PLATFORM=offscreen "$build/app/qt/kalmira_icon_export" app/win32/icons
ls -l app/win32/icons
