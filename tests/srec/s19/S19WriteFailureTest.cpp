// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FileConditions.h"
#include "SrecTestSupport.h"
#include "srec/FileError.h"
#include "srec/S19Writer.h"

namespace srec::test {
namespace {

const std::string kEarlierContents = "S1050010AABB85\r\nS9030000FC";

// A save that fails must raise the error, keep the earlier file as it was and leave nothing else in
// its folder: no partial file under the chosen name, no temporary file.
class FailedSave : public ::testing::Test {
  protected:
    // Saves sector 1 (9,738 bytes) as `fileName` and expects a FileError with exactly `message`.
    static void expectSaveFails(const std::string& fileName, const std::string& message) {
        try {
            WriteS19File(patternImage(), fileName, 0xE000, 4096);
            ADD_FAILURE() << "no FileError for " << fileName;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }

    void expectOnlyTheEarlierFile(const std::filesystem::path& fileName) const {
        EXPECT_EQ(readFile(fileName), kEarlierContents);
        EXPECT_EQ(TemporaryFolder::entriesOf(fileName.parent_path()),
                  std::vector<std::string>{fileName.filename().string()});
    }

    TemporaryFolder folder_;
};

TEST_F(FailedSave, ReadOnlyFile) {
    const std::string fileName = folder_.file("saved.s19");
    writeFile(fileName, kEarlierContents);
    const ReadOnlyEntry readOnly(fileName);
    if (!readOnly.madeReadOnly()) {
        GTEST_SKIP() << "running as root on a filesystem without the immutable attribute: no file is "
                        "read-only for this process";
    }
    expectSaveFails(fileName, "Cannot create file " + fileName);
    expectOnlyTheEarlierFile(fileName);
}

TEST_F(FailedSave, DeviceWithoutSpace) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "this system has no /dev/full";
    }
    expectSaveFails("/dev/full", "Cannot write file /dev/full: No space left on device");
}

// A filesystem of two pages, mounted for one test (needs the right to mount, as root in CI).
class TinyFilesystem {
  public:
    explicit TinyFilesystem(const std::filesystem::path& mountPoint) : mountPoint_(mountPoint) {
        std::filesystem::create_directory(mountPoint);
        mounted_ = ::mount("vondrel-test", mountPoint.c_str(), "tmpfs", 0, "size=8k") == 0;
    }
    TinyFilesystem(const TinyFilesystem&) = delete;
    TinyFilesystem& operator=(const TinyFilesystem&) = delete;
    ~TinyFilesystem() {
        if (mounted_) {
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
        }
    }

    bool mounted() const { return mounted_; }

  private:
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
};

TEST_F(FailedSave, FullFilesystem) {
    const TinyFilesystem filesystem(folder_.path() / "tiny");
    if (!filesystem.mounted()) {
        GTEST_SKIP() << "this process may not mount a filesystem; FileSizeLimit covers a failing write";
    }
    const std::string fileName = (folder_.path() / "tiny" / "saved.s19").string();
    writeFile(fileName, kEarlierContents);
    expectSaveFails(fileName, "Cannot write file " + fileName + ": No space left on device");
    expectOnlyTheEarlierFile(fileName);
}

TEST_F(FailedSave, FileSizeLimit) {
    const std::string fileName = folder_.file("saved.s19");
    writeFile(fileName, kEarlierContents);
    {
        const FileSizeLimit limit(4096);
        expectSaveFails(fileName, "Cannot write file " + fileName + ": File too large");
    }
    expectOnlyTheEarlierFile(fileName);
}

}  // namespace
}  // namespace srec::test
