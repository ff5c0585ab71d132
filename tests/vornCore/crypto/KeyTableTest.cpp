/*
 * These tests check how key handlers read keys, IVs and signing keys from a JSON file and answer
 * lookups by one running number. KeyTableFixture writes a file with a current table (engine "4")
 * and an old one (engine "3") and points the setting at it, and the handlers then read from there.
 * Bad entries, unusable files and numbers out of range must all read as empty text. For bad
 * entries and files, the log is also captured to prove that there is one line and that it shows no
 * key material.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <nlohmann/json.hpp>

#include "KeyTableFixture.h"
#include "LogCapture.h"
#include "core/configProvider/VornSettings.h"
#include "core/vitals/requestHandler/CppKeyHandler.h"
#include "core/vitals/requestHandler/CppLoader.h"
#include "core/vitals/requestHandler/OldCppKeyHandler.h"

using namespace VornCore;
using VornTest::KeyTableFixture;

namespace {

// Every key, IV and signing key of both fixture tables.
std::vector<std::string> allMaterial(const KeyTableFixture& keys) {
    std::vector<std::string> out;
    for (const auto* t : {&keys.current(), &keys.old()}) {
        out.insert(out.end(), t->keys.begin(), t->keys.end());
        out.insert(out.end(), t->ivs.begin(), t->ivs.end());
        out.insert(out.end(), t->formatters.begin(), t->formatters.end());
    }
    return out;
}

// The material must hold no empty text, since find("") matches at the start of any line and would
// fail the check.
void expectNoMaterialIn(const VornTest::LogCapture& log, const std::vector<std::string>& material) {
    for (const auto& line : log.lines()) {
        for (const auto& secret : material) {
            EXPECT_EQ(line.find(secret), std::string::npos) << "a log line shows key material: " << line;
        }
    }
}

std::vector<std::string> allEntries(ICppLoader& loader) {
    std::vector<std::string> out;
    // Twelve numbers cover three lists of four entries.
    for (int32_t k = 0; k < 12; ++k) out.push_back(loader.getSecurityKeys(k));
    return out;
}

// Gives the order the lookup must follow: number = list * 4 + index, with keys as list 0, IVs as 1
// and signing keys as 2. So IV 2 is number 6 and signing key 3 is number 11.
std::vector<std::string> expectedEntries(const KeyTableFixture::Table& t) {
    std::vector<std::string> out(t.keys.begin(), t.keys.end());
    out.insert(out.end(), t.ivs.begin(), t.ivs.end());
    out.insert(out.end(), t.formatters.begin(), t.formatters.end());
    return out;
}

}  // namespace

TEST(KeyTable, LooksUpKeysThenIvsThenSigningKeysInTableOrder) {
    KeyTableFixture keys;
    CppKeyHandler current;
    OldCppKeyHandler old;
    EXPECT_EQ(current.getHEngine(), "4");
    EXPECT_EQ(old.getHEngine(), "3");
    for (ICppLoader* loader : {static_cast<ICppLoader*>(&current), static_cast<ICppLoader*>(&old)}) {
        EXPECT_EQ(loader->base64Key(), 0);
        EXPECT_EQ(loader->base64Ivs(), 1);
        EXPECT_EQ(loader->msgFormatter(), 2);
        EXPECT_EQ(loader->keySetSize(), 4);
    }
    EXPECT_EQ(allEntries(current), expectedEntries(keys.current()));
    EXPECT_EQ(allEntries(old), expectedEntries(keys.old()));
    // The negative numbers guard against plain truncating division: -1 would give list 0 with
    // index -1, and -4 would give list -1 with index 0. Both must be refused, not used to index a
    // table.
    for (const int32_t outside : {12, 13, 100, -1, -4, -5, -8, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(current.getSecurityKeys(outside), "") << outside;
        EXPECT_EQ(old.getSecurityKeys(outside), "") << outside;
    }
}

TEST(KeyTable, TheLoaderServiceForwardsToTheOneTableInUse) {
    KeyTableFixture keys;
    CppLoader loader;
    EXPECT_EQ(getPlatformCppLoader(), getPlatformCppLoader());
    EXPECT_EQ(loader.getHEngine(), "4");
    EXPECT_EQ(loader.keySetSize(), 4);
    EXPECT_EQ(loader.msgFormatter(), 2);
    // The service has to answer from the current table, not the old one, although the file holds
    // both.
    EXPECT_EQ(allEntries(loader), expectedEntries(keys.current()));
}

TEST(KeyTable, EachMalformedEntryReadsAsEmptyWithOneLineThatShowsNoValue) {
    using Doc = nlohmann::ordered_json;
    // Each change spoils one entry of engine "4" and answers the text it put there.
    const auto put = [](const char* list, int index, Doc value) {
        // Captures by copy, because the returned function is called long after put() and its
        // parameters are gone. A value that is not a string answers "", as there is no text to
        // look for in the log.
        return [=](Doc& d) {
            d["4"][list][static_cast<size_t>(index)] = value;
            return value.is_string() ? value.get<std::string>() : std::string();
        };
    };
    struct Case {
        const char* what;
        std::function<std::string(Doc&)> change;
        // Counted over all three lists: IV 2 is 4 + 2 = 6 and formatter 1 is 8 + 1 = 9.
        int32_t emptyKeyType;  // the entry that reads as ""
        const char* line;      // the one error line
    };
    // Some values are well formed but have the wrong size, such as the key of 24 bytes or the
    // 32-byte key put in an IV's place. An entry of the wrong JSON type is reported as missing,
    // just like one beyond the end of a short list.
    const std::vector<Case> cases = {
        {"key with a line feed",
         [](Doc& d) {
             return (d["4"]["keys"][1] = d["4"]["keys"][1].get<std::string>() + "\n").get<std::string>();
         },
         1, "Key table: engine 4 key 1 is not the Base64 text of 32 bytes"},
        {"key outside the alphabet", put("keys", 0, "not+base64!AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), 0,
         "Key table: engine 4 key 0 is not the Base64 text of 32 bytes"},
        {"key of 24 bytes", put("keys", 3, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), 3,
         "Key table: engine 4 key 3 is not the Base64 text of 32 bytes"},
        {"iv of 32 bytes", [](Doc& d) { return (d["4"]["ivs"][2] = d["4"]["keys"][2]).get<std::string>(); },
         6, "Key table: engine 4 iv 2 is not the Base64 text of 16 bytes"},
        {"iv not a text", put("ivs", 0, 12), 4, "Key table: engine 4 iv 0 is missing"},
        {"signing key with a tab", put("formatters", 1, "abcdefghij\tklmnopqrstuv"), 9,
         "Key table: engine 4 formatter 1 is not a non-empty text of printable ASCII"},
        {"signing key not ASCII", put("formatters", 3, "abcdefghijklmnopqrstuvwxyz\xc3\xa9"), 11,
         "Key table: engine 4 formatter 3 is not a non-empty text of printable ASCII"},
        {"empty signing key", put("formatters", 0, ""), 8,
         "Key table: engine 4 formatter 0 is not a non-empty text of printable ASCII"},
        {"list of three",
         [](Doc& d) {
             // Leaves indexes 0 to 2, so only IV 3, number 7, is lost while the rest of the list
             // stays usable.
             d["4"]["ivs"].erase(3);
             return std::string();
         },
         7, "Key table: engine 4 iv 3 is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyTableFixture keys;
        Doc doc = Doc::parse(KeyTableFixture::toJson(keys.current(), keys.old()));
        const std::string badValue = c.change(doc);
        // The spoiled table replaces the fixture's file before the handler makes its first lookup.
        keys.writeRaw(doc.dump());

        VornTest::LogCapture log;
        CppKeyHandler handler;
        std::vector<std::string> expected = expectedEntries(keys.current());
        // One bad entry must not cost the other eleven.
        expected[static_cast<size_t>(c.emptyKeyType)] = "";
        EXPECT_EQ(allEntries(handler), expected);
        EXPECT_EQ(allEntries(handler), expected);  // read once: no further lines
        EXPECT_EQ(log.lines(), (std::vector<std::string>{std::string("[Vorn>vorn.keyTable] => ") + c.line}));
        // Built from the fixture's own tables, so it still holds the original of the spoiled
        // entry; the spoiled text is added separately.
        std::vector<std::string> material = allMaterial(keys);
        // An empty text would be found in every line, so it is left out.
        if (!badValue.empty()) material.push_back(badValue);
        expectNoMaterialIn(log, material);
    }
}

TEST(KeyTable, AnUnusableFileGivesAnEmptyTableAndOneLine) {
    struct Case {
        const char* what;
        std::function<void(KeyTableFixture&)> arrange;
        std::string line;
    };
    // The cut-off JSON contains a real key, so a log line that quoted the unparsed input would be
    // caught by the check for key material.
    const std::vector<Case> cases = {
        {"no path set", [](KeyTableFixture&) { VornSettings::setKeyTablePath(""); },
         "No key-table file is set (VornSettings::setKeyTablePath or VORN_KEY_TABLE); the engine 4 table is "
         "empty"},
        {"file missing", [](KeyTableFixture&) { VornSettings::setKeyTablePath("/nonexistent/keys.json"); },
         "Cannot read the key-table file /nonexistent/keys.json; the engine 4 table is empty"},
        {"not JSON",
         [](KeyTableFixture& k) { k.writeRaw("{\"4\": {\"keys\": [\"" + k.current().keys[0] + "\""); },
         "is not a JSON object; the engine 4 table is empty"},
        {"a JSON list", [](KeyTableFixture& k) { k.writeRaw("[1, 2]"); },
         "is not a JSON object; the engine 4 table is empty"},
        {"only the old table",
         [](KeyTableFixture& k) {
             // Engine "3" stays in the file, which shows that its table is not taken in place of
             // the missing one.
             auto doc = nlohmann::json::parse(KeyTableFixture::toJson(k.current(), k.old()));
             doc.erase("4");
             k.writeRaw(doc.dump());
         },
         "has no table for engine 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyTableFixture keys;
        // Has to run after the fixture is built, since the fixture sets the path that some cases
        // replace.
        c.arrange(keys);
        VornTest::LogCapture log;
        CppKeyHandler handler;
        EXPECT_EQ(allEntries(handler), std::vector<std::string>(12));
        EXPECT_EQ(handler.getSecurityKeys(0), "");
        // Thirteen lookups have been made by now, yet the problem is logged just once.
        ASSERT_EQ(log.lines().size(), 1u);
        // Searches for a part of the line because the text before it can differ from case to case.
        EXPECT_NE(log.lines()[0].find(c.line), std::string::npos) << log.lines()[0];
        expectNoMaterialIn(log, allMaterial(keys));
    }
}

TEST(KeyTable, ReadsTheTableAgainWhenThePathChanges) {
    KeyTableFixture first;
    CppKeyHandler handler;
    EXPECT_EQ(handler.getSecurityKeys(0), first.current().keys[0]);
    KeyTableFixture second;  // points the setting at a new file
    // The same handler must notice the new path; keeping the table it had already read would
    // return the first fixture's key.
    EXPECT_EQ(handler.getSecurityKeys(0), second.current().keys[0]);
    EXPECT_EQ(handler.getSecurityKeys(11), second.current().formatters[3]);
}

TEST(KeyTable, ALoaderWithoutEntriesPerTableGivesEmptyTexts) {
    // Overrides the set size that the inherited lookup works with, while the key table itself
    // stays complete.
    struct Sized : CppKeyHandler {
        explicit Sized(int32_t size) : size_(size) {}
        int32_t keySetSize() noexcept override { return size_; }
        int32_t size_;
    };
    KeyTableFixture keys;
    for (const int32_t size : {0, -1, -4}) {
        Sized loader(size);
        // Size 0 would divide by zero, and INT32_MIN divided by -1 does not fit in int32_t, so the
        // size has to be checked before any division.
        for (const int32_t keyType : {0, 1, 4, 11, -1, INT32_MIN})
            EXPECT_EQ(loader.getSecurityKeys(keyType), "");
    }
}
