#!/usr/bin/env bash
# Checks the folder order of the sources' includes, then builds and runs the whole test suite: the
# optimised build (and a check that an outside application finds the installed package), then the
# sanitizer build, then the ThreadSanitizer build of the test folders that start threads.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/check_layers.sh
tools/setup.sh
jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

rm -rf build/install build/package_check
cmake --install build/default --prefix build/install > /dev/null
cmake -S tools/package_check -B build/package_check -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/install" > /dev/null
cmake --build build/package_check > /dev/null
./build/package_check/consumer > /dev/null
echo "Package check: an outside application builds and runs against the installed library."

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# The test folders that start threads (among them two default fits at once), under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
