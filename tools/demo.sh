#!/usr/bin/env bash
# Builds the library and runs the quick-start example.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset demo
cmake --build --preset demo -j "$(nproc)" --target quickstart
./build/demo/examples/quickstart
