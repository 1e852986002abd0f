// SPDX-License-Identifier: MIT
#include "PackagePlace.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <system_error>

#include "SystemText.h"

namespace driverpackage {
namespace {

// Keeps the installed driver package's place on disk and its record in the registry. packageFolder
// derives the folder under the ProgramData known folder. preparedPackageFolder creates the parent
// and then the folder, each with the same protected access list, and removePackageFolder deletes
// them again. readRecord, writeRecord and removeRecord handle three string values under one key in
// the 64-bit registry view, so a 32-bit build uses the same place as a 64-bit one.
constexpr wchar_t kRecordKey[] = L"SOFTWARE\\Vondrel\\Driver";
constexpr wchar_t kPublishedNameValue[] = L"PublishedName";
constexpr wchar_t kThumbprintValue[] = L"Certificate";
constexpr wchar_t kHardwareIdsValue[] = L"HardwareIds";
// Full control for the system and the administrators, read for users; nothing inherited from above.
constexpr wchar_t kFolderSecurity[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

// The error code is passed in rather than read here, because SetNamedSecurityInfoW returns its
// code instead of setting the last error.
StepFailure folderFailure(const std::filesystem::path& folder, DWORD error) {
    return {"package folder", utf8Of(folder.wstring()) + " cannot be prepared: " + systemErrorText(error),
            "run the command as administrator"};
}

// Makes `folder` (or takes the one there) with the folder's security.
void prepareFolder(const std::filesystem::path& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kFolderSecurity, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        throw folderFailure(folder, GetLastError());
    }
    const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    if (CreateDirectoryW(folder.c_str(), &attributes)) {
        return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        throw folderFailure(folder, GetLastError());
    }
    // There already, perhaps made by someone else: it gets the same security.
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL access = nullptr;
    // Takes the access list back out of the same descriptor, so an existing folder gets exactly
    // the rules a new one would. The list points into descriptor, so descriptor must stay alive
    // until the call below returns.
    GetSecurityDescriptorDacl(descriptor, &present, &access, &defaulted);
    // The protected flag stops the folder from inheriting entries from its parent. Owner, group
    // and audit list are not among the flags, so they stay unchanged.
    const DWORD result = SetNamedSecurityInfoW(
        const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, access, nullptr);
    if (result != ERROR_SUCCESS) {
        throw folderFailure(folder, result);
    }
}

// Reads a REG_SZ value in two calls, size first and then data. A missing value, a value of another
// type or a failed read all give an empty string.
std::wstring readValue(HKEY key, const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return {};
    }
    // size counts bytes including the terminating null, so "ab" reports 6 bytes and gets a buffer
    // of 3 characters; the resize below drops the terminator.
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

}  // namespace

std::filesystem::path packageFolder() {
    wchar_t* raw = nullptr;
    // raw goes to the unique_ptr before the result is checked, so it is freed on success and
    // failure alike; on failure the fixed path is used.
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &raw);
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> data(raw, &CoTaskMemFree);
    const std::filesystem::path programData =
        SUCCEEDED(result) ? std::filesystem::path(raw) : std::filesystem::path(L"C:\\ProgramData");
    return programData / L"Vondrel" / L"driver";
}

// Parent before child: CreateDirectoryW makes one level only, so the folder itself could not be
// made while its parent is missing.
std::filesystem::path preparedPackageFolder() {
    const std::filesystem::path folder = packageFolder();
    prepareFolder(folder.parent_path());
    prepareFolder(folder);
    return folder;
}

// Errors go into one error_code and are ignored. Only whether the driver folder still exists
// decides the result, so a parent folder that stays does not count as a failure.
bool removePackageFolder() {
    std::error_code error;
    const std::filesystem::path folder = packageFolder();
    std::filesystem::remove_all(folder, error);
    // The Vondrel folder goes too when nothing else is in it.
    std::filesystem::remove(folder.parent_path(), error);
    return !std::filesystem::exists(folder);
}

std::optional<InstalledRecord> readRecord() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    InstalledRecord record{utf8Of(readValue(key, kPublishedNameValue)),
                           utf8Of(readValue(key, kThumbprintValue)),
                           utf8Of(readValue(key, kHardwareIdsValue))};
    RegCloseKey(key);
    return record;
}

// Creates the key when it is missing, then writes the three values in order. After the first
// failure the remaining writes are skipped, and result keeps that failure's code for the message.
void writeRecord(const InstalledRecord& record) {
    HKEY key = nullptr;
    LSTATUS result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, nullptr, 0,
                                     KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    for (const auto& [name, value] : {std::pair{kPublishedNameValue, wideOf(record.publishedName)},
                                      std::pair{kThumbprintValue, wideOf(record.thumbprint)},
                                      std::pair{kHardwareIdsValue, wideOf(record.hardwareIds)}}) {
        if (result == ERROR_SUCCESS) {
            // The byte count includes the terminating null: the 9-character name oem12.inf is
            // written as (9 + 1) × 2 = 20 bytes.
            result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        }
    }
    if (key != nullptr) {
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS) {
        throw StepFailure{"record",
                          "the driver package cannot be recorded in the registry: " +
                              systemErrorText(static_cast<DWORD>(result)),
                          "run the command as administrator"};
    }
}

// Results are ignored. RegDeleteKeyExW does not delete a key that still has subkeys, so the record
// key must go first, and its parent is removed only when it is empty.
void removeRecord() {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, KEY_WOW64_64KEY, 0);
    // The Vondrel key goes too when nothing else is in it.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vondrel", KEY_WOW64_64KEY, 0);
}

}  // namespace driverpackage
