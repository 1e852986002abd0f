#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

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

TEST_F(FailedSave, FolderThatDoesNotExist) {
    const std::string fileName = folder_.file("missing/saved.s19");
    expectSaveFails(fileName, "Cannot create file " + fileName);
    EXPECT_TRUE(folder_.entries().empty());
}

TEST_F(FailedSave, NameWithoutAFileName) {
    for (const std::string& fileName : {std::string(), folder_.file("missing/")}) {
        expectSaveFails(fileName, "Cannot create file " + fileName);
    }
    EXPECT_TRUE(folder_.entries().empty());
}

TEST_F(FailedSave, NameOfAFolder) {
    const std::string fileName = folder_.file("saved.s19");
    std::filesystem::create_directory(fileName);
    expectSaveFails(fileName, "Cannot create file " + fileName);
    EXPECT_TRUE(std::filesystem::is_directory(fileName));
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"saved.s19"});
}

// Makes a file read-only for this process: by its permissions for an ordinary user, by the immutable
// attribute for root (whom permissions do not stop). Undone at the end so the folder can be removed.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const std::string& fileName) : fileName_(fileName) {
        if (::geteuid() != 0) {
            madeReadOnly_ = ::chmod(fileName.c_str(), 0444) == 0;
            return;
        }
        immutable_ = setImmutable(true);
        madeReadOnly_ = immutable_;
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() {
        if (immutable_) {
            setImmutable(false);
        }
    }

    bool madeReadOnly() const { return madeReadOnly_; }

  private:
    bool setImmutable(bool on) const {
        const int file = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(file);
        return done;
    }

    std::string fileName_;
    bool immutable_ = false;
    bool madeReadOnly_ = false;
};

TEST_F(FailedSave, ReadOnlyFile) {
    const std::string fileName = folder_.file("saved.s19");
    writeFile(fileName, kEarlierContents);
    const ReadOnlyFile readOnly(fileName);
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

// Limits the size of the files this process writes, as a full disk would, for one test.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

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
