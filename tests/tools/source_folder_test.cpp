// The translation's folder is replaced in one step: stopped at any point,
// or failing, it holds the last translation or the new one, whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/runner/runner_output.h"
#include "tools/translator/source_folder.h"

namespace fs = std::filesystem;

namespace {

using folder_files = std::map<std::string, std::string>;

// Every entry of a folder by name, with a file's text ("<folder>" for a folder).
folder_files read_folder(const fs::path &dir) {
    folder_files files;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        if (e.is_directory()) {
            files[e.path().filename().string()] = "<folder>";
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        files[e.path().filename().string()] = text.str();
    }
    return files;
}

void write(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Two translations of different images: bank 1 the same text in both, a
// third bank in the old one only, and a report beside the sources that is
// none of them.
const std::vector<trans_source> OLD = {{"bank_00.cpp", "// bank 0 of image A\n"},
                                       {"bank_01.cpp", "// no code\n"},
                                       {"bank_02.cpp", "// bank 2 of image A\n"},
                                       {"ram_views.cpp", "// views of A\n"},
                                       {"native.cpp", "// descriptor of image A\n"}};
const std::vector<trans_source> NEW = {{"bank_00.cpp", "// bank 0 of image B\n"},
                                       {"bank_01.cpp", "// no code\n"},
                                       {"ram_views.cpp", "// views of B\n"},
                                       {"native.cpp", "// descriptor of image B\n"},
                                       {"entries.txt", "# B's starts\n"}};

folder_files expected(const std::vector<trans_source> &sources) {
    folder_files files = {{"report.txt", "report\n"}};
    for (const trans_source &s : sources) files[s.name] = s.text;
    return files;
}

// Where the child stops itself: the step counted down to zero.
int steps_left;
void stop_at_step() {
    if (--steps_left == 0) std::raise(SIGTERM);
}

class SourceFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/source_folder_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        dir = root / "out";
    }
    void TearDown() override { fs::remove_all(root); }

    // The old translation in place, as a run of it leaves it.
    void start_old() {
        fs::remove_all(dir);
        std::string error;
        ASSERT_TRUE(trans_replace_sources(dir.string(), OLD, &error)) << error;
        write(dir / "report.txt", "report\n");
    }

    // Replaces OLD by NEW in a child that stops itself with SIGTERM at the
    // given step (0: never); its wait status.
    int replace_in_child(int step) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::signal(SIGTERM, SIG_DFL);  // not left ignored by whatever started the test
            runner_output_remove_on_signal();
            steps_left = step;
            std::string error;
            _exit(trans_replace_sources(dir.string(), NEW, &error, stop_at_step) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    fs::path root, dir;
};

TEST_F(SourceFolder, StoppedAtEveryStepLeavesOneTranslationWholeAndNothingBeside) {
    int stops = 0;
    for (int step = 1;; step++) {
        start_old();
        const int status = replace_in_child(step);
        const folder_files now = read_folder(dir);
        // Nothing beside the folder: the fresh one and the last one are gone.
        EXPECT_EQ(read_folder(root).size(), 1u) << "step " << step;
        if (WIFEXITED(status)) {
            // The run went past its last step: the new translation.
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(now, expected(NEW));
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "step " << step;
        stops++;
        EXPECT_TRUE(now == expected(OLD) || now == expected(NEW)) << "step " << step << ": a mix of two translations";
        ASSERT_LT(step, 100);
    }
    // A step before each of the 5 sources, one for the report, one on each
    // side of the exchange.
    EXPECT_EQ(stops, 8);
}

TEST_F(SourceFolder, UnchangedSourcesKeepTheirFileAndOthersAreCarried) {
    start_old();
    struct stat same_before, report_before;
    ASSERT_EQ(stat((dir / "bank_01.cpp").c_str(), &same_before), 0);
    ASSERT_EQ(stat((dir / "report.txt").c_str(), &report_before), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0750), 0);
    std::string error;
    ASSERT_TRUE(trans_replace_sources(dir.string() + "/", NEW, &error)) << error;
    EXPECT_EQ(read_folder(dir), expected(NEW));
    EXPECT_EQ(read_folder(root).size(), 1u);
    // The same file, and so the same time: the build does not compile it again.
    struct stat same_after, report_after, folder;
    ASSERT_EQ(stat((dir / "bank_01.cpp").c_str(), &same_after), 0);
    ASSERT_EQ(stat((dir / "report.txt").c_str(), &report_after), 0);
    EXPECT_EQ(same_after.st_ino, same_before.st_ino);
    EXPECT_EQ(report_after.st_ino, report_before.st_ino);
    ASSERT_EQ(stat(dir.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0750u);
}

TEST_F(SourceFolder, ALinkToTheFolderReplacesTheFolderItNames) {
    start_old();
    fs::create_directory_symlink("out", root / "link");
    std::string error;
    ASSERT_TRUE(trans_replace_sources((root / "link").string(), NEW, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(root / "link"));
    EXPECT_EQ(read_folder(dir), expected(NEW));
}

// A failure leaves the last translation as it was, and nothing beside it.
TEST_F(SourceFolder, AFolderInsideIsRefusedAndTheOldTranslationStays) {
    // name of the folder made | the reason
    const std::pair<const char *, const char *> cases[] = {
        {"bank_00.cpp", "bank_00.cpp: Is a directory"},
        {"bank_03.cpp", "bank_03.cpp: a folder, which the replaced sources' folder cannot carry"},
        {"notes", "notes: a folder, which the replaced sources' folder cannot carry"},
    };
    for (const auto &[name, reason] : cases) {
        start_old();
        if (fs::exists(dir / name)) fs::remove(dir / name);
        fs::create_directory(dir / name);
        folder_files old = expected(OLD);
        old[name] = "<folder>";
        std::string error;
        EXPECT_FALSE(trans_replace_sources(dir.string(), NEW, &error)) << name;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_EQ(read_folder(dir), old) << name;
        EXPECT_EQ(read_folder(root).size(), 1u) << name;
    }
}

TEST(SourceFolderNames, OnlyTheTranslationsOwnFilesAreItsSources) {
    for (const char *name : {"native.cpp", "ram_views.cpp", "bank_00.cpp", "bank_3F.cpp", "bank_A0.cpp"})
        EXPECT_TRUE(trans_is_source_name(name)) << name;
    for (const char *name : {"report.txt", "native.h", "bank_3f.cpp", "bank_0.cpp", "bank_000.cpp", "bank_0G.cpp",
                             "bank_00.cpp.1-0.tmp", "translated.stamp"})
        EXPECT_FALSE(trans_is_source_name(name)) << name;
}

}  // namespace
