#include "tests/app/temp_folder.h"
#include <windows.h>

std::wstring temp_folder(const std::wstring& prefix)
{
    static unsigned serial;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + prefix + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++serial);
    return CreateDirectoryW(dir.c_str(), nullptr) ? dir : std::wstring();
}
