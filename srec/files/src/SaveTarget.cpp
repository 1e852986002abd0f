// SPDX-License-Identifier: MIT
#include "SaveTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "srec/FileError.h"

namespace srec::files {

namespace {

// As many links in a row as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinksInARow = 40;

// The kernel's protected_symlinks rule, which here also counts a group-writable sticky folder as shared:
// there, too, another user may have planted the link to make the save replace a file of their choice.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    const bool sharedFolder = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
    return link.st_uid == ::geteuid() || !sharedFolder || folder.st_uid == link.st_uid;
}

}  // namespace

std::filesystem::path folderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::filesystem::path saveTargetOf(const std::string& fileName) {
    std::filesystem::path path = fileName;
    for (int link = 0; link < kMaxLinksInARow; ++link) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        const std::filesystem::path folder = folderOf(path);
        struct stat folderStatus {};
        if (::stat(folder.c_str(), &folderStatus) != 0) {
            break;
        }
        if (!mayFollow(status, folderStatus)) {
            throw FileError(
                "Cannot create file " + fileName + ": " + path.string() +
                " is a symbolic link that another user put in a shared folder, and a save does not "
                "follow it. Save under another name.");
        }
        std::error_code error;
        const std::filesystem::path destination = std::filesystem::read_symlink(path, error);
        if (error) {
            break;
        }
        path = destination.is_absolute() ? destination : folder / destination;
    }
    throw FileError("Cannot create file " + fileName);
}

}  // namespace srec::files
