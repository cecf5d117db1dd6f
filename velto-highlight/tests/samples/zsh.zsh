#!/usr/bin/env zsh
# TODO: portable
setopt extended_glob
greet() {
  local name=${1:-world}
  echo "Hello, $name! $(date +%Y) `whoami`" >> /tmp/log 2>&1
}
for f in *.txt; do
  if [[ -n $f && $f != x#y ]]; then print -r -- $'tab\there'; fi
done
count=$(( count + 0x1F ))
cat <<EOF
value: $count
EOF
source ~/.zshrc || exit 3
