#!/usr/bin/env bash
# A Windows program of the project imports no DLL beyond the system's: the C++
# runtime, libgcc and winpthread are linked in statically.
#   system_dlls.sh PROGRAM_EXE
set -euo pipefail
dlls=$(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print tolower($3)}')
echo "$dlls"
bad=0
for d in $dlls; do
  case "$d" in
    kernel32.dll | user32.dll | gdi32.dll | winmm.dll | msvcrt.dll | comdlg32.dll | shell32.dll | ole32.dll | \
      oleaut32.dll | msimg32.dll | advapi32.dll | windowscodecs.dll | shlwapi.dll | api-ms-win-*.dll) ;;
    *) echo "FAIL $1 imports $d" >&2; bad=1 ;;
  esac
done
exit $bad
