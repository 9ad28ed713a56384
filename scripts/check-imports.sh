#!/usr/bin/env bash
# Every Windows program we ship must be one self-contained file: it may import only DLLs that
# come with Windows itself.
set -euo pipefail
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|uxtheme|dwmapi|winhttp|ws2_32|bcrypt|crypt32|msvcrt|ntdll|iphlpapi|version|secur32|winmm|imm32|userenv|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for exe in "$@"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}')
  [ -n "$dlls" ] || { echo "imports: $exe: no import table found"; status=1; continue; }
  for d in $dlls; do
    if ! [[ $d =~ $allowed ]]; then
      echo "imports: $exe depends on $d, which is not part of Windows"
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "imports: $(basename "$exe") uses only Windows DLLs: $(echo $dlls | tr '\n' ' ')"
done
exit $status
