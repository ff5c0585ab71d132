/*
 * Checks the text form of a tracking entry, and the constants and endpoint settings around it. A
 * record is 13 fields joined by ':' and closed by '^', in the order reference id, k, p, c, o, f,
 * g, s, b, cc, oppId, co, tfv; the number t is not part of it. An entry writes that text, the
 * static readers rebuild an entry from it, and setters replace single fields. Comparing whole
 * records shows at once when a field is out of place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/configProvider/VornSettings.h"
#include "core/vitals/VitalConstants.h"
#include "core/vitals/track/NumberFormatException.h"
#include "core/vitals/track/TrackConstants.h"
#include "core/vitals/track/TrackingEntry.h"

using VornCore::TrackingEntry;

namespace {

// Takes the fields that vary between tests; the other text fields, rid included, stay empty.
std::shared_ptr<TrackingEntry> entry(std::string k, std::string p, std::string c, int64_t cc, int32_t t = 7) {
    return std::make_shared<TrackingEntry>(std::move(k), std::move(p), std::move(c), "", "", "", "", "", "",
                                           cc, "", t, "", "");
}

// Every field distinct, so that the record shows each one's place.
std::shared_ptr<TrackingEntry> everyField() {
    // The constructor's order is not the record's: it takes co, oppId, cc, b, while the record
    // holds b, cc, oppId, co.
    return std::make_shared<TrackingEntry>("K", "P", "C", "O", "F", "G", "S", "CO", "OPP", 42, "B", 9, "RID",
                                           "TFV");
}

}  // namespace

TEST(TrackingRecord, WritesFieldsInRecordOrderWithTheRefIdFirst) {
    // Empty fields keep their separators, since the reader goes by position. Here o, f, g, s and b
    // are empty, which puts six colons between c and cc, and the three colons after cc stand
    // before oppId, co and tfv.
    EXPECT_EQ(entry("level", "start", "1", 1700000000)->getCompressedEntryWithRefId("R"),
              "R:level:start:1::::::1700000000:::^");
    EXPECT_EQ(everyField()->getCompressedEntryWithRefId("REF"), "REF:K:P:C:O:F:G:S:B:42:OPP:CO:TFV^");
    EXPECT_EQ(entry("a", "", "", -5)->getCompressedEntryWithRefId(""), ":a::::::::-5:::^");
}

TEST(TrackingRecord, ReadsBackWhatItWroteWithNumberOne) {
    auto read =
        TrackingEntry::requireDecompressedEntryWithRefId(everyField()->getCompressedEntryWithRefId("REF"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rid(), "REF");
    EXPECT_EQ(read->getCompressedEntryWithRefId(read->rid()), "REF:K:P:C:O:F:G:S:B:42:OPP:CO:TFV^");
    // The entry had 9, but t is not in the record, so the reader fills in 1.
    EXPECT_EQ(read->t(), 1);
    // rid is left out because the record carried REF in place of RID, and cc because get() gives
    // no numbers.
    for (std::string key : {"k", "p", "c", "o", "f", "g", "s", "co", "oppId", "b", "tfv"}) {
        EXPECT_EQ(read->get(key), everyField()->get(key)) << key;
    }
    EXPECT_EQ(read->cc(), 42);

    auto negative = TrackingEntry::requireDecompressedEntryWithRefId(
        entry("a", "", "", -5)->getCompressedEntryWithRefId("R"));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->cc(), -5);
}

TEST(TrackingRecord, ReaderCases) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        // Expected: "null", "failure", or the entry written back with its own rid.
        std::string expected;
        std::string tfv = "";
    };
    // The text is cut at the first '^' and split at ':'. Fewer than 12 fields give null; a missing
    // thirteenth becomes an empty tfv, and later ones are dropped. With enough fields, field 9
    // counted from 0 must be a signed 64-bit number, or the reader throws. A colon inside b moves
    // x into that place, and 9223372036854775808 is one above the largest value.
    const std::vector<Case> cases = {
        {"first of two records", "R:a:b:c:o:f:g:s:b:1:op:co:t^X:y:::::::::2:::^",
         "R:a:b:c:o:f:g:s:b:1:op:co:t^", "t"},
        {"no terminator reads the whole text", "R:a:::::::b:3:::", "R:a:::::::b:3:::^"},
        {"exactly 12 fields has no tfv", "R:a:::::::b:3::co", "R:a:::::::b:3::co:^"},
        {"fields after the thirteenth are ignored", "R:a:::::::b:3:::tv:extra:more^", "R:a:::::::b:3:::tv^",
         "tv"},
        {"plus sign", "R:a:::::::b:+7:::^", "R:a:::::::b:7:::^"},
        {"a caret inside a field ends the record", "R:a^b:::::::1:::^", "null"},
        {"11 fields", "R:a::::::b:3::^", "null"},
        {"empty text", "", "null"},
        {"absent text", std::nullopt, "null"},
        {"empty cc", "R:a:::::::b::::^", "failure"},
        {"cc 12a", "R:a:::::::b:12a:::^", "failure"},
        {"cc beyond 64 bits", "R:a:::::::b:9223372036854775808:::^", "failure"},
        {"cc two signs", "R:a:::::::b:+-5:::^", "failure"},
        {"a colon in b shifts cc", "R:a:::::::1:x:5:::^", "failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected == "failure") {
            EXPECT_THROW(TrackingEntry::requireDecompressedEntryWithRefId(c.text),
                         VornCore::NumberFormatException);
            continue;
        }
        auto read = TrackingEntry::requireDecompressedEntryWithRefId(c.text);
        if (c.expected == "null") {
            EXPECT_EQ(read, nullptr);
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getCompressedEntryWithRefId(read->rid()), c.expected);
        EXPECT_EQ(read->tfv(), c.tfv);
    }
    // The extreme 64-bit values are numbers.
    EXPECT_EQ(TrackingEntry::requireDecompressedEntryWithRefId("R:a:::::::b:-9223372036854775808:::^")->cc(),
              INT64_MIN);
}

// This reader turns the strict one's exception into null and a single log line. What follows the
// last colon is the exception's message, which is empty here.
TEST(TrackingRecord, HostReaderLogsAndGivesNullForABadNumber) {
    VornTest::LogCapture log;
    EXPECT_EQ(TrackingEntry::getDecompressedEntryWithRefId(std::string("R:a:::::::b:x:::^")), nullptr);
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "[Vorn>vorn.track] => getDecompressedEntryWithRefId failed: VornCore::NumberFormatException: "}));
    EXPECT_TRUE(TrackingEntry::getDecompressedEntryWithRefId(std::string("R:a:::::::b:1:::^")));
}

TEST(TrackingRecord, GetNamesOnlyTextFields) {
    auto e = everyField();
    // cc and t are numbers, so their keys give an empty text, just as an unknown key does. Keys
    // are case-sensitive: K is not k.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"k", "K"}, {"p", "P"},   {"c", "C"},       {"o", "O"}, {"f", "F"},     {"g", "G"},
        {"s", "S"}, {"co", "CO"}, {"oppId", "OPP"}, {"b", "B"}, {"rid", "RID"}, {"tfv", "TFV"},
        {"cc", ""}, {"t", ""},    {"K", ""},        {"", ""},
    };
    for (const auto& [key, value] : cases) EXPECT_EQ(e->get(key), value) << key;
}

// Each setter replaces its own field only, whether the new text is shorter, longer or empty, the
// field first, in the middle or last; one may be set from another field of the same entry.
TEST(TrackingRecord, SettersReplaceOnlyTheirField) {
    struct SetCase {
        const char* name;
        void (*set)(TrackingEntry&);
        const char* record;
    };
    // The value coins:250 holds a separator and is written as it stands, and the fields set after
    // it must still land in their own places. The time stamp case shrinks cc from 13 characters to
    // 2.
    const SetCase cases[] = {
        {"first field longer", [](TrackingEntry& e) { e.setK("level_end"); },
         "REF:level_end:P:C:O:F:G:S:B:42:OPP:CO:TFV^"},
        {"middle field emptied", [](TrackingEntry& e) { e.setO(""); }, "REF:K:P:C::F:G:S:B:42:OPP:CO:TFV^"},
        {"last field longer", [](TrackingEntry& e) { e.setTfv("filtered-by-country"); },
         "REF:K:P:C:O:F:G:S:B:42:OPP:CO:filtered-by-country^"},
        {"empty field filled, then others",
         [](TrackingEntry& e) {
             e.setCo("");
             e.setCo("coins:250");
             e.setOppId("x");
             e.setB("1042");
         },
         "REF:K:P:C:O:F:G:S:1042:42:x:coins:250:TFV^"},
        {"set from a field of its own", [](TrackingEntry& e) { e.setP(e.rid()); },
         "REF:K:RID:C:O:F:G:S:B:42:OPP:CO:TFV^"},
        {"time stamp longer, then negative",
         [](TrackingEntry& e) {
             e.setCc(1700000000123);
             e.setCc(-7);
         },
         "REF:K:P:C:O:F:G:S:B:-7:OPP:CO:TFV^"},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entry for each case, so that no change carries over into the next.
        const auto e = everyField();
        c.set(*e);
        EXPECT_EQ(e->getCompressedEntryWithRefId("REF"), c.record);
        // The reference id passed in replaces field 0 in the returned text; the entry's own rid
        // stays.
        EXPECT_EQ(e->rid(), "RID");
        EXPECT_EQ(e->t(), 9);
        // The stored record is the same with the entry's own rid in field 0.
        EXPECT_EQ(e->compressedEntry(), e->getCompressedEntryWithRefId(e->rid()));
    }
    // A new rid moves every field behind it.
    const auto e = everyField();
    e->setRid("R-2");
    EXPECT_EQ(e->compressedEntry(), "R-2:K:P:C:O:F:G:S:B:42:OPP:CO:TFV^");
    EXPECT_EQ(e->getCompressedEntryWithRefId(""), ":K:P:C:O:F:G:S:B:42:OPP:CO:TFV^");
    EXPECT_EQ(e->k(), "K");
    EXPECT_EQ(e->tfv(), "TFV");
    EXPECT_EQ(e->cc(), 42);
}

TEST(TrackingConstants, HoldTheirValuesAndLoadKeepsTheSyncInterval) {
    using VornCore::TrackConstants;
    EXPECT_STREQ(TrackConstants::trackFieldSeparator, ":");
    EXPECT_STREQ(TrackConstants::trackingSeparator, "^");
    EXPECT_EQ(TrackConstants::MAX_TRACKING_ONE_SHOT, 500);
    EXPECT_EQ(TrackConstants::TRACK_MOD_VAL, 10000);
    EXPECT_EQ(TrackConstants::TRACK_SAVE_INTERVAL, 15);
    EXPECT_EQ(TrackConstants::TRACK_SYNC_INTERVAL(), 20);
    // Two different texts are loaded, and the interval is 20 before and after.
    TrackConstants::load("vorn_staging");
    TrackConstants::load("anything");
    EXPECT_EQ(TrackConstants::TRACK_SYNC_INTERVAL(), 20);
}

// An endpoint is built from the current base until it is written, and from then on the written
// text is returned as it stands, even if it is no URL. The defaults have to be checked before the
// write, because nothing here takes the written text back.
TEST(TrackingEndpoints, FollowTheSettingUntilWrittenThenKeepTheWrittenText) {
    using VornCore::VitalConstants;
    VornCore::VornSettings::setTrackingServerBase("http://127.0.0.1:8123");
    EXPECT_EQ(VitalConstants::TRACKING_SERVER(), "http://127.0.0.1:8123/tracking/rest");
    EXPECT_EQ(VitalConstants::TRACK_SERVER_PIPELINE(), "http://127.0.0.1:8123/tracking/pipeline");
    EXPECT_EQ(VitalConstants::TR_FILTER_REJECTED_TRACKING(),
              "http://127.0.0.1:8123/tracking/neglected_tracking");

    VitalConstants::setTRACKING_SERVER("not a url");
    // This base ends in a slash, yet the pipeline endpoint has a single one before its path. The
    // check also shows that writing one endpoint leaves another following the setting.
    VornCore::VornSettings::setTrackingServerBase("http://127.0.0.1:9000/");
    EXPECT_EQ(VitalConstants::TRACKING_SERVER(), "not a url");
    EXPECT_EQ(VitalConstants::TRACK_SERVER_PIPELINE(), "http://127.0.0.1:9000/tracking/pipeline");
}
