// SPDX-License-Identifier: MIT
// The library's own words for its result codes: every code has its name, what it means and what to do,
// and a code that the library does not know still gets texts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include "uQV8DFU.h"

namespace {

struct NamedCode {
    std::uint32_t code;
    const char* name;
};

constexpr NamedCode kCodes[] = {
    {QVDFU_SUCCESS, "QVDFU_SUCCESS"},
    {QVDFU_ERROR_NO_SUCH_DEVICE, "QVDFU_ERROR_NO_SUCH_DEVICE"},
    {QVDFU_ERROR_INVALID_ARGUMENT, "QVDFU_ERROR_INVALID_ARGUMENT"},
    {QVDFU_ERROR_NOT_OPEN, "QVDFU_ERROR_NOT_OPEN"},
    {QVDFU_ERROR_DEVICE_GONE, "QVDFU_ERROR_DEVICE_GONE"},
    {QVDFU_ERROR_STALL, "QVDFU_ERROR_STALL"},
    {QVDFU_ERROR_TIMEOUT, "QVDFU_ERROR_TIMEOUT"},
    {QVDFU_ERROR_IO, "QVDFU_ERROR_IO"},
    {QVDFU_ERROR_ACCESS_DENIED, "QVDFU_ERROR_ACCESS_DENIED"},
    {QVDFU_ERROR_BUSY, "QVDFU_ERROR_BUSY"},
    {QVDFU_ERROR_NO_DFU_INTERFACE, "QVDFU_ERROR_NO_DFU_INTERFACE"},
    {QVDFU_ERROR_SHORT_TRANSFER, "QVDFU_ERROR_SHORT_TRANSFER"},
    {QVDFU_ERROR_NO_MEMORY, "QVDFU_ERROR_NO_MEMORY"},
    {QVDFU_ERROR_NOT_AVAILABLE, "QVDFU_ERROR_NOT_AVAILABLE"},
    {QVDFU_ERROR_TOO_MANY_OPEN, "QVDFU_ERROR_TOO_MANY_OPEN"},
    {QVDFU_ERROR_OTHER, "QVDFU_ERROR_OTHER"},
};

// A text that a program can print as a sentence of its own.
bool isSentence(const std::string& text) {
    return !text.empty() && std::isupper(static_cast<unsigned char>(text.front())) && text.back() == '.';
}

TEST(ErrorDescriptions, EveryCodeHasItsNameAMeaningAndARemedy) {
    std::set<std::string> meanings;
    for (const NamedCode& c : kCodes) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(QVDFU_GetErrorName(c.code), c.name);
        std::string meaning = QVDFU_GetErrorMeaning(c.code);
        EXPECT_TRUE(isSentence(meaning)) << meaning;
        EXPECT_TRUE(meanings.insert(meaning).second) << "two codes mean the same: " << meaning;
        std::string remedy = QVDFU_GetErrorRemedy(c.code);
        if (c.code == QVDFU_SUCCESS) {
            EXPECT_EQ(remedy, "");
        } else {
            EXPECT_TRUE(isSentence(remedy)) << remedy;
        }
    }
}

TEST(ErrorDescriptions, ACodeThatTheLibraryDoesNotKnowStillGetsTexts) {
    for (std::uint32_t code : {0u, 0x12340010u, 0x1234FFFFu, 0x00C0FFEEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        EXPECT_STREQ(QVDFU_GetErrorName(code), "unknown code");
        EXPECT_TRUE(isSentence(QVDFU_GetErrorMeaning(code)));
        EXPECT_TRUE(isSentence(QVDFU_GetErrorRemedy(code)));
    }
}

}  // namespace
