// The data folder lookup: the order of the folders tried, and which copy of a file is read.
#include "platform/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;
using Folders = std::vector<std::string>;

TEST(DataRoots, WorkingDirectoryThenExecutableFolderAndParentThenInstalledWithoutRepeats) {
    struct Case {
        const char* cwd;
        const char* exe;
        Folders want;
    };
    const std::string installed = "/usr/share/zorva-telik";
    const Case cases[] = {
        // Installed: nothing beside /usr/bin holds fonts/, the data folder does.
        {"/home/u", "/usr/bin/zorva-telik", {"/home/u", "/usr/bin", "/usr", installed}},
        // Started from the checkout itself: its folder is not tried twice.
        {"/src/zt", "/src/zt/build/zorva-telik", {"/src/zt", "/src/zt/build", installed}},
        {"/", "/zorva-telik", {"/", installed}},
        // No executable path (no /proc): only the working directory and the data folder.
        {"/home/u", "", {"/home/u", installed}},
    };
    for (const Case& c : cases) EXPECT_EQ(data_roots(c.cwd, c.exe, installed), c.want) << c.exe;
}

class DataPath : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string dir = (fs::temp_directory_path() / "zt-data-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        top = dir;
        for (const char* root : {"cwd", "exe", "installed"}) fs::create_directories(top / root / "fonts");
        lookup = DataLookup{};
        lookup.roots = {(top / "cwd").string(), (top / "exe").string(), (top / "installed").string()};
    }
    void TearDown() override { fs::remove_all(top); }
    void put(const char* root, const char* name) { std::ofstream(top / root / "fonts" / name) << name; }
    std::string in(const char* root, const char* name) { return (top / root / "fonts" / name).string(); }

    fs::path top;
    DataLookup lookup;
};

TEST_F(DataPath, TheFirstFolderHoldingTheFirstFileServesTheWholeRun) {
    struct Case {
        const char* name;
        std::vector<const char*> cwd, exe, installed;  // the files each fonts/ holds
        const char* chosen;                            // the folder every file then comes from
        bool exe_x_is_folder = false;                  // exe's fonts/x.xm is a directory
    } cases[] = {
        {"working directory first", {"x.xm"}, {"x.xm", "a.tif"}, {"x.xm", "a.tif"}, "cwd"},
        {"beside the executable", {}, {"x.xm"}, {"x.xm", "a.tif"}, "exe"},
        {"installed", {}, {}, {"x.xm", "a.tif"}, "installed"},
        // A fonts/ of someone else's files in the working directory is passed over.
        {"unrelated fonts/", {"sans.ttf"}, {}, {"x.xm"}, "installed"},
        // Any entry of that name claims its folder; the reader then refuses what is no file.
        {"a directory of that name", {}, {}, {"x.xm"}, "exe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const char* f : c.cwd) put("cwd", f);
        for (const char* f : c.exe) put("exe", f);
        for (const char* f : c.installed) put("installed", f);
        if (c.exe_x_is_folder) fs::create_directory(top / "exe" / "fonts" / "x.xm");
        EXPECT_EQ(data_lookup_path(lookup, "fonts\\x.xm"), in(c.chosen, "x.xm"));
        // Later files come from the same folder, even where it lacks them.
        EXPECT_EQ(data_lookup_path(lookup, "fonts/a.tif"), in(c.chosen, "a.tif"));
        EXPECT_EQ(data_lookup_path(lookup, "fonts\\x.xm"), in(c.chosen, "x.xm"));
    }
}

TEST_F(DataPath, MissingAndAbsolutePathsStayAsGivenWithSlashes) {
    put("installed", "b.tif");
    EXPECT_EQ(data_lookup_path(lookup, "fonts\\missing.xm"), "fonts/missing.xm");
    EXPECT_EQ(lookup.chosen, -1) << "a file found nowhere chooses no folder";
    const std::string absolute = in("cwd", "b.tif");  // absent there, present under installed
    EXPECT_EQ(data_lookup_path(lookup, absolute.c_str()), absolute);
    EXPECT_EQ(data_lookup_path(lookup, nullptr), "");
    EXPECT_EQ(data_lookup_path(lookup, "fonts\\b.tif"), in("installed", "b.tif"));
}

TEST(DataFolders, ListsThisProcesssWorkingDirectoryAndExecutableFolderFirst) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string exe_folder = fs::read_symlink("/proc/self/exe").parent_path().string();
    std::vector<std::string> listed;
    std::string text = data_folders();
    for (size_t start = 0, end; start <= text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        listed.push_back(text.substr(start, end - start));
    }
    ASSERT_GE(listed.size(), 3u) << text;
    EXPECT_EQ(listed[0], cwd);
    EXPECT_EQ(listed[1], exe_folder);
    EXPECT_EQ(listed.back().substr(listed.back().rfind('/')), "/zorva-telik") << "the installed data folder";
}
