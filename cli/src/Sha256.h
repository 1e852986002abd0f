// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace cli {

// SHA-256 (FIPS 180-4) over bytes given in pieces: the station's record names the image it wrote by
// its digest. Small and self-contained, so that the program needs no cryptography library on any
// system.
class Sha256 {
  public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given; the object is spent afterwards.
    Digest finish();

    // The digest as 64 lower-case hex digits, as sha256sum prints it.
    static std::string hex(const Digest& digest);

  private:
    void compressBlock(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingLength_ = 0;
    std::uint64_t totalLength_ = 0;
};

}  // namespace cli
