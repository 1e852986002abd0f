// SPDX-License-Identifier: MIT
// A save replaces a file the way the user expects: the file keeps what makes it the same file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FileConditions.h"
#include "SrecTestSupport.h"
#include "srec/FileError.h"
#include "srec/S19Writer.h"

namespace srec::test {
namespace {

// Owners that no account of a test machine is likely to have.
constexpr uid_t kOtherUser = 23456;
constexpr gid_t kOtherGroup = 34567;

// Contents that differ from anything save() writes, so a test that reads them back afterwards can
// tell whether the save touched the file.
const std::string kEarlierContents = "S1050010AABB85\r\nS9030000FC";

// The exact text save() must leave: the same image, start and length formatted in memory, so one
// full record at 0xE000 followed by the end record.
std::string savedContents() {
    return formatS19(patternImage(), 0xE000, 32);
}

// Writes the same image and range as savedContents() through the file path; a FileError from the
// write reaches the calling test's try/catch.
void save(const std::string& fileName) {
    WriteS19File(patternImage(), fileName, 0xE000, 32);
}

// Uses lstat, so for a symbolic link it reports the link and not its target; a failed call becomes
// a test failure, and a zero-filled status is returned.
struct stat statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Each test gets its own fresh TemporaryFolder, so folder_.entries() can demand exactly the names
// the test itself made.
class Replace : public ::testing::Test {
  protected:
    // An earlier file in the test's folder, its name returned.
    std::string earlierFile(const std::string& name = "saved.s19") const {
        const std::string fileName = folder_.file(name);
        writeFile(fileName, kEarlierContents);
        return fileName;
    }

    TemporaryFolder folder_;
};

// With the folder read-only the save can add no name beside the file, so the new contents can only
// arrive by writing the existing file; the entries check shows no second name appeared.
TEST_F(Replace, WritableFileInAFolderThatTakesNoNewNamesIsWrittenInPlace) {
    const std::string fileName = earlierFile();
    const ReadOnlyEntry readOnlyFolder(folder_.path().string());
    if (!readOnlyFolder.madeReadOnly()) {
        GTEST_SKIP() << "running as root on a filesystem without the immutable attribute: no folder is "
                        "read-only for this process";
    }
    save(fileName);
    EXPECT_EQ(readFile(fileName), savedContents());
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"saved.s19"});
}

TEST_F(Replace, FailedWriteInPlaceIsReported) {
    const std::string fileName = earlierFile();
    const ReadOnlyEntry readOnlyFolder(folder_.path().string());
    if (!readOnlyFolder.madeReadOnly()) {
        GTEST_SKIP() << "running as root on a filesystem without the immutable attribute: no folder is "
                        "read-only for this process";
    }
    // The limit of 16 is below the length of savedContents(), which is one 76-character record
    // plus the 10-character end record, so the write into the existing file runs into it; the
    // message must therefore say write, not create.
    const FileSizeLimit limit(16);
    try {
        save(fileName);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot write file " + fileName + ": File too large");
    }
}

TEST_F(Replace, KeepsOwnerAndGroup) {
    const std::string fileName = earlierFile();
    // Only a privileged process can hand a file to another user; any other process skips instead
    // of failing.
    if (::chown(fileName.c_str(), kOtherUser, kOtherGroup) != 0) {
        GTEST_SKIP() << "giving a file another owner needs root";
    }
    save(fileName);
    EXPECT_EQ(readFile(fileName), savedContents());
    // A newly created file would belong to this process, so these two checks tell a kept file
    // apart from a fresh one.
    EXPECT_EQ(statusOf(fileName).st_uid, kOtherUser);
    EXPECT_EQ(statusOf(fileName).st_gid, kOtherGroup);
}

