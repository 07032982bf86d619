#!/usr/bin/env bash
# The platform line (docs/ARCHITECTURE.md, "The platform line"): in the
# library's folders a file that names one system's headers is that system's
# half and says so by its name, FooWin or FooPosix; every other file is
# platform-free: it names no system's header, includes no system's half and
# asks the preprocessor for no system.
#   usage: platform_line.sh SOURCE_DIR
#          platform_line.sh --self-test
set -uo pipefail

# The library's folders. The host tool and the Wine tests are Windows
# programs whole; the benchmarks say their system by prefix, the tests by folder.
FOLDERS=(Common DLL diagnostics http include proxy tcp)

# The Windows headers, the Windows C run time's own (io.h, direct.h,
# process.h, conio.h, share.h, crtdbg.h) and float.h, whose use in this
# library is _controlfp.
WINDOWS_HEADERS='windows|win[a-z0-9_]*|ws2[a-z0-9_]*|mswsock|mstcpip|sspi|security|schannel'
WINDOWS_HEADERS+='|nt[a-z0-9_]*|bcrypt|ncrypt|dpapi|iphlpapi|iptypes|psapi|tlhelp32|dbghelp'
WINDOWS_HEADERS+='|imagehlp|shlobj|shlwapi|shellapi|objbase|ole2|oleauto|rpc|rpcdce|lm|lmcons'
WINDOWS_HEADERS+='|lmerr|tchar|strsafe|evntprov|evntrace|sddl|aclapi|accctrl|userenv|basetsd'
WINDOWS_HEADERS+='|guiddef|minwindef|minwinbase|sdkddkver|versionhelpers|delayimp|mmsystem'
WINDOWS_HEADERS+='|[a-z0-9]+api|io|direct|process|conio|share|crtdbg|intrin|float'
# The POSIX headers, the C library's own beside them, and fenv.h, whose use
# here is the float control that glibc extends.
POSIX_HEADERS='unistd|pthread|sched|semaphore|fcntl|poll|dlfcn|dirent|netdb|ifaddrs|termios'
POSIX_HEADERS+='|syslog|pwd|grp|spawn|strings|libgen|fnmatch|glob|wordexp|langinfo|nl_types'
POSIX_HEADERS+='|iconv|execinfo|link|elf|features|ucontext|utmpx?|aio|mqueue|ftw|regex|alloca'
POSIX_HEADERS+='|endian|byteswap|err|error|getopt|paths|resolv|shadow|fenv'
POSIX_HEADERS+='|(sys|arpa|netinet|net|linux|bits|gnu|mach)/[a-z0-9_/]+'
# The macros that name a system (not a compiler or a processor).
SYSTEM_MACROS='_WIN32|_WIN64|WIN32|_WINDOWS|__WINDOWS__|__MINGW32__|__MINGW64__|__CYGWIN__'
SYSTEM_MACROS+='|__linux__|__linux|__gnu_linux__|__unix__|__unix|__APPLE__|__MACH__|__GLIBC__'
SYSTEM_MACROS+='|__FreeBSD__|__NetBSD__|__OpenBSD__|__ANDROID__|_POSIX_VERSION|_POSIX_C_SOURCE'
# The public header serves the hosts' compilers (dllimport, the target
# check) and stays as it is shipped.
EXEMPT_FROM_MACROS=" include/Orvisto.h "

# An include of one of the headers, or of the C++ name given (cfloat, cfenv).
include_of() { echo "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](($1)\\.h|$2)[>\"]"; }
WINDOWS_INCLUDE=$(include_of "$WINDOWS_HEADERS" cfloat)
POSIX_INCLUDE=$(include_of "$POSIX_HEADERS" cfenv)
SYSTEM_TEST="^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\\b.*\\b($SYSTEM_MACROS)\\b"

# The half a file name says: Win, Posix, or nothing (platform-free).
half_of() {
  local stem
  stem=$(basename "$1")
  stem=${stem%%.*}
  case $stem in
  *Win) echo Win ;;
  *Posix) echo Posix ;;
  *) echo "" ;;
  esac
}

# report FILE WHAT HITS: one failure, with the lines that show it.
report() {
  echo "$1: $2"
  sed 's/^/    /' <<<"$3"
  bad=1
}

