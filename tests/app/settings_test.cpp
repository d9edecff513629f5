// The preferences record against an in-memory profile file: defaults,
// clamping, the text fields and the write order.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "app/settings.h"
#include "app/text.h"

namespace {

// Stands in for the profile file: values maps a (section, key) pair to its UTF-16 text, and writes
// logs every mem_write call in order, so a key written twice appears twice.
struct memory_profile {
    std::map<std::pair<std::string, std::string>, std::u16string> values;
    std::vector<std::string> writes;  // "section/key" in order
};

// Read callback for cfg_profile: an absent key returns false so the reader keeps its default;
// otherwise at most cap - 1 units are copied and terminated, so a 5-unit value read with cap 4
// comes back as its first 3 units.
bool mem_read(void* ctx, const char* section, const char* key, char16_t* out, size_t cap)
{
    auto* m = static_cast<memory_profile*>(ctx);
    auto it = m->values.find({section, key});
    if (it == m->values.end())
        return false;
    size_t n = std::min(it->second.size(), cap - 1);
    std::copy(it->second.begin(), it->second.begin() + long(n), out);
    out[n] = 0;
    return true;
}

// Write callback: replaces any earlier value for the key, appends "section/key" to writes on every
// call, and always reports success.
bool mem_write(void* ctx, const char* section, const char* key, const char16_t* value)
{
    auto* m = static_cast<memory_profile*>(ctx);
    m->values[{section, key}] = value;
    m->writes.push_back(std::string(section) + "/" + key);
    return true;
}

struct Profile : ::testing::Test {
    memory_profile file;
    // The fake file is the context handed back to both callbacks.
    cfg_profile p{&file, mem_read, mem_write};
    void set(const char* section, const char* key, const std::u16string& v) { file.values[{section, key}] = v; }
    cfg_state load()
    {
        cfg_state c;
        // Filling with 0xA5 first means any byte preferences_read leaves untouched shows up in the
        // memcmp comparisons below.
        std::memset(&c, 0xA5, sizeof c);
        preferences_read(&c, &p);
        return c;
    }
};

TEST_F(Profile, EmptyFileGivesTheDefaultColumn)
{
    cfg_state c = load();
    // The expected default of each of the 11 key slots, in slot order; every button slot defaults
    // to -1.
    const int32_t keys[11] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x10, 0x0D, 0x41, 0x53, 0x1B};
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(c.keys[i], keys[i]) << i;
        EXPECT_EQ(c.buttons[i], -1) << i;
    }
    EXPECT_STREQ(c.device, "");
    EXPECT_EQ(c.deadzone, 25);
    EXPECT_EQ(c.resolution, 2);
    EXPECT_EQ(c.aspect, 2);
    EXPECT_EQ(c.scale, 0);
    EXPECT_EQ(c.filter, 0);
    EXPECT_EQ(c.scanlines, 0);
    EXPECT_EQ(c.brightness, 100);
    EXPECT_EQ(c.fullscreen, 0);
    EXPECT_EQ(c.volume, 100);
    EXPECT_EQ(c.muted, 0);
    EXPECT_EQ(c.sample_rate, 48000);
    EXPECT_EQ(c.stereo, 1);
    EXPECT_EQ(c.latency, 1);
    EXPECT_EQ(std::u16string(c.audio_device_name), u"Padro do Sistema");
    cfg_state d;
    preferences_defaults(&d);
    EXPECT_EQ(std::memcmp(&c, &d, sizeof c), 0) << "loading an empty file equals the defaults byte for byte";
}

