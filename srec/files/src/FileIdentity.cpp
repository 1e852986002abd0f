// SPDX-License-Identifier: MIT
#include "FileIdentity.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srec::files {

namespace {

// The bytes that `query(buffer, size)`, a getxattr or listxattr call, returns: asked first for their
// size, then for the bytes, and again where they grew in between. Nothing, with errno set, on failure.
template <typename Query>
std::optional<std::vector<char>> queryBytes(const Query& query) {
    for (;;) {
        const ssize_t size = query(nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::vector<char> bytes(static_cast<std::size_t>(size));
        const ssize_t got = query(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
}

bool copyAttributes(const std::filesystem::path& existing, int descriptor) {
    const std::optional<std::vector<char>> names = queryBytes(
        [&](char* buffer, std::size_t size) { return ::listxattr(existing.c_str(), buffer, size); });
    if (!names) {
        // A filesystem without extended attributes has none to keep.
        return errno == ENOTSUP;
    }
    for (std::size_t start = 0; start < names->size();) {
        const char* name = names->data() + start;
        start += std::string_view(name).size() + 1;
        const std::optional<std::vector<char>> value = queryBytes(
            [&](char* buffer, std::size_t size) { return ::getxattr(existing.c_str(), name, buffer, size); });
        if (!value || ::fsetxattr(descriptor, name, value->data(), value->size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool copyFileIdentity(const std::filesystem::path& existing, const struct stat& status, int descriptor) {
    // The owner first: changing it clears the set-user-ID and set-group-ID bits that the mode restores.
    struct stat created {};
    if (::fstat(descriptor, &created) != 0) {
        return false;
    }
    if ((created.st_uid != status.st_uid || created.st_gid != status.st_gid) &&
        ::fchown(descriptor, status.st_uid, status.st_gid) != 0) {
        return false;
    }
    // The attributes last: an access control list also sets the group bits of the mode.
    return ::fchmod(descriptor, status.st_mode & 07777) == 0 && copyAttributes(existing, descriptor);
}

}  // namespace srec::files
