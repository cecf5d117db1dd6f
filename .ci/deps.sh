#!/bin/sh
# Installs the Debian and Python packages the build and the tests need,
# skipping whatever is already present.
set -e
apt_packages="$1"
pip_packages="$2"
python="${3:-python3}"

missing=""
for p in $apt_packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
  else
    echo "missing Debian packages (run as root to install):$missing" >&2
  fi
fi

pip_missing=""
for p in $pip_packages; do
  name=${p%%==*}
  if [ "$name" = "$p" ]; then
    "$python" -m pip show -q "$p" >/dev/null 2>&1 || pip_missing="$pip_missing $p"
  else
    # A pinned package counts only in its pinned version.
    "$python" -m pip show "$name" 2>/dev/null | grep -qx "Version: ${p#*==}" || pip_missing="$pip_missing $p"
  fi
done
if [ -n "$pip_missing" ]; then
  "$python" -m pip install -q $pip_missing
fi
