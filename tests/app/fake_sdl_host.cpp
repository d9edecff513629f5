/*
 * Sets up a temporary program folder holding an SDL2.dll of the chosen kind beside empty script
 * and log files, points FAKE_SDL_SCRIPT and FAKE_SDL_LOG at those files and copies the folder path
 * into root_dir. The path is kept in s_dir, which fake_sdl_script and fake_sdl_log build their
 * paths from, so both need a prior fake_sdl_install. Install always removes the earlier folder
 * first, and fake_sdl_remove clears s_dir and root_dir so a second remove does nothing.
 */
#include "tests/app/fake_sdl_host.h"
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include "app/paths.h"
#include "tests/app/temp_folder.h"

static std::wstring s_dir;

// Each byte becomes the wide code unit of the same value (0 to 255); no multi-byte decoding is
// done.
static std::wstring widen(const char* s)
{
    std::wstring w;
    while (*s)
        w += wchar_t(static_cast<unsigned char>(*s++));
    return w;
}

static void write_file(const std::wstring& path, const std::string& text)
{
    // Binary mode replaces any earlier content; a file that cannot be opened is skipped without
    // any report.
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::wstring fake_sdl_install(fake_dll kind)
{
    fake_sdl_remove();
    s_dir = temp_folder(L"fake-sdl");
    std::wstring dll = s_dir + L"\\SDL2.dll";
    // With fake_dll::none no SDL2.dll is put in the folder at all.
    if (kind == fake_dll::complete)
        CopyFileW(widen(FAKE_SDL_DLL).c_str(), dll.c_str(), FALSE);
    else if (kind == fake_dll::incomplete)
        CopyFileW(widen(FAKE_SDL_INCOMPLETE_DLL).c_str(), dll.c_str(), FALSE);
    else if (kind == fake_dll::garbage)
        write_file(dll, "not a library");
    write_file(s_dir + L"\\script.txt", "");
    write_file(s_dir + L"\\log.txt", "");
    SetEnvironmentVariableW(L"FAKE_SDL_SCRIPT", (s_dir + L"\\script.txt").c_str());
    SetEnvironmentVariableW(L"FAKE_SDL_LOG", (s_dir + L"\\log.txt").c_str());
    std::swprintf(root_dir, CFG_PATH_UNITS, L"%ls", s_dir.c_str());
    return s_dir;
}

void fake_sdl_remove()
{
    if (s_dir.empty())
        return;
    // The mapping file is deleted before its folder, since RemoveDirectoryW removes only empty
    // folders.
    for (const wchar_t* f : {L"SDL2.dll", L"script.txt", L"log.txt", L"assets\\gamecontrollerdb.txt"})
        DeleteFileW((s_dir + L"\\" + f).c_str());
    RemoveDirectoryW((s_dir + L"\\assets").c_str());
    RemoveDirectoryW(s_dir.c_str());
    s_dir.clear();
    root_dir[0] = 0;
}

void fake_sdl_script(const std::string& text) { write_file(s_dir + L"\\script.txt", text); }

std::string fake_sdl_log()
{
    std::string text;
    FILE* f = _wfopen((s_dir + L"\\log.txt").c_str(), L"rb");
    if (!f)
        return text;
    char buf[4096];
    size_t n;
    // Reads 4096-byte chunks until fread returns 0, so a log of any size is read whole.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}
