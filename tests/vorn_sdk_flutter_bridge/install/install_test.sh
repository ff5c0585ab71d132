#!/usr/bin/env bash
# Installs the built SDK into a scratch prefix, builds the host application in host/ against the
# installed package alone, and runs it.
#   install_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -euo pipefail
build="$1"
source_dir="$2"
cxx="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
if ! cmake -S "$(dirname "$0")/host" -B "$work/host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
     >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  exit 1
fi
# The host sees the installed package only, never the source tree.
if grep -q -- "-I$source_dir\|-isystem $source_dir" "$work/host/compile_commands.json"; then
  echo "FAIL: the host was compiled with include paths into the source tree"
  exit 1
fi
cmake --build "$work/host"
mkdir -p "$work/app"
"$work/host/vorn_installed_host" "$work/app"
