#!/usr/bin/env bash
# Installs what Varnel needs on Debian 12 and builds it (optimised, in build/release).
# Idempotent: when everything is present it only runs an incremental build.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  build-essential cmake ninja-build pkg-config
  libtbb-dev nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev libcpp-jwt-dev libssl-dev
  libspdlog-dev libfmt-dev libbrotli-dev brotli
  libgtk-3-dev libwebkit2gtk-4.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils libgl1-mesa-dri webkit2gtk-driver
  # The fuzz harnesses (tests/fuzz): clang with libFuzzer; Debian's default
  # clang 14 cannot read libstdc++ 12's headers.
  clang-16 libclang-rt-16-dev
)
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# The page's packages, pinned by package-lock.json.
if [ ! -f frontend/node_modules/.package-lock.json ] ||
   [ frontend/package-lock.json -nt frontend/node_modules/.package-lock.json ]; then
  (cd frontend && npm ci --no-audit --no-fund)
fi

build_dir=${1:-build/release}
shift || true
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
fi
cmake --build "$build_dir"
