/*
 * Makes a fresh folder under the system temporary path, named from a prefix, the process id, the
 * tick count and a per-process serial, and reads a whole file into a byte string in 4096-byte
 * chunks.
 */
#include "tests/app/temp_folder.h"
#include <windows.h>
#include <cstdio>

std::wstring temp_folder(const std::wstring& prefix)
{
    static unsigned serial;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + prefix + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++serial);
    return CreateDirectoryW(dir.c_str(), nullptr) ? dir : std::wstring();
}

std::string file_bytes(const std::wstring& path)
{
    std::string b;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return b;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        b.append(buf, n);
    fclose(f);
    return b;
}
