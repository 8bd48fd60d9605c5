#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, but only when one is
# missing: a machine that already has them all never touches apt, so CI stays fast.
set -euo pipefail

packages=(
  g++ cmake ninja-build make libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libicu-dev libxerces-c-dev libxalan-c-dev
  libperl-dev perl libsodium-dev openjdk-17-jdk-headless libxml2-utils python3 ccache
  libldap-2.5-0 libexpat1 libjpeg-dev lld acl
)

# One query for all of them: every `make` goal starts here, and a query each cost seconds in all.
declare -A installed=()
while read -r name state; do
  if [[ $state == "install ok installed" ]]; then installed[${name%%:*}]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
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