TEST_F(Profile, ValuesAreClampedIntoTheirRanges)
{
    // Each case puts one key into an otherwise empty file and names, through a pointer to member,
    // the field it lands in and its value after reading; e.g. deadzone 3 rises to 5 and 100 falls
    // to 80, sample_rate 50000 becomes 48000 and 22050 becomes 44100, and empty latency text reads
    // as 0.
    struct { const char* section; const char* key; const char16_t* text; int32_t cfg_state::*field; int32_t want; } cases[] = {
        {"input", "deadzone", u"3", &cfg_state::deadzone, 5},
        {"input", "deadzone", u"100", &cfg_state::deadzone, 80},
        {"input", "deadzone", u"6", &cfg_state::deadzone, 6},
        {"video", "resolution", u"9", &cfg_state::resolution, 4},
        {"video", "aspect", u"-1", &cfg_state::aspect, 0},
        {"video", "scale", u"3", &cfg_state::scale, 2},
        {"video", "filter", u"7", &cfg_state::filter, 1},
        {"video", "filter", u"-1", &cfg_state::filter, 0},
        {"video", "scanlines", u"5", &cfg_state::scanlines, 2},
        {"video", "brightness", u"10", &cfg_state::brightness, 50},
        {"video", "brightness", u"151", &cfg_state::brightness, 150},
        {"video", "fullscreen", u"2", &cfg_state::fullscreen, 1},
        {"audio", "volume", u"101", &cfg_state::volume, 100},
        {"audio", "volume", u"-4", &cfg_state::volume, 0},
        {"audio", "muted", u"3", &cfg_state::muted, 1},
        {"audio", "sample_rate", u"22050", &cfg_state::sample_rate, 44100},
        {"audio", "sample_rate", u"44100", &cfg_state::sample_rate, 44100},
        {"audio", "sample_rate", u"50000", &cfg_state::sample_rate, 48000},
        {"audio", "sample_rate", u"96000", &cfg_state::sample_rate, 96000},
        {"audio", "sample_rate", u"192000", &cfg_state::sample_rate, 96000},
        {"audio", "stereo", u"0", &cfg_state::stereo, 0},
        {"audio", "latency", u"3", &cfg_state::latency, 2},
        {"audio", "latency", u"", &cfg_state::latency, 0},
    };
    for (auto& c : cases) {
        // Clearing first keeps an earlier case's key from leaking into this one.
        file.values.clear();
        set(c.section, c.key, c.text);
        EXPECT_EQ(load().*c.field, c.want) << c.section << "/" << c.key;
    }
}

// Each slot is held on its own, keys to 1..254 and buttons to -1..255; slots 10 check the last
// index and slot 3 one that is absent.
TEST_F(Profile, KeysAndButtonsClampedPerEntry)
{
    set("input", "key0", u"0");
    set("input", "key1", u"300");
    set("input", "key2", u"1");
    set("input", "key10", u"254");
    set("input", "button0", u"-7");
    set("input", "button1", u"999");
    set("input", "button10", u"12");
    cfg_state c = load();
    EXPECT_EQ(c.keys[0], 1);
    EXPECT_EQ(c.keys[1], 254);
    EXPECT_EQ(c.keys[2], 1);
    EXPECT_EQ(c.keys[3], 0x27) << "a missing key keeps its default";
    EXPECT_EQ(c.keys[10], 254);
    EXPECT_EQ(c.buttons[0], -1);
    EXPECT_EQ(c.buttons[1], 255);
    EXPECT_EQ(c.buttons[2], -1);
    EXPECT_EQ(c.buttons[10], 12);
}

TEST(ProfileInt, SignedDecimalTextLikeTheProfileFunctions)
{
    // Leading blanks and a sign are accepted, reading stops at the first non-digit, a hex prefix
    // gives 0, and overflow saturates at the int32 limits.
    struct { const char16_t* text; int32_t want; } cases[] = {
        {u"42", 42}, {u"  -17", -17}, {u"+8", 8}, {u"12abc", 12}, {u"abc", 0}, {u"", 0}, {u"-", 0},
        {u"0x1F", 0}, {u"99999999999", INT32_MAX}, {u"-99999999999", INT32_MIN}, {u"2147483647", INT32_MAX},
        {u"-2147483648", INT32_MIN}, {u"\t5", 5}};
    // The narrowing copy into std::string only builds the failure message; all cases are ASCII.
    for (auto c : cases)
        EXPECT_EQ(profile_parse_int(c.text), c.want) << std::string(c.text, c.text + text_len16(c.text));
}

TEST_F(Profile, SaveThenLoadGivesTheSameRecord)
{
    // Every field is moved off its default, with button 3 left at -1 so the unassigned value also
    // makes the round trip.
    cfg_state c;
    preferences_defaults(&c);
    for (int i = 0; i < 11; i++) {
        c.keys[i] = 0x41 + i;
        c.buttons[i] = i == 3 ? -1 : 20 - i;
    }
    // The device text carries multibyte UTF-8, so it has to survive the trip through the UTF-16
    // profile text and back.
    std::strcpy(c.device, "/dev/input/event7 \xC3\xA9\xF0\x9F\x8E\xAE");
    c.deadzone = 42;
    c.resolution = 4;
    c.aspect = 1;
    c.scale = 2;
    c.filter = 1;
    c.scanlines = 2;
    c.brightness = 125;
    c.fullscreen = 1;
    c.volume = 7;
    c.muted = 1;
    c.sample_rate = 96000;
    c.stereo = 0;
    c.latency = 2;
    std::u16string name = u"Alto-falantes (\u00c1udio \u03a9)";
    std::copy(name.begin(), name.end() + 1, c.audio_device_name);
    preferences_write(&c, &p);
    cfg_state back = load();
    // Comparing bytes rather than fields also covers each text buffer past its terminator.
    EXPECT_EQ(std::memcmp(&c, &back, sizeof c), 0);
}

