// config.ini through the Windows private-profile functions.
#include "app/settings.h"
#include <windows.h>
#include "app/text.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is shared with the system");

static const wchar_t* wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

// Section and key names are ASCII.
static void widen(wchar_t* out, const char* in)
{
    text_ascii_to_utf16(reinterpret_cast<char16_t*>(out), 32, in);
}

// Stands for a missing key: no value of a profile line can hold it.
static const wchar_t MISSING[] = L"\x01";

static bool profile_read(void* ctx, const char* section, const char* key, char16_t* out, size_t cap)
{
    wchar_t s[32], k[32];
    widen(s, section);
    widen(k, key);
    GetPrivateProfileStringW(s, k, MISSING, reinterpret_cast<wchar_t*>(out), DWORD(cap),
                             static_cast<const wchar_t*>(ctx));
    return !(out[0] == MISSING[0] && out[1] == 0);
}

// The profile functions write a file they create in the ANSI code page, and
// keep the encoding of a file that starts with a byte-order mark: a new or
// empty config.ini gets the UTF-16LE mark first.
static void make_unicode(const wchar_t* path)
{
    HANDLE f = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size;
    if (GetFileSizeEx(f, &size) && size.QuadPart == 0) {
        static const unsigned char BOM[2] = {0xFF, 0xFE};
        DWORD written;
        WriteFile(f, BOM, 2, &written, nullptr);
    }
    CloseHandle(f);
}

static bool profile_write(void* ctx, const char* section, const char* key, const char16_t* value)
{
    wchar_t s[32], k[32];
    widen(s, section);
    widen(k, key);
    return WritePrivateProfileStringW(s, k, wide(value), static_cast<const wchar_t*>(ctx)) != 0;
}

static cfg_profile profile_of(const wchar_t* ini_path)
{
    return cfg_profile{const_cast<wchar_t*>(ini_path), profile_read, profile_write};
}

void preferences_load(cfg_state* c, const wchar_t* ini_path)
{
    cfg_profile p = profile_of(ini_path);
    preferences_read(c, &p);
}

void preferences_save(const cfg_state* c, const wchar_t* ini_path)
{
    make_unicode(ini_path);
    cfg_profile p = profile_of(ini_path);
    preferences_write(c, &p);
}

void preferences_save_rom(const wchar_t* ini_path, const wchar_t* rom_path)
{
    make_unicode(ini_path);
    WritePrivateProfileStringW(L"app", L"rom", rom_path, ini_path);
}

void preferences_load_rom(const wchar_t* ini_path, wchar_t* out, size_t cap)
{
    if (cap == 0)
        return;
    GetPrivateProfileStringW(L"app", L"rom", L"", out, DWORD(cap), ini_path);
}
