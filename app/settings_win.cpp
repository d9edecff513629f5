// config.ini through the Windows private-profile functions.
#include "app/settings.h"
#include <windows.h>
#include <cwchar>
#include <string>
#include "app/text.h"
#include "runtime/core/file_replace.h"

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

// The profile functions write a file they create themselves in the ANSI code
// page, and keep the encoding of a file that starts with a byte-order mark:
// the temporary file is made (or emptied) holding the UTF-16LE mark alone.
static bool start_unicode(const wchar_t* path)
{
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    static const unsigned char BOM[2] = {0xFF, 0xFE};
    DWORD written = 0;
    const bool ok = WriteFile(f, BOM, 2, &written, nullptr) && written == 2;
    return CloseHandle(f) && ok;
}

// A list of null-terminated strings ended by an empty one, read whole: the
// profile functions report a cut list by returning the buffer size less 2.
template <class Get>
static std::wstring profile_list(Get get)
{
    std::wstring list(4096, L'\0');
    for (;;) {
        const DWORD n = get(&list[0], DWORD(list.size()));
        if (n + 2 < list.size()) {
            list.resize(n + 1);
            return list;
        }
        list.resize(list.size() * 2);
    }
}

// Every line of every section of the old file (read in either encoding), so
// what the record does not hold, "app"/"rom" among it, survives the rewrite.
static bool carry_over(const wchar_t* from, const wchar_t* to)
{
    const std::wstring names = profile_list(
        [&](wchar_t* buf, DWORD size) { return GetPrivateProfileSectionNamesW(buf, size, from); });
    for (const wchar_t* name = names.c_str(); *name; name += wcslen(name) + 1) {
        const std::wstring lines = profile_list(
            [&](wchar_t* buf, DWORD size) { return GetPrivateProfileSectionW(name, buf, size, from); });
        if (!WritePrivateProfileSectionW(name, lines.c_str(), to))
            return false;
    }
    return true;
}

bool preferences_save(const cfg_state* c, const wchar_t* ini_path, const wchar_t* rom_path)
{
    const std::wstring temp = std::wstring(ini_path) + L".tmp";
    const cfg_profile p = profile_of(temp.c_str());
    const bool ok = start_unicode(temp.c_str()) && carry_over(ini_path, temp.c_str()) &&
                    (!rom_path || WritePrivateProfileStringW(L"app", L"rom", rom_path, temp.c_str())) &&
                    preferences_write(c, &p);
    if (!ok) {
        DeleteFileW(temp.c_str());
        return false;
    }
    // Flushed to the disk, then moved over config.ini, written through.
    return cyc_file_commit_os(ini_path);
}

void preferences_load_rom(const wchar_t* ini_path, wchar_t* out, size_t cap)
{
    if (cap == 0)
        return;
    GetPrivateProfileStringW(L"app", L"rom", L"", out, DWORD(cap), ini_path);
}
