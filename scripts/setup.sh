#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, but only when one is
# missing: a machine that already has them all never touches apt, so CI stays fast.
set -euo pipefail

packages=(
  g++ cmake ninja-build make libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libicu-dev libxerces-c-dev libxalan-c-dev
  libperl-dev perl libsodium-dev openjdk-17-jdk-headless libxml2-utils python3 ccache
  libldap-2.5-0 libexpat1 libjpeg-dev lld
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
