// SPDX-License-Identifier: MIT
#include "Sha256.h"

#include <algorithm>
#include <bit>

namespace cli {
namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr std::array<std::uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// 64 bytes, the 16 big-endian words that each compression reads.
constexpr std::size_t kBlockLength = 64;
// The message length at the end of the last block: 64 bits.
constexpr std::size_t kLengthFieldLength = 8;

// SHA-256 reads its words most significant byte first, whatever the byte order of the machine.
std::uint32_t bigEndianWord(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

// Expands the block's 16 words into 64 schedule words, runs 64 rounds on a copy of the state, then
// adds the results back; the unsigned sums wrap modulo 2^32, as the algorithm needs.
void Sha256::compressBlock(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> schedule{};
    for (std::size_t i = 0; i < 16; ++i) {
        schedule[i] = bigEndianWord(block + 4 * i);
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            std::rotr(schedule[i - 15], 7) ^ std::rotr(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
        const std::uint32_t s1 =
            std::rotr(schedule[i - 2], 17) ^ std::rotr(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    // A copy: state_ changes only at the end, when the worked words are added to it.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t temporary1 = h + sum1 + choice + kRoundConstants[i] + schedule[i];
        const std::uint32_t sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t temporary2 = sum0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + temporary1;
        d = c;
        c = b;
        b = a;
        a = temporary1 + temporary2;
    }
    const std::array<std::uint32_t, 8> worked = {a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < state_.size(); ++i) {
        state_[i] += worked[i];
    }
}

// Keeps a partial block in pending_ and compresses each time it reaches 64 bytes: 100 bytes given
// to an empty hash compress 64 and leave 36 pending.
void Sha256::update(std::span<const std::uint8_t> bytes) {
    totalLength_ += bytes.size();
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), kBlockLength - pendingLength_);
        std::copy_n(bytes.begin(), taken, pending_.begin() + static_cast<std::ptrdiff_t>(pendingLength_));
        pendingLength_ += taken;
        bytes = bytes.subspan(taken);
        if (pendingLength_ == kBlockLength) {
            compressBlock(pending_.data());
            pendingLength_ = 0;
        }
    }
}

Sha256::Digest Sha256::finish() {
    // Taken before the padding, which goes through update and would add its own bytes to
    // totalLength_.
    const std::uint64_t lengthInBits = totalLength_ * 8;
    // A one bit, zeros up to the length field, and the length in bits, big-endian.
    const std::uint8_t marker = 0x80;
    update(std::span(&marker, 1));
    const std::uint8_t zero = 0;
    // Zeros until 56 bytes are pending. When the marker leaves 57 to 63 pending, the zeros first
    // complete and compress that block and go on to 56 in a new one: after 60 bytes of message, 3
    // zeros and then 56 more.
    while (pendingLength_ != kBlockLength - kLengthFieldLength) {
        update(std::span(&zero, 1));
    }
    std::array<std::uint8_t, kLengthFieldLength> length{};
    for (std::size_t i = 0; i < length.size(); ++i) {
        length[i] = static_cast<std::uint8_t>(lengthInBits >> (8 * (length.size() - 1 - i)));
    }
    // Brings pending_ to 64, so the last block is compressed here.
    update(length);
    Digest digest{};
    // Each state word becomes four bytes, most significant first.
    for (std::size_t i = 0; i < state_.size(); ++i) {
        for (std::size_t byte = 0; byte < 4; ++byte) {
            digest[4 * i + byte] = static_cast<std::uint8_t>(state_[i] >> (8 * (3 - byte)));
        }
    }
    return digest;
}

// High nibble first: the byte 0Fh gives "0f".
std::string Sha256::hex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

}  // namespace cli