TEST_F(Replace, KeepsModeBitsThatAChangeOfOwnerClears) {
    const std::string fileName = earlierFile();
    if (::chown(fileName.c_str(), kOtherUser, kOtherGroup) != 0) {
        GTEST_SKIP() << "giving a file another owner needs root";
    }
    // Sets set-user-ID and set-group-ID with rwxr-x---; this comes after chown because a change of
    // owner clears those two bits, and the saved file must still carry all of 06750.
    ASSERT_EQ(::chmod(fileName.c_str(), 06750), 0);
    save(fileName);
    // The 07777 mask keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(statusOf(fileName).st_mode & 07777, 06750u);
}

// An access control list as the kernel keeps it in system.posix_acl_access: a version, then entries of
// tag, permissions and id. This one gives one more user read access.
std::vector<char> aclGivingReadTo(uid_t user) {
    // Two 16-bit fields and a 32-bit id make 8 bytes with no padding, so copying the array yields
    // the entries packed one after another.
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t kVersion = 2;
    // Entries that name no particular user or group carry an id of all ones.
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 6, kNoId}, {0x02, 4, user}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}};
    // A 4-byte version followed by 5 entries of 8 bytes gives 44 bytes.
    std::vector<char> bytes(sizeof kVersion + sizeof entries);
    std::memcpy(bytes.data(), &kVersion, sizeof kVersion);
    std::memcpy(bytes.data() + sizeof kVersion, entries, sizeof entries);
    return bytes;
}

// Reads at most 256 bytes; on any failure, such as a missing attribute or a longer value, getxattr
// returns -1 and the result is empty, so the test's comparison fails.
std::vector<char> attributeOf(const std::string& fileName, const char* name) {
    std::vector<char> value(256);
    const ssize_t size = ::getxattr(fileName.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return value;
}

TEST_F(Replace, KeepsExtendedAttributesAndAccessControlList) {
    const std::string fileName = earlierFile();
    const std::string note = "board 7";
    const std::vector<char> acl = aclGivingReadTo(kOtherUser);
    // Because || short-circuits, the ACL is set only after the user attribute succeeds, and errno
    // then belongs to whichever call failed.
    if (::setxattr(fileName.c_str(), "user.vondrel.note", note.data(), note.size(), 0) != 0 ||
        ::setxattr(fileName.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "the temporary folder's filesystem keeps no extended attributes or access control "
                        "lists: "
                     << std::strerror(errno);
    }
    save(fileName);
    EXPECT_EQ(readFile(fileName), savedContents());
    EXPECT_EQ(attributeOf(fileName, "user.vondrel.note"), std::vector<char>(note.begin(), note.end()));
    // The ACL read back must match the bytes that were set, byte for byte.
    EXPECT_EQ(attributeOf(fileName, "system.posix_acl_access"), acl);
}

// A name that did not exist before is created, and the folder afterwards holds only that name, so
// no temporary name is left behind.
TEST_F(Replace, NewFileIsCreatedWithoutTemporaryLeftovers) {
    const std::string fileName = folder_.file("new.s19");
    save(fileName);
    EXPECT_EQ(readFile(fileName), savedContents());
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"new.s19"});
}

// Where a symbolic link named by the save may be followed: a link that another user put in a sticky
// folder that others may write to (as in /tmp) is refused, as the kernel's protected_symlinks rule
// refuses it, so that nobody can make a save replace a file of their choice.
struct LinkCase {
    // Used both as the printed parameter and as the test's name suffix.
    std::string name;
    bool othersLink;  // the link belongs to kOtherUser, not to this process
    // Applied with chmod to the folder that holds the link.
    mode_t folderMode;
    bool othersFolder;  // the folder belongs to kOtherUser
    // True when the save must go through the link to the target; otherwise a FileError is expected
    // and the target must stay unchanged.
    bool followed;
};

void PrintTo(const LinkCase& linkCase, std::ostream* out) {
    *out << linkCase.name;
}

class LinkInFolder : public ::testing::TestWithParam<LinkCase> {};

