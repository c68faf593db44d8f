#!/usr/bin/env bash
# Every include of the program's own headers points down the layers:
#   app -> automation -> station -> terminal -> serial -> platform, with config and status beside
# (status: the error log and the status file, which every layer from the terminal up writes).
# Inside app: the windows (app/qt on Qt, app/win32 native on Windows) over the form layer
# (app/form), the handlers they share, which include no toolkit header, over the core; the core
# knows none of them, and neither window includes the other. The start-up and shutdown order is
# app/run_program.cpp's alone: the windows and the entry supply a FrontEnd and take no part in
# the single instance or the fatal-error end.
# Prints each include that points the wrong way and fails if there is one. Tests and test
# helpers are left out: a test may use the helpers of the layers below it and the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [platform]="platform"
  [config]="config platform"
  [status]="status config platform"
  [serial]="serial config platform"
  [terminal]="terminal serial status config platform"
  [station]="station terminal serial status config platform"
  [automation]="automation station terminal serial status config platform"
  [app]="app automation station terminal serial status config platform"
)

bad=0
for layer in "${!allowed[@]}"; do
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$hit")
    [[ " ${allowed[$layer]} " == *" $target "* ]] && continue
    echo "$file includes $target/ (above or beside $layer/)"
    bad=1
  done < <(grep -rHE '^#include "[^"/]+/' "$layer" --include='*.h' --include='*.cpp' |
           grep -vE '/(tests|testing)/' || true)
done

# pattern of includes no file may hold, the reason, then the files
forbid() {
  local pattern=$1 reason=$2 hit
  shift 2
  [[ $# -gt 0 ]] || return 0
  while IFS= read -r hit; do
    echo "$hit ($reason)"
    bad=1
  done < <(grep -HE "^#include [<\"]($pattern)" "$@" || true)
}
mapfile -t form_files < <(find app/form -path '*/tests' -prune -o \( -name '*.h' -o -name '*.cpp' \) -print)
mapfile -t core_files < <(find app -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) ! -name main.cpp)
mapfile -t win32_files < <(find app/win32 -path '*/tests' -prune -o \( -name '*.h' -o -name '*.cpp' \) -print)
forbid 'Q|app/(qt|win32)/|windows\.h' "app/form/ is shared by every window: no toolkit, no window" "${form_files[@]}"
forbid 'app/(form|qt|win32)/' "the core is below the windows and their form layer" "${core_files[@]}"
forbid 'Q|app/qt/' "app/win32/ is the native window: no Qt, nothing of the Qt window" "${win32_files[@]}"
mapfile -t qt_files < <(find app/qt -path '*/tests' -prune -o \( -name '*.h' -o -name '*.cpp' \) -print)
forbid 'app/win32/|windows\.h' "app/qt/ is the Qt window: nothing of the native window" "${qt_files[@]}"
forbid 'app/(single_instance|fatal_end)\.h' "the start-up order is app/run_program.cpp's" \
  app/main.cpp "${qt_files[@]}" "${win32_files[@]}"
exit $bad
