#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent and quiet when everything is already present.
#   usage: scripts/install-deps.sh [build|run|test]...
set -euo pipefail

BUILD_PKGS=(g++ cmake ninja-build pkg-config liblzma-dev libssl-dev libdivsufsort-dev tcl8.6-dev tk8.6-dev)
RUN_PKGS=(fonts-ipafont-gothic xdg-utils)
TEST_PKGS=(libgtest-dev libbenchmark-dev xvfb xauth x11-utils imagemagick)

want=("${BUILD_PKGS[@]}")
for kind in "$@"; do
  case "$kind" in
    build) ;;
    run) want+=("${RUN_PKGS[@]}") ;;
    test) want+=("${TEST_PKGS[@]}" "${RUN_PKGS[@]}") ;;
    *) echo "unknown package group: $kind" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f '${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
