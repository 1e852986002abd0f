// SPDX-License-Identifier: MIT
// A station's records as rows of the line's table: what each row takes from a record, and the records
// that give no row.
#include <gtest/gtest.h>

#include "line/BoardRows.h"

namespace {

using Json = nlohmann::ordered_json;

Json startedRecord() {
    return Json::parse(R"({"event":"started","board":"1-4.2","time":"2026-03-01T08:15:02.125Z","serial":1001,
        "image":"ab12","host":"bench-pc","station_started":"2026-03-01T08:00:00.000Z","sequence":3,
        "station":"bench-1"})");
}

Json resultRecord() {
    Json record = startedRecord();
    record["event"] = "result";
    record["time"] = "2026-03-01T08:15:05.500Z";
    record["outcome"] = "failed";
    record["exit_code"] = 1;
    record["file"] = "fw.s19";
    record["message"] = "QVDFU_Dnload failed";
    return record;
}

TEST(BoardRows, AStartedRecordGivesItsKeyAndStart) {
    const std::optional<line::StartedRow> row = line::startedRowOf(startedRecord(), "fw.s19");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->key.station, "bench-1");
    EXPECT_EQ(row->key.host, "bench-pc");
    EXPECT_EQ(row->key.stationStarted, "2026-03-01T08:00:00.000Z");
    EXPECT_EQ(row->key.sequence, 3);
    EXPECT_EQ(row->board, "1-4.2");
    EXPECT_EQ(row->serial, 1001);
    EXPECT_EQ(row->firmware, "fw.s19");
    EXPECT_EQ(row->imageSha256, "ab12");
    EXPECT_EQ(row->startedAt, "2026-03-01T08:15:02.125Z");
}

TEST(BoardRows, AResultGivesItsOutcomeAndTheWholeRecordAsDetail) {
    const std::optional<line::OutcomeRow> row = line::outcomeRowOf(resultRecord());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->outcome, "failed");
    EXPECT_EQ(row->exitCode, 1);
    EXPECT_EQ(row->endedAt, "2026-03-01T08:15:05.500Z");
    EXPECT_EQ(row->started.firmware, "fw.s19");
    EXPECT_EQ(Json::parse(row->detail), resultRecord());
}

// PostgreSQL's texts hold no NUL and only valid UTF-8; the record's own lines replace such bytes too.
TEST(BoardRows, TextsThatTheDatabaseCannotHoldBecomeReplacementCharacters) {
    Json record = resultRecord();
    record["message"] = std::string("a\0b", 3);
    record["board"] = "1-\xFF";
    const std::optional<line::OutcomeRow> row = line::outcomeRowOf(record);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->started.board, "1-\xEF\xBF\xBD");
    EXPECT_EQ(Json::parse(row->detail)["message"],
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(row->detail.find("\\u0000"), std::string::npos) << row->detail;
}

struct Unusable {
    const char* name;
    const char* field;
    Json value;  // null: the field is left out
};

class UnusableRecords : public testing::TestWithParam<Unusable> {};

TEST_P(UnusableRecords, GiveNoRow) {
    Json record = resultRecord();
    if (GetParam().value.is_null()) {
        record.erase(GetParam().field);
    } else {
        record[GetParam().field] = GetParam().value;
    }
    EXPECT_FALSE(line::outcomeRowOf(record));
}

INSTANTIATE_TEST_SUITE_P(BoardRows, UnusableRecords,
                         testing::Values(Unusable{"WithoutAStation", "station", nullptr},
                                         Unusable{"WithAnEmptyStation", "station", ""},
                                         Unusable{"WithoutASequence", "sequence", nullptr},
                                         Unusable{"WithATextForASequence", "sequence", "3"},
                                         Unusable{"WithANumberBeyondABigint", "serial", 9223372036854775808u},
                                         Unusable{"WithANegativeNumber", "serial", -1},
                                         Unusable{"WithoutAnOutcome", "outcome", nullptr},
                                         Unusable{"WithoutATime", "time", nullptr}),
                         [](const auto& test) { return std::string(test.param.name); });

// A board refused before its number: its serial is null, which the row keeps.
TEST(BoardRows, ANullNumberIsNone) {
    Json record = resultRecord();
    record["serial"] = nullptr;
    const std::optional<line::OutcomeRow> row = line::outcomeRowOf(record);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->started.serial);
}

}  // namespace
