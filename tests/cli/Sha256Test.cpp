// SPDX-License-Identifier: MIT
// The station's SHA-256 against the standard's test vectors, with the input given whole and in
// pieces that cross the 64-byte blocks.
#include <gtest/gtest.h>

#include <string>

#include "Sha256.h"

namespace {

std::string digestOf(const std::string& text, std::size_t piece) {
    cli::Sha256 digest;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::string part = text.substr(at, piece);
        digest.update(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
    }
    return cli::Sha256::hex(digest.finish());
}

struct Vector {
    std::string message;
    const char* digest;
};

TEST(Sha256, GivesTheStandardDigestsWholeAndInPieces) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
         "mnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& vector : vectors) {
        for (std::size_t piece : {std::size_t{1000000}, std::size_t{1}, std::size_t{63}, std::size_t{65}}) {
            if (vector.message.size() > 1000 && piece == 1) {
                continue;  // a million single bytes add nothing to what the short messages show
            }
            EXPECT_EQ(digestOf(vector.message, piece), vector.digest)
                << vector.message.substr(0, 20) << " in pieces of " << piece;
        }
    }
}

}  // namespace
