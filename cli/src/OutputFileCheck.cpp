// SPDX-License-Identifier: MIT
#include "OutputFileCheck.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "srec/ImageFile.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace cli {
namespace {

namespace fs = std::filesystem;

// Every refusal goes through here, so each failure is an srec::FileError naming the file and the
// system's reason.
[[noreturn]] void cannotCreate(const std::string& fileName, std::error_code reason) {
    throw srec::FileError("Cannot create file " + fileName + ": " + reason.message());
}

// Whether this user may write to the file or folder. On Windows the file's access control lists decide
// that, which only an attempt would tell: there the save reports it.
void checkWritable([[maybe_unused]] const std::string& fileName, [[maybe_unused]] const fs::path& path,
                   [[maybe_unused]] bool folder) {
#ifndef _WIN32
    // A new file needs write and search permission on its folder; an existing file needs write
    // permission on itself only.
    if (::access(path.c_str(), folder ? W_OK | X_OK : W_OK) != 0) {
        cannotCreate(fileName, std::error_code(errno, std::generic_category()));
    }
#endif
}

}  // namespace

void checkOutputFile(const std::string& fileName) {
    if (srec::formatOfFileName(fileName) != srec::ImageFormat::SRecord) {
        throw srec::ImageFileError(fileName, 0, "images are saved as S-records only",
                                   "Name the file with .s19, .srec or .mot.");
    }
    // The name's bytes are taken as UTF-8, not as the narrow code page.
    const fs::path path(std::u8string(fileName.begin(), fileName.end()));
    std::error_code error;
    // This does not follow a link, so a link itself is seen and left to the save.
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_symlink(status)) {
        return;
    }
    if (fs::exists(status)) {
        if (fs::is_directory(status)) {
            cannotCreate(fileName, std::make_error_code(std::errc::is_a_directory));
        }
        checkWritable(fileName, path, false);
        return;
    }
    // A bare name such as "flash.s19" checks the current folder; "out/flash.s19" checks "out".
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const fs::file_status folderStatus = fs::status(folder, error);
    // A missing folder ends here with the system's reason, such as "No such file or directory".
    if (error) {
        cannotCreate(fileName, error);
    }
    // The parent exists but is not a folder.
    if (!fs::is_directory(folderStatus)) {
        cannotCreate(fileName, std::make_error_code(std::errc::not_a_directory));
    }
    checkWritable(fileName, folder, true);
}

}  // namespace cli
