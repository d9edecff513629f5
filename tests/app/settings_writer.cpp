// Saves config.ini in a folder over and over, the two versions of
// settings_pair in turn, until it is killed. Arguments: the folder, the name
// of an event, the version the file holds. A first save of that version
// warms the process up (the first save of a new process is slow)
// and leaves the file as it was; the event is set after it, and the versions
// follow in turn from the other one.
#include <windows.h>
#include <cwchar>
#include <string>
#include "app/settings.h"
#include "tests/app/settings_pair.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    const std::wstring ini = std::wstring(argv[1]) + L"\\config.ini";
    const settings_version versions[2] = {settings_pair(0), settings_pair(1)};
    HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!started)
        return 2;
    int which = std::wcstol(argv[3], nullptr, 10) & 1;
    preferences_save(&versions[which].record, ini.c_str(), versions[which].rom.c_str());
    SetEvent(started);
    for (which ^= 1;; which ^= 1)
        preferences_save(&versions[which].record, ini.c_str(), versions[which].rom.c_str());
}
