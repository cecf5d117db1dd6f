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

# One interpreter looks every package up; a pinned one counts only in its
# pinned version.
pip_missing=""
if [ -n "$pip_packages" ]; then
  # shellcheck disable=SC2086
  pip_missing=$("$python" - $pip_packages <<'EOF'
import importlib.metadata
import sys

for wanted in sys.argv[1:]:
    name, _, version = wanted.partition("==")
    try:
        have = importlib.metadata.version(name)
    except importlib.metadata.PackageNotFoundError:
        have = None
    if have is None or (version and have != version):
        print(wanted)
EOF
)
fi
if [ -n "$pip_missing" ]; then
  "$python" -m pip install -q $pip_missing
fi
