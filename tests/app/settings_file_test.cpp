// config.ini through the real profile functions in a temporary folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "app/settings.h"
#include "tests/app/temp_folder.h"

namespace {

class SettingsFile : public ::testing::Test {
protected:
    std::wstring dir, ini;
    void SetUp() override
    {
        // A folder name outside the ANSI code page as well.
        dir = temp_folder(L"cfg-\x0416\x4E2D");
        ASSERT_FALSE(dir.empty());
        ini = dir + L"\\config.ini";
    }
    void TearDown() override
    {
        DeleteFileW(ini.c_str());
        DeleteFileW(temp().c_str());
        RemoveDirectoryW(temp().c_str());
        RemoveDirectoryW(dir.c_str());
    }
    std::wstring temp() const { return ini + L".tmp"; }
    void write_ansi(const char* text)
    {
        FILE* f = _wfopen(ini.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    std::wstring stored_rom()
    {
        std::wstring rom(CFG_PATH_UNITS, L'\0');
        preferences_load_rom(ini.c_str(), &rom[0], CFG_PATH_UNITS);
        return rom.c_str();
    }
    std::string bytes() const { return file_bytes(ini); }
};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndIsNotCreated)
{
    cfg_state c, d;
    preferences_load(&c, ini.c_str());
    preferences_defaults(&d);
    EXPECT_EQ(std::memcmp(&c, &d, sizeof c), 0);
    EXPECT_EQ(stored_rom(), L"");
    EXPECT_EQ(GetFileAttributesW(ini.c_str()), INVALID_FILE_ATTRIBUTES) << "loading never writes";
}

TEST_F(SettingsFile, TextOutsideTheAnsiCodePageSurvivesSaveAndLoad)
{
    const std::wstring rom = dir + L"\\\x0416\x0443\x0440\x043D\x0430\x043B \x6E38\x620F \xD83C\xDFAE.nes";
    cfg_state c;
    preferences_defaults(&c);
    const char16_t name[] = u"Fones \u03A9 \u4E2D\u6587";
    std::memcpy(c.audio_device_name, name, sizeof name);
    std::strcpy(c.device, "pad \xE2\x82\xAC \xF0\x9F\x8E\xAE");
    c.brightness = 125;
    c.keys[10] = 0x70;
    c.buttons[4] = 9;
    c.sample_rate = 44100;
    ASSERT_TRUE(preferences_save(&c, ini.c_str(), rom.c_str()));

    std::string b = bytes();
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b.substr(0, 2), "\xFF\xFE") << "UTF-16LE with its byte-order mark";
    EXPECT_EQ(GetFileAttributesW(temp().c_str()), INVALID_FILE_ATTRIBUTES) << "the temporary file was moved";

    cfg_state back;
    preferences_load(&back, ini.c_str());
    EXPECT_EQ(std::u16string(back.audio_device_name), std::u16string(name));
    EXPECT_STREQ(back.device, c.device);
    EXPECT_EQ(std::memcmp(&c, &back, sizeof c), 0) << "the whole record comes back";
    EXPECT_EQ(stored_rom(), rom);

    // A save without a ROM path keeps the stored one.
    c.brightness = 60;
    ASSERT_TRUE(preferences_save(&c, ini.c_str(), nullptr));
    preferences_load(&back, ini.c_str());
    EXPECT_EQ(back.brightness, 60);
    EXPECT_EQ(stored_rom(), rom) << "the ROM line survives the preferences save";
}

TEST_F(SettingsFile, ExistingAnsiFileIsReadAndClamped)
{
    write_ansi("[video]\r\nbrightness=10\r\naspect = 1\r\n[audio]\r\nsample_rate=50000\r\n"
               "[input]\r\nbutton3=-7\r\n[app]\r\nrom=C:\\jogos\\oxlo.nes\r\n");
    cfg_state c;
    preferences_load(&c, ini.c_str());
    EXPECT_EQ(c.brightness, 50);
    EXPECT_EQ(c.aspect, 1);
    EXPECT_EQ(c.sample_rate, 48000);
    EXPECT_EQ(c.buttons[3], -1);
    EXPECT_EQ(c.scale, 0);
    EXPECT_EQ(stored_rom(), L"C:\\jogos\\oxlo.nes");
}

// The next save of an older ANSI file writes it anew as UTF-16LE: every line
// it had survives, and a ROM path outside the ANSI code page comes back.
TEST_F(SettingsFile, SavingOverAnAnsiFileRewritesItAsUtf16)
{
    write_ansi("[app]\r\nrom=C:\\jogos\\oxlo.nes\r\n[video]\r\nbrightness=10\r\n[extra]\r\nnote=kept\r\n");
    cfg_state c;
    preferences_load(&c, ini.c_str());
    c.volume = 33;
    ASSERT_TRUE(preferences_save(&c, ini.c_str(), nullptr));
    EXPECT_EQ(bytes().substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(stored_rom(), L"C:\\jogos\\oxlo.nes");
    wchar_t note[16];
    GetPrivateProfileStringW(L"extra", L"note", L"", note, 16, ini.c_str());
    EXPECT_EQ(std::wstring(note), L"kept");
    cfg_state back;
    preferences_load(&back, ini.c_str());
    EXPECT_EQ(std::memcmp(&c, &back, sizeof c), 0);

    write_ansi("[app]\r\nrom=C:\\jogos\\oxlo.nes\r\n");
    const std::wstring rom = L"D:\\\x0418\x0433\x0440\x044B\\\x30B2\x30FC\x30E0\\oxlo.nes";
    ASSERT_TRUE(preferences_save(&c, ini.c_str(), rom.c_str()));
    EXPECT_EQ(bytes().substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(stored_rom(), rom);
    preferences_load(&back, ini.c_str());
    EXPECT_EQ(std::memcmp(&c, &back, sizeof c), 0);
}

// A save that fails, at the temporary file or at the move, leaves the old
// file byte for byte and no temporary file of its own.
TEST_F(SettingsFile, AFailedSaveLeavesTheOldFile)
{
    cfg_state c;
    preferences_defaults(&c);
    ASSERT_TRUE(preferences_save(&c, ini.c_str(), L"C:\\old.nes"));
    const std::string old = bytes();
    c.volume = 5;

    ASSERT_TRUE(CreateDirectoryW(temp().c_str(), nullptr));  // the temporary file cannot be made
    EXPECT_FALSE(preferences_save(&c, ini.c_str(), L"C:\\new.nes"));
    EXPECT_EQ(bytes(), old);
    ASSERT_TRUE(RemoveDirectoryW(temp().c_str()));

    // Another program reads the file and lets nobody delete it: the move is refused.
    HANDLE reader = CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(preferences_save(&c, ini.c_str(), L"C:\\new.nes"));
    CloseHandle(reader);
    EXPECT_EQ(bytes(), old);
    EXPECT_EQ(GetFileAttributesW(temp().c_str()), INVALID_FILE_ATTRIBUTES) << "the temporary file is removed";

    const std::wstring nowhere = dir + L"\\no folder\\config.ini";
    EXPECT_FALSE(preferences_save(&c, nowhere.c_str(), nullptr));
    EXPECT_EQ(GetFileAttributesW(nowhere.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
