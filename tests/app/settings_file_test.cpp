// config.ini through the real profile functions in a temporary folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "app/settings.h"

namespace {

class SettingsFile : public ::testing::Test {
protected:
    std::wstring dir, ini;
    void SetUp() override
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // A folder name outside the ANSI code page as well.
        dir = std::wstring(tmp) + L"cfg-\x0416\x4E2D-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        ini = dir + L"\\config.ini";
    }
    void TearDown() override
    {
        DeleteFileW(ini.c_str());
        RemoveDirectoryW(dir.c_str());
    }
    std::string bytes()
    {
        std::string b;
        FILE* f = _wfopen(ini.c_str(), L"rb");
        if (!f)
            return b;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            b.append(buf, n);
        fclose(f);
        return b;
    }
};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndIsNotCreated)
{
    cfg_state c, d;
    preferences_load(&c, ini.c_str());
    preferences_defaults(&d);
    EXPECT_EQ(std::memcmp(&c, &d, sizeof c), 0);
    wchar_t rom[64] = L"x";
    preferences_load_rom(ini.c_str(), rom, 64);
    EXPECT_EQ(std::wstring(rom), L"");
    EXPECT_EQ(GetFileAttributesW(ini.c_str()), INVALID_FILE_ATTRIBUTES) << "loading never writes";
}

TEST_F(SettingsFile, TextOutsideTheAnsiCodePageSurvivesSaveAndLoad)
{
    const std::wstring rom = dir + L"\\\x0416\x0443\x0440\x043D\x0430\x043B \x6E38\x620F \xD83C\xDFAE.nes";
    preferences_save_rom(ini.c_str(), rom.c_str());
    cfg_state c;
    preferences_defaults(&c);
    const char16_t name[] = u"Fones \u03A9 \u4E2D\u6587";
    std::memcpy(c.audio_device_name, name, sizeof name);
    std::strcpy(c.device, "pad \xE2\x82\xAC \xF0\x9F\x8E\xAE");
    c.brightness = 125;
    c.keys[10] = 0x70;
    c.buttons[4] = 9;
    c.sample_rate = 44100;
    preferences_save(&c, ini.c_str());

    std::string b = bytes();
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b.substr(0, 2), "\xFF\xFE") << "UTF-16LE with its byte-order mark";

    cfg_state back;
    preferences_load(&back, ini.c_str());
    EXPECT_EQ(std::u16string(back.audio_device_name), std::u16string(name));
    EXPECT_STREQ(back.device, c.device);
    EXPECT_EQ(std::memcmp(&c, &back, sizeof c), 0) << "the whole record comes back";
    std::wstring read(CFG_PATH_UNITS, L'\0');
    preferences_load_rom(ini.c_str(), &read[0], CFG_PATH_UNITS);
    EXPECT_EQ(std::wstring(read.c_str()), rom) << "the ROM line survives the preferences save";
}

TEST_F(SettingsFile, ExistingAnsiFileIsReadAndClamped)
{
    FILE* f = _wfopen(ini.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[video]\r\nbrightness=10\r\naspect = 1\r\n[audio]\r\nsample_rate=50000\r\n"
               "[input]\r\nbutton3=-7\r\n[app]\r\nrom=C:\\jogos\\oxlo.nes\r\n", f);
    std::fclose(f);
    cfg_state c;
    preferences_load(&c, ini.c_str());
    EXPECT_EQ(c.brightness, 50);
    EXPECT_EQ(c.aspect, 1);
    EXPECT_EQ(c.sample_rate, 48000);
    EXPECT_EQ(c.buttons[3], -1);
    EXPECT_EQ(c.scale, 0);
    wchar_t rom[64];
    preferences_load_rom(ini.c_str(), rom, 64);
    EXPECT_EQ(std::wstring(rom), L"C:\\jogos\\oxlo.nes");
}

}  // namespace
