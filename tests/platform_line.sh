#!/usr/bin/env bash
# The platform line: no platform-free file includes a Windows header, not
# even behind an #ifdef. The platform-free files are the core's sources given
# as arguments and every project header they include, directly or not; the
# system seams named in ORVISTO_SYSTEM_SEAMS (the files that exist to make the
# system calls on both systems) are the only exceptions.
#   usage: platform_line.sh SOURCE_DIR FILE...
set -uo pipefail
top=$1
shift
windows_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|winsock|winsock2|ws2tcpip|ws2def|mswsock|sspi|security|ntsecapi|wincrypt|winhttp|wininet|winbase|windef|winnt|winreg|winerror|winsvc|iphlpapi|psapi|shlobj|shellapi|objbase|winternl|winioctl|io|direct|process|conio)\.h>'
seams=" ${ORVISTO_SYSTEM_SEAMS:-} "

declare -A seen=()
queue=()
for f in "$@"; do
  f=${f#"$top"/}
  [[ -f $top/$f ]] || { echo "no such source: $f"; exit 2; }
  queue+=("$f")
done

bad=0
while ((${#queue[@]})); do
  f=${queue[0]}
  queue=("${queue[@]:1}")
  [[ -n ${seen[$f]:-} ]] && continue
  seen[$f]=1
  [[ -f $top/$f ]] || continue
  if [[ $seams != *" $f "* ]]; then
    if hits=$(grep -nEi "$windows_headers" "$top/$f"); then
      echo "$f includes a Windows header:"
      echo "$hits"
      bad=1
    fi
  fi
  while read -r inc; do
    [[ -f $top/$inc ]] && queue+=("$inc")
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$top/$f")
done

echo "${#seen[@]} platform-free files checked"
exit $bad
