#!/usr/bin/env bash
# The manual pages carry the version CMake sets (project() in the top CMakeLists.txt) in their
# .TH line: prints each page that names another and fails if there is one.
set -euo pipefail
version=${1:?usage: tools/check-version.sh VERSION}
cd "$(dirname "$0")/.."

bad=0
for page in docs/man/*.1; do
  grep -q "^\.TH .* \"Kalmira $version\" " "$page" && continue
  echo "$page: its .TH line does not say \"Kalmira $version\": $(grep -m1 '^\.TH' "$page")"
  bad=1
done
exit $bad
