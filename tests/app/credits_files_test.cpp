// What the credits tab promises of the files beside the built program,
// read from the credits text itself: every file it names as holding the
// third-party licences is there (a name changed in the text, or a file the
// build no longer puts beside oxlo.exe, fails), and LICENSES gives the
// licence of each component the credits name with it.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "app/settings_page.h"

namespace {

namespace fs = std::filesystem;

const fs::path PROGRAM_DIR = OXLO_DIR;

std::u16string credits_text()
{
    for (int t = 0; t < PAGE_TABS; t++) {
        if (std::u16string(PAGE_TITLES[t]) != u"Créditos")
            continue;
        for (int i = 0; i < PAGE_TEXT_COUNT; i++)
            if (PAGE_TEXTS[i].tab == t)
                return PAGE_TEXTS[i].text;
    }
    return u"";
}

// The line of text that starts with lead, without the lead and its closing
// full stop; empty when no line does.
std::u16string line_after(const std::u16string& text, const std::u16string& lead)
{
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(at, end - at);
        if (line.compare(0, lead.size(), lead) == 0) {
            line.erase(0, lead.size());
            if (!line.empty() && line.back() == u'.')
                line.pop_back();
            return line;
        }
        at = end + 1;
    }
    return u"";
}

// "a, b e c": the items of a Portuguese list.
std::vector<std::u16string> list_items(std::u16string list)
{
    std::vector<std::u16string> items;
    for (;;) {
        size_t comma = list.find(u", "), and_ = list.find(u" e ");
        size_t cut = std::min(comma, and_);
        items.push_back(list.substr(0, cut));
        if (cut == std::u16string::npos)
            return items;
        list.erase(0, cut + (cut == comma ? 2 : 3));
    }
}

std::string ascii(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A section heading of LICENSES: "N. NAME" alone or followed by a space, on
// a line of its own.
bool has_section(const std::string& licences, const std::string& name)
{
    for (size_t at = 0; at < licences.size();) {
        size_t end = licences.find('\n', at);
        if (end == std::string::npos)
            end = licences.size();
        const std::string line = licences.substr(at, end - at);
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
            digits++;
        const std::string title = digits ? line.substr(digits) : "";
        if (title.compare(0, name.size() + 2, ". " + name) == 0 &&
            (title.size() == name.size() + 2 || title[name.size() + 2] == ' '))
            return true;
        at = end + 1;
    }
    return false;
}

TEST(CreditsFiles, EveryLicenceFileTheCreditsNameIsBesideTheProgram)
{
    ASSERT_TRUE(fs::is_regular_file(PROGRAM_DIR / "oxlo.exe")) << PROGRAM_DIR.string();
    const std::u16string named = line_after(credits_text(), u"Licenças de terceiros preservadas em ");
    ASSERT_FALSE(named.empty()) << "the credits name no file for the third-party licences";
    for (const std::u16string& name : list_items(named)) {
        const fs::path file = PROGRAM_DIR / fs::path(name);
        SCOPED_TRACE(ascii(name));
        ASSERT_FALSE(name.empty());
        ASSERT_TRUE(fs::is_regular_file(file)) << "not beside oxlo.exe";
        EXPECT_GT(fs::file_size(file), 0u);
    }
}

// "Controles: SDL2 e SDL_GameControllerDB (zlib).": each component has a
// section in LICENSES and the licence's full text is there.
TEST(CreditsFiles, LicencesHoldEveryComponentTheCreditsName)
{
    const std::u16string line = line_after(credits_text(), u"Controles: ");
    const size_t open = line.find(u" (");
    ASSERT_NE(open, std::u16string::npos) << "no licence named after the components";
    ASSERT_EQ(line.back(), u')');
    const std::string licence = ascii(line.substr(open + 2, line.size() - open - 3));
    const std::string licences = read_file(PROGRAM_DIR / "LICENSES");
    ASSERT_FALSE(licences.empty());
    EXPECT_NE(licences.find(licence + " licence\n"), std::string::npos) << licence;
    // The zlib licence whole: from its first sentence to its last condition.
    if (licence == "zlib") {
        EXPECT_NE(licences.find("This software is provided 'as-is', without any express or implied"),
                  std::string::npos);
        EXPECT_NE(licences.find("3. This notice may not be removed or altered from any source distribution."),
                  std::string::npos);
    }
    for (const std::u16string& component : list_items(line.substr(0, open))) {
        EXPECT_TRUE(has_section(licences, ascii(component))) << ascii(component) << ": no section in LICENSES";
    }
}

}  // namespace
