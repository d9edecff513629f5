// Holds Wine's desktop open for a test run. Wine starts the process that
// manages the desktop when a program first needs it, waits ten seconds for
// it and, once it runs, closes it a moment after its last user goes: on a
// busy machine a program can miss it both ways and then creates no window
// at all. This program stays a user of the desktop, asks for the desktop
// window until the managing process is up, then writes the file named by
// its argument and waits until it is ended. It creates no window itself.
//   desktop_keeper.exe READY_FILE
// Exit code 1: the desktop did not come up within two minutes.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR ready, int)
{
    // The managing process marks the desktop window with the display device
    // it drives; without the mark, windows get no display driver.
    auto up = [] {
        HWND d = GetDesktopWindow();
        return d && GetPropW(d, L"__wine_display_device_guid");
    };
    for (int tries = 0; tries < 240 && !up(); tries++)
        Sleep(500);
    if (!up())
        return 1;
    HANDLE f = CreateFileW(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(f);
    Sleep(INFINITE);
    return 0;
}