# check_file TOP FILE
check_file() {
  local top=$1 f=$2 half hits inc
  half=$(half_of "$f")
  if [[ $half != Win ]] && hits=$(grep -nEi "$WINDOWS_INCLUDE" "$top/$f"); then
    report "$f" "names a Windows header but its name does not end in Win" "$hits"
  fi
  if [[ $half != Posix ]] && hits=$(grep -nE "$POSIX_INCLUDE" "$top/$f"); then
    report "$f" "names a POSIX header but its name does not end in Posix" "$hits"
  fi
  if [[ -z $half && $EXEMPT_FROM_MACROS != *" $f "* ]] &&
    hits=$(grep -nE "$SYSTEM_TEST" "$top/$f"); then
    report "$f" "is platform-free but asks the preprocessor which system it is on" "$hits"
  fi
  while read -r hits; do
    inc=$(sed -E 's/.*"([^"]+)".*/\1/' <<<"$hits")
    local other
    other=$(half_of "$inc")
    if [[ -n $other && $other != "$half" ]]; then
      report "$f" "includes the $other half $inc" "$hits"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$top/$f")
}

# check TOP: every file of the library's folders under TOP.
check() {
  local top=$1 count=0 f
  bad=0
  while read -r f; do
    check_file "$top" "${f#"$top"/}"
    count=$((count + 1))
  done < <(for d in "${FOLDERS[@]}"; do
    [[ -d $top/$d ]] && find "$top/$d" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \)
  done | sort)
  echo "$count files checked"
  ((count > 0)) || { echo "no library files under $top"; return 1; }
  return $bad
}

# A small tree of one file per case, each file the only one of its kind:
# the checker must name exactly the files that break the line.
self_test() {
  local work cases out ok=1 verdict path text
  work=$(mktemp -d)
  cases=$(
    cat <<'EOF'
ok|Common/ClockWin.cpp|#include <windows.h>\n#include <float.h>
ok|Common/ClockPosix.cpp|#include <unistd.h>\n#include <pthread.h>\n#include <sys/mman.h>
ok|Common/Clock.h|#include <stdint.h>\n#ifdef __GNUC__\n#endif
ok|Common/Clock.cpp|#include "Common/Clock.h"\n#include <string.h>
ok|Common/TimerWin.cpp|#include "Common/Clock.h"\n#include <winsock2.h>
ok|include/Orvisto.h|#if defined(_WIN32) && !defined(ORVISTO_STATIC)\n#endif
bad|Common/Sockets.cpp|#include <winsock2.h>
bad|http/Answer.h|#include <Windows.h>
bad|Common/Rounding.cpp|#include <float.h>
bad|Common/Limits.cpp|#include <cfloat>
bad|Common/Files.cpp|#include <io.h>
bad|Common/Quoted.cpp|#include "windows.h"
bad|Common/Threads.cpp|#include <pthread.h>
bad|proxy/Resolve.cpp|#include <arpa/inet.h>
bad|tcp/Socket.cpp|#include <sys/socket.h>
bad|Common/Select.cpp|#ifdef _WIN32\n#endif
bad|Common/Either.cpp|#if defined(__linux__) || defined(FOO)\n#endif
bad|Common/Neither.h|#  elif __APPLE__
bad|Common/MixedWin.cpp|#include <unistd.h>
bad|DLL/Reach.cpp|#include "Common/TimerWin.h"
bad|Common/CrossPosix.cpp|#include "Common/TimerWin.h"
EOF
  )
  while IFS='|' read -r verdict path text; do
    mkdir -p "$work/$(dirname "$path")"
    printf '%b\n' "$text" >"$work/$path"
  done <<<"$cases"
  out=$(check "$work")
  while IFS='|' read -r verdict path text; do
    if grep -q "^$path: " <<<"$out"; then
      [[ $verdict == bad ]] || { echo "wrongly refused: $path"; ok=0; }
    else
      [[ $verdict == ok ]] || { echo "not seen: $path"; ok=0; }
    fi
  done <<<"$cases"
  rm -rf "$work"
  ((ok)) && echo "the checker names each file that breaks the line, and only those"
  ((ok))
}

if [[ ${1:-} == --self-test ]]; then
  self_test
  exit
fi
check "$1"