// The link is made before the folder's mode and owners change, while this process can still create
// entries in it.
TEST_P(LinkInFolder, IsFollowedOnlyWhereTheKernelWould) {
    TemporaryFolder folder;
    const std::string target = folder.file("target.s19");
    writeFile(target, kEarlierContents);
    const std::filesystem::path shared = folder.path() / "shared";
    std::filesystem::create_directory(shared);
    const std::string linkName = (shared / "link.s19").string();
    std::filesystem::create_symlink(target, linkName);
    ASSERT_EQ(::chmod(shared.c_str(), GetParam().folderMode), 0);
    // Only root can change these owners, so the cases that need another owner are skipped without
    // it, while cases with neither flag run for any user.
    if ((GetParam().othersLink && ::lchown(linkName.c_str(), kOtherUser, kOtherGroup) != 0) ||
        (GetParam().othersFolder && ::chown(shared.c_str(), kOtherUser, kOtherGroup) != 0)) {
        GTEST_SKIP() << "giving a link or folder another owner needs root";
    }

    if (GetParam().followed) {
        save(linkName);
        EXPECT_EQ(readFile(target), savedContents());
    } else {
        try {
            save(linkName);
            ADD_FAILURE() << "no FileError";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot create file " + linkName + ": " + linkName +
                          " is a symbolic link that another user put in a shared folder, and a save does not "
                          "follow it. Save under another name.");
        }
        EXPECT_EQ(readFile(target), kEarlierContents);
    }
    // In every case the link itself survives, and the shared folder holds only it: no temporary
    // file beside it, and no regular file in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(linkName));
    EXPECT_EQ(TemporaryFolder::entriesOf(shared), std::vector<std::string>{"link.s19"});
}

// Refusal comes only when all of these hold: the link belongs to another user, the folder is
// sticky and writable by group or world, and the link's owner differs from the folder's owner, as
// in the last case, where both belong to kOtherUser and the link is followed.
INSTANTIATE_TEST_SUITE_P(
    Owners, LinkInFolder,
    ::testing::Values(LinkCase{"OwnLinkInPrivateFolder", false, 0755, false, true},
                      LinkCase{"OwnLinkInStickySharedFolder", false, 01777, false, true},
                      LinkCase{"OthersLinkInPrivateFolder", true, 0755, false, true},
                      LinkCase{"OthersLinkInSharedFolderWithoutStickyBit", true, 0777, false, true},
                      LinkCase{"OthersLinkInStickyWorldWritableFolder", true, 01777, false, false},
                      LinkCase{"OthersLinkInStickyGroupWritableFolder", true, 01770, false, false},
                      LinkCase{"LinkOfTheFolderOwnerInStickySharedFolder", true, 01777, true, true}),
    [](const ::testing::TestParamInfo<LinkCase>& paramInfo) { return paramInfo.param.name; });

// own.s19 is this process's link in a private folder and would be followed on its own, but it
// points at planted.s19, another user's link in a sticky world-writable folder, so the save must
// be refused because of the second link in the chain.
TEST(LinkChain, EveryLinkOfAChainIsChecked) {
    TemporaryFolder folder;
    const std::string target = folder.file("target.s19");
    writeFile(target, kEarlierContents);
    const std::filesystem::path shared = folder.path() / "shared";
    std::filesystem::create_directory(shared);
    const std::string planted = (shared / "planted.s19").string();
    const std::string own = folder.file("own.s19");
    std::filesystem::create_symlink(target, planted);
    std::filesystem::create_symlink(planted, own);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    if (::lchown(planted.c_str(), kOtherUser, kOtherGroup) != 0) {
        GTEST_SKIP() << "giving a link another owner needs root";
    }
    EXPECT_THROW(save(own), FileError);
    EXPECT_EQ(readFile(target), kEarlierContents);
}

// A mode set on the earlier file before the save must still be on it afterwards.
TEST(Writer, ReplacedFileKeepsItsPermissions) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("saved.s19");
    writeFile(fileName, "old");
    ASSERT_EQ(::chmod(fileName.c_str(), 0640), 0);
    WriteS19File(patternImage(), fileName, 0xE000, 32);
    struct stat status {};
    ASSERT_EQ(::stat(fileName.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace srec::test
