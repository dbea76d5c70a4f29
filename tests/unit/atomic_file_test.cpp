/*
 * Exercises replace_file_atomically on a real file, both when the callback finishes and when it
 * throws. The fixture puts a file holding "old" alone in a fresh folder before each test and
 * deletes the folder afterwards. The tests read the file back and count the folder's entries, so
 * that a temporary file left beside it shows up as a second one.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace quillane {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test name and the process id keep tests that run at the same time out of each
        // other's folder.
        folder_ = fs::temp_directory_path() / ("quillane-atomic-" + test + "-" + std::to_string(getpid()));
        // Process ids come round again, and files left by an earlier run would upset the count.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = (folder_ / "file.txt").string();
        // The temporary stream is closed at the end of this statement, so "old" is in the file
        // before the test begins.
        std::ofstream(path_, std::ios::binary) << "old";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string contents() const {
        std::ifstream file(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    std::size_t files_in_folder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
    std::string path_;
};

TEST_F(AtomicFileTest, PiecesReplaceTheFileInOrder) {
    replace_file_atomically(path_, [](const WritePiece& write) {
        write("new ");
        // An empty piece must neither end the writing nor add anything.
        write("");
        write("text");
    });
    EXPECT_EQ(contents(), "new text");
    EXPECT_EQ(files_in_folder(), 1u) << "no temporary file is left";
}

TEST_F(AtomicFileTest, AFailureWhileThePiecesAreMadeKeepsThePreviousFile) {
    EXPECT_THROW(replace_file_atomically(path_,
                                         [](const WritePiece& write) {
                                             // One piece is handed over before the throw, so there
                                             // is half-made output to discard.
                                             write("half of it");
                                             throw std::runtime_error("no more");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(contents(), "old");
    EXPECT_EQ(files_in_folder(), 1u) << "no temporary file is left";
}

}  // namespace
}  // namespace quillane
