// SPDX-License-Identifier: MIT
// A line's address: what libpq reads is taken, and one that carries a password is refused without
// showing it.
#include <gtest/gtest.h>

#include "line/LineAddress.h"
#include "line/LineError.h"

namespace {

struct AddressCase {
    const char* name;
    const char* text;
    // Empty: taken; else a part of the refusal's message.
    const char* refusal;
};

class Addresses : public testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, AreTakenOrRefusedWithTheReason) {
    const AddressCase& c = GetParam();
    if (std::string(c.refusal).empty()) {
        EXPECT_EQ(line::LineAddress(c.text).text(), c.text);
        return;
    }
    try {
        line::LineAddress address(c.text);
        FAIL() << "taken: " << c.text;
    } catch (const line::LineError& error) {
        EXPECT_EQ(error.fault(), line::LineFault::BadAddress);
        const std::string said = error.what();
        EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
        EXPECT_EQ(said.find("s3cret"), std::string::npos) << "the password is shown: " << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineAddress, Addresses,
    testing::Values(
        AddressCase{"AUrl", "postgresql://line-db.example/production", ""},
        AddressCase{"AUrlWithUserAndPort", "postgresql://station@line-db.example:5433/production", ""},
        AddressCase{"AUrlOfASocketFolder", "postgresql://%2Fvar%2Frun%2Fpostgresql/production", ""},
        AddressCase{"AConnectionString", "host=line-db.example dbname=production user=station", ""},
        AddressCase{"APasswordFileNamed", "host=db dbname=line passfile=/etc/vondrel/pgpass", ""},
        AddressCase{"APasswordInAUrl", "postgresql://station:s3cret@line-db.example/production",
                    "carries a password"},
        AddressCase{"APasswordAsAUrlParameter", "postgresql://line-db.example/production?password=s3cret",
                    "carries a password"},
        AddressCase{"APasswordInAConnectionString", "host=db dbname=line password=s3cret",
                    "put it into ~/.pgpass"},
        AddressCase{"AClientKeysPassword", "host=db dbname=line sslpassword=s3cret", "carries a sslpassword"},
        AddressCase{"AnEmptyValue", "", "not an empty value"},
        AddressCase{"BlanksOnly", "  ", "not an empty value"},
        AddressCase{"AnUnknownKeyword", "host=db databse=line password=s3cret", "does not parse"},
        AddressCase{"AnUnknownUrlParameter", "postgresql://station:s3cret@db/line?colour=red",
                    "does not parse"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
