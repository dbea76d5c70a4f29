/*
 * Checks that a file move keeps content and metadata, never overwrites, and treats symbolic links
 * as links. A helper turns the outcome into an error number, so success and the different failures
 * are compared in the same way. The tests work in a fresh temporary folder that is removed
 * afterwards. A second group repeats the main cases towards another file system, where a plain
 * rename cannot work and the data has to be copied.
 */
#include "platform/file_moves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace quillane {
namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the six X characters in place, so the string must be writable and holds the
// real name afterwards. Failure gives an empty path.
fs::path make_temp_folder(const fs::path& under) {
    std::string pattern = (under / "file_moves_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

void write_file(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Returns 0 when the move succeeds, otherwise the code carried by the system_error, such as
// EEXIST. Other exceptions pass through and fail the test.
int move_error(const fs::path& source, const fs::path& target) {
    try {
        move_without_replacing(source.string(), target.string());
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

class FileMoves : public ::testing::Test {
protected:
    void SetUp() override { folder_ = make_temp_folder(fs::temp_directory_path()); }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(FileMoves, RenamesWithinAVolume) {
    write_file(folder_ / "a.pdf", "content");
    fs::create_directory(folder_ / "pdf");
    EXPECT_EQ(move_error(folder_ / "a.pdf", folder_ / "pdf" / "a.pdf"), 0);
    EXPECT_FALSE(fs::exists(folder_ / "a.pdf"));
    EXPECT_EQ(read_file(folder_ / "pdf" / "a.pdf"), "content");
}

TEST_F(FileMoves, NeverReplacesAnExistingEntry) {
    write_file(folder_ / "a.pdf", "new");
    fs::create_directory(folder_ / "pdf");
    write_file(folder_ / "pdf" / "a.pdf", "old");
    // A refused move must leave both sides as they were, so the two contents are read back after
    // the error.
    EXPECT_EQ(move_error(folder_ / "a.pdf", folder_ / "pdf" / "a.pdf"), EEXIST);
    EXPECT_EQ(read_file(folder_ / "a.pdf"), "new");
    EXPECT_EQ(read_file(folder_ / "pdf" / "a.pdf"), "old");

    fs::create_directory(folder_ / "pdf" / "b.pdf");  // a folder of that name counts too
    write_file(folder_ / "b.pdf", "b");
    EXPECT_EQ(move_error(folder_ / "b.pdf", folder_ / "pdf" / "b.pdf"), EEXIST);
    EXPECT_EQ(read_file(folder_ / "b.pdf"), "b");
}

TEST_F(FileMoves, MovesASymbolicLinkAsALink) {
    write_file(folder_ / "target.txt", "t");
    fs::create_symlink("target.txt", folder_ / "link.txt");
    fs::create_directory(folder_ / "txt");
    EXPECT_EQ(move_error(folder_ / "link.txt", folder_ / "txt" / "link.txt"), 0);
    EXPECT_TRUE(fs::is_symlink(folder_ / "txt" / "link.txt"));
    // The link's text is relative, so from inside txt it no longer leads to a file. The checks
    // therefore look at the link itself and do not follow it.
    EXPECT_EQ(fs::read_symlink(folder_ / "txt" / "link.txt"), "target.txt");
}

TEST_F(FileMoves, MissingSourceFails) {
    EXPECT_EQ(move_error(folder_ / "absent", folder_ / "present"), ENOENT);
}

class FileMovesAcrossVolumes : public FileMoves {
protected:
    void SetUp() override {
        FileMoves::SetUp();
        struct stat here {}, there {};
        // Different device numbers show that the two folders are on separate file systems; on the
        // same one a rename would do and the copying would go untested.
        if (::stat("/dev/shm", &there) != 0 || ::stat(folder_.c_str(), &here) != 0 || here.st_dev == there.st_dev) {
            GTEST_SKIP() << "no second volume at /dev/shm";
        }
        other_ = make_temp_folder("/dev/shm");
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, and then this path is still empty.
        if (!other_.empty()) fs::remove_all(other_);
        FileMoves::TearDown();
    }
    fs::path other_;
};

TEST_F(FileMovesAcrossVolumes, CopiesContentModeAndTimesThenRemovesTheSource) {
    const std::string content(700 * 1024, 'x');  // more than one copy block
    write_file(folder_ / "big.bin", content);
    ::chmod((folder_ / "big.bin").c_str(), 0640);
    // Access time comes first, then modification time. They are set after the content is written,
    // because writing would change the modification time again.
    const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder_ / "big.bin").c_str(), times, 0), 0);

    EXPECT_EQ(move_error(folder_ / "big.bin", other_ / "big.bin"), 0);
    EXPECT_FALSE(fs::exists(folder_ / "big.bin"));
    struct stat moved {};
    ASSERT_EQ(::stat((other_ / "big.bin").c_str(), &moved), 0);  // before reading it changes the access time
    // The mask drops the file type bits of st_mode and leaves the permissions with the setuid,
    // setgid and sticky bits.
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(moved.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(moved.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(read_file(other_ / "big.bin"), content);
}

TEST_F(FileMovesAcrossVolumes, NeverReplacesAnExistingEntry) {
    write_file(folder_ / "a.txt", "new");
    write_file(other_ / "a.txt", "old");
    // The copying path has to refuse an existing target by itself, with the same error as a
    // rename.
    EXPECT_EQ(move_error(folder_ / "a.txt", other_ / "a.txt"), EEXIST);
    EXPECT_EQ(read_file(folder_ / "a.txt"), "new");
    EXPECT_EQ(read_file(other_ / "a.txt"), "old");
}

TEST_F(FileMovesAcrossVolumes, MovesASymbolicLinkAsALink) {
    fs::create_symlink("/etc/hostname", folder_ / "host");
    EXPECT_EQ(move_error(folder_ / "host", other_ / "host"), 0);
    // is_symlink does not follow the link, so false here means that the link has left the source
    // folder.
    EXPECT_FALSE(fs::is_symlink(folder_ / "host"));
    EXPECT_EQ(fs::read_symlink(other_ / "host"), "/etc/hostname");
}

}  // namespace
}  // namespace quillane
