// Whole-file reads: content and separators, what is not a regular file, the size limit.
#include "platform/file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/picture_decode.h"

namespace {

class WholeFile : public testing::Test {
   protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "zt_read_XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string file = (dir / name).string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return file;
    }
    // Reads path on another thread and waits at most a few seconds for it. Should the read hang
    // on a FIFO, opening the FIFO's other end lets it go, and the test fails instead of hanging.
    FileRead read_within_seconds(const std::string& path, size_t limit, std::vector<uint8_t>& out) {
        std::future<FileRead> done =
            std::async(std::launch::async, [&] { return read_whole_file(path.c_str(), limit, 0, out); });
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << path << ": the read is still waiting";
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
        }
        return done.get();
    }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(WholeFile, ReadsTheWholeFileWithEitherSeparatorAndThePaddingAfterIt) {
    std::vector<uint8_t> content(200000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::string path = write("pic.bin", content);
    std::string backslashed = path;
    for (char& c : backslashed)
        if (c == '/') c = '\\';

    std::vector<uint8_t> read;
    EXPECT_EQ(read_whole_file(path.c_str(), content.size(), 0, read), FILE_READ_OK);
    EXPECT_EQ(read, content);
    EXPECT_EQ(read_whole_file(backslashed.c_str(), content.size(), 16, read), FILE_READ_OK);
    ASSERT_EQ(read.size(), content.size() + 16);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), read.begin()));
    EXPECT_EQ(read.back(), 0);
    EXPECT_EQ(read[content.size()], 0);
    EXPECT_EQ(read_whole_file(write("empty.bin", {}).c_str(), 0, 0, read), FILE_READ_OK);
    EXPECT_TRUE(read.empty());
}

// Named like a picture, each of these either blocked start-up for ever or was read without end.
TEST_F(WholeFile, OnlyRegularFilesAreOpenedAndNothingWaits) {
    const std::string fifo = (dir / "bib5.tif").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string to_zero = (dir / "dag.tif").string();
    std::filesystem::create_symlink("/dev/zero", to_zero);
    const std::string to_fifo = (dir / "sup4.tif").string();
    std::filesystem::create_symlink(fifo, to_fifo);
    std::filesystem::create_directory(dir / "a.tif");

    for (const std::string& path : {fifo, to_zero, to_fifo, (dir / "a.tif").string(),
                                    (dir / "missing.tif").string(), std::string("/dev/zero")}) {
        std::vector<uint8_t> read(3, 1);
        EXPECT_EQ(read_within_seconds(path, PICTURE_FILE_LIMIT, read), FILE_READ_FAILED) << path;
        EXPECT_TRUE(read.empty()) << path;
    }
    std::vector<uint8_t> read;
    EXPECT_EQ(read_whole_file(nullptr, PICTURE_FILE_LIMIT, 0, read), FILE_READ_FAILED);
}

TEST_F(WholeFile, AFileOverTheLimitIsRefusedUnread) {
    const std::string path = write("grad1.tif", std::vector<uint8_t>(1000, 0x5A));
    std::vector<uint8_t> read;
    EXPECT_EQ(read_whole_file(path.c_str(), 1000, 8, read), FILE_READ_OK) << "exactly at the limit";
    EXPECT_EQ(read.size(), 1008u);
    EXPECT_EQ(read_whole_file(path.c_str(), 999, 8, read), FILE_READ_TOO_LARGE) << "one byte past it";
    EXPECT_TRUE(read.empty());

    // Sparse: a gigabyte that takes no disk, and would take as much memory if read.
    std::filesystem::resize_file(path, (1ull << 30) - 1);
    EXPECT_EQ(read_within_seconds(path, PICTURE_FILE_LIMIT, read), FILE_READ_TOO_LARGE);
    std::filesystem::resize_file(path, PICTURE_FILE_LIMIT + 1);
    EXPECT_EQ(read_whole_file(path.c_str(), PICTURE_FILE_LIMIT, 0, read), FILE_READ_TOO_LARGE);
    EXPECT_TRUE(read.empty());
}
