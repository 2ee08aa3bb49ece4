#!/usr/bin/env bash
# Builds everything into build/ (the demo is build/flag).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh cmake make g++ pkg-config libpng-dev libsdl2-dev libx11-dev libgtest-dev libbenchmark-dev libgif-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