TEST_F(Profile, WritesEveryKeyInFileOrderAndNeverTheRomLine)
{
    set("app", "rom", u"C:\\jogos\\oxlo.nes");
    cfg_state c;
    preferences_defaults(&c);
    preferences_write(&c, &p);
    // Expected order: the 11 keys, the 11 buttons, then the other input, video and audio keys,
    // with audio/device last.
    std::vector<std::string> want;
    for (int i = 0; i < 11; i++)
        want.push_back("input/key" + std::to_string(i));
    for (int i = 0; i < 11; i++)
        want.push_back("input/button" + std::to_string(i));
    for (const char* k : {"input/device", "input/deadzone", "video/resolution", "video/aspect", "video/scale",
                          "video/filter", "video/scanlines", "video/brightness", "video/fullscreen",
                          "audio/volume", "audio/muted", "audio/sample_rate", "audio/stereo", "audio/latency",
                          "audio/device"})
        want.push_back(k);
    EXPECT_EQ(file.writes, want);
    EXPECT_EQ((file.values[{"app", "rom"}]), u"C:\\jogos\\oxlo.nes");
    // Values are stored as decimal text: key slot 0's default 0x26 is written as 38.
    EXPECT_EQ((file.values[{"input", "key0"}]), u"38");
    EXPECT_EQ((file.values[{"input", "button0"}]), u"-1");
}

TEST_F(Profile, SavingKeepsOutOfRangeValuesAsTheyAre)
{
    cfg_state c;
    preferences_defaults(&c);
    // 300 is above the 150 the reader clamps brightness to, yet the writer stores it unchanged.
    c.brightness = 300;
    preferences_write(&c, &p);
    EXPECT_EQ((file.values[{"video", "brightness"}]), u"300");
}

TEST_F(Profile, LongTextsAreCutAtACharacterBoundary)
{
    // 600 two-byte characters: 511 bytes of room hold 255 of them whole.
    set("input", "device", std::u16string(600, u'\u00e9'));
    // A name of 126 units and one surrogate pair: the pair does not fit in 127.
    char16_t name[134] = {};
    // Units 0..125 are 'a'; the pair then needs units 126 and 127.
    for (int i = 0; i < 126; i++)
        name[i] = u'a';
    // Six units: the two-unit pair and "tail" without its null; the zero-filled array supplies the
    // terminator.
    std::copy_n(u"\U0001F3AEtail", 6, name + 126);
    set("audio", "device", name);
    cfg_state c = load();
    // 255 two-byte characters make 510 bytes, so the cut falls after a whole character and byte
    // 509 is the trailing byte of the 255th.
    EXPECT_EQ(std::strlen(c.device), 510u);
    EXPECT_EQ(static_cast<unsigned char>(c.device[509]), 0xA9);
    // With 127 units of room the pair would end at unit 127 and leave no space for the terminator,
    // so it is dropped and the name stops at 126.
    EXPECT_EQ(text_len16(c.audio_device_name), 126u);

    set("audio", "device", std::u16string(140, u'b'));
    // Plain units fill all 127 units of room.
    EXPECT_EQ(text_len16(load().audio_device_name), 127u);
}

TEST(Text, ConversionsReplaceBrokenSequences)
{
    char out[32];
    // A lone high and a lone low surrogate, each followed by an ordinary unit.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    text_utf16_to_utf8(lone, out, sizeof out);
    EXPECT_STREQ(out, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    char16_t wide[16];
    // The expected text shows one U+FFFD for each rejected byte, two for the first broken sequence
    // and three for the second, while the valid four-byte sequence becomes one surrogate pair.
    text_utf8_to_utf16("x\xC0\xAFy\xED\xA0\x80z\xF0\x9F\x8E\xAE", wide, 16);
    EXPECT_EQ(std::u16string(wide), u"x\uFFFD\uFFFDy\uFFFD\uFFFD\uFFFDz\U0001F3AE");
    // Capacity 4 leaves 3 units of text; after "ab" only one is free and the pair needs two.
    text_utf8_to_utf16("ab\xF0\x9F\x8E\xAE", wide, 4);
    EXPECT_EQ(std::u16string(wide), u"ab") << "a pair that does not fit whole is left out";
}

}  // namespace
