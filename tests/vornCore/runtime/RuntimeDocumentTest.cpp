// Downloaded runtime documents against the map, the state file and the host's payloads.
#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>

#include "RuntimeTest.h"
#include "core/vitals/runtimeHandler/RuntimeManager.h"

using VornTest::kLoad;
using VornTest::kSaved;
using VornTest::mapCall;
using VornTest::RuntimeTest;

namespace {

// The applied state every case starts from: settings a=1 and b=2 at stamp 100.
const std::string kStored = R"({"lu":"100","r":"a,1;b,2","lastRuntimeUpdateAt":"100"})";
// The pairs of kStored's "r" as the map reports them: the values stay texts, so 1 appears as "1".
const std::string kStoredMap = R"({"a":"1","b":"2"})";

// One downloaded document with the host stamp it is fetched under, and the state it must leave in
// memory and on disk.
struct DocumentCase {
    const char* name;
    std::string document;
    // The lower of this and the applied stamp decides what is newer: with 99 against 100, a
    // document with "lu" 100 is applied again.
    int32_t bridgeStamp;                // handed to fetchNewRuntimeFile before the download
    std::string map;                    // runtimeMap afterwards, as compact JSON
    int32_t stamp;                      // lastRuntimeUpdateAt afterwards
    std::optional<std::string> stored;  // the state file afterwards; nullopt: as it was
    // Expects exactly one more reported exception and one decoding error line.
    bool decodeFails = false;
};

// A host stamp above those in the table, which leaves the decision to the applied stamp 100: a
// document at 200 is newer, those at 100 and 50 are not.
constexpr int32_t kKeep = INT32_MAX;

// "r" is split at semicolons and a piece needs exactly one comma. So "x,1;y,2;z;w,4,5;;x,3" gives
// y=2 and x=3, the later x winning, while "z", "w,4,5" and the empty piece drop out. Settings the
// document does not name keep their values. The stored form keeps the document's key order and
// writes numbers and words as texts; the stamp is appended, or replaced where the key already
// stands.
const std::vector<DocumentCase> kCases = {
    {"newer, lu a JSON number", R"({"lu":200,"r":"a,5;c,3"})", kKeep, R"({"a":"5","b":"2","c":"3"})", 200,
     R"({"lu":"200","r":"a,5;c,3","lastRuntimeUpdateAt":"200"})"},
    {"newer, malformed pieces skipped", R"({"lu":"200","r":"x,1;y,2;z;w,4,5;;x,3"})", kKeep,
     R"({"a":"1","b":"2","x":"3","y":"2"})", 200,
     R"({"lu":"200","r":"x,1;y,2;z;w,4,5;;x,3","lastRuntimeUpdateAt":"200"})"},
    {"newer without r", R"({"lu":"200"})", kKeep, kStoredMap, 200,
     R"({"lu":"200","lastRuntimeUpdateAt":"200"})"},
    {"stamp key replaced in place", R"({"lastRuntimeUpdateAt":"1","lu":"200","r":"a,9"})", kKeep,
     R"({"a":"9","b":"2"})", 200, R"({"lastRuntimeUpdateAt":"200","lu":"200","r":"a,9"})"},
    {"older", R"({"lu":"50","r":"a,9"})", kKeep, kStoredMap, 100, std::nullopt},
    {"same stamp", R"({"lu":"100","r":"a,9"})", kKeep, kStoredMap, 100, std::nullopt},
    {"same stamp, host behind", R"({"lu":"100","r":"a,9"})", 99, R"({"a":"9","b":"2"})", 100,
     R"({"lu":"100","r":"a,9","lastRuntimeUpdateAt":"100"})"},
    {"lu not an integer", R"({"lu":"2.5e2","r":"a,9"})", kKeep, kStoredMap, 100, std::nullopt},
    {"lu beyond 32 bits", R"({"lu":"4294967296","r":"a,9"})", kKeep, kStoredMap, 100, std::nullopt},
    {"undecodable", R"({"lu":"200","r":)", kKeep, kStoredMap, 100, std::nullopt, true},
    {"top level not an object", R"(["lu","200"])", kKeep, kStoredMap, 100, std::nullopt, true},
    {"nested value", R"({"lu":"200","r":"a,9","x":{"y":"1"}})", kKeep, kStoredMap, 100, std::nullopt, true},
    {"array value", R"({"lu":"200","r":"a,9","x":[1]})", kKeep, kStoredMap, 100, std::nullopt, true},
    {"null value", R"({"lu":"200","r":"a,9","x":null})", kKeep, kStoredMap, 100, std::nullopt, true},
    {"unquoted words", R"({lu: 200, r: "a,9", mode: fast, on: true})", kKeep, R"({"a":"9","b":"2"})", 200,
     R"({"lu":"200","r":"a,9","mode":"fast","on":"true","lastRuntimeUpdateAt":"200"})"},
    {"number literals kept as written",
     R"({"lu":"200","r":"a,9","price":1.50,"big":12345678901234567890,"exp":1e3,"neg":-0.0})", kKeep,
     R"({"a":"9","b":"2"})", 200,
     R"({"lu":"200","r":"a,9","price":"1.50","big":"12345678901234567890","exp":"1e3","neg":"-0.0","lastRuntimeUpdateAt":"200"})"},
    // A host stamp below zero is lifted back to the document's "lastRuntimeUpdateAt" (0 when
    // absent) before the comparison; only a document that decoded and carries a lower one is
    // newer with "lu" 0. One that did not decode is never applied nor stored.
    {"negative host stamp, no lu", R"({"r":"a,9"})", -5, kStoredMap, 0, std::nullopt},
    {"negative host stamp, lower stored stamp", R"({"lastRuntimeUpdateAt":"-9","r":"a,9"})", -5,
     R"({"a":"9","b":"2"})", 0, R"({"lastRuntimeUpdateAt":"0","r":"a,9"})"},
    {"negative host stamp, undecodable", "not a document", -5, kStoredMap, 0, std::nullopt, true},
};

}  // namespace

TEST_F(RuntimeTest, DownloadedDocumentsAgainstTheMapTheStateFileAndThePayloads) {
    for (const DocumentCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Ten seconds is below the fetch interval, so start() answers from this file and the fetch
        // further down is the case's only download.
        writeStateFile(kStored, 10);
        auto plugin = start();
        // An ASSERT, because the checks that follow measure changes from this applied state.
        ASSERT_EQ(sink->calls(), (std::vector<std::string>{mapCall(kStoredMap, "100"), kLoad, kSaved}));
        sink->clear();
        log.clear();
        // Reports and downloads are compared with their counts before the fetch, so earlier cases
        // do not disturb the result.
        const size_t reported = bridge->exceptions().size();
        const size_t before = downloads();

        // Published only after start(), so the document can reach the plug-in through the explicit
        // fetch alone.
        publish(c.document);
        plugin->fetchNewRuntimeFile(c.bridgeStamp);
        VornTest::drainAll();

        EXPECT_EQ(downloads(), before + 1);
        const auto manager = plugin->runtimeManagerObj();
        // ordered_json keeps insertion order, so the dump also checks the order in which
        // runtimeMap() iterates.
        nlohmann::ordered_json map = nlohmann::ordered_json::object();
        for (const auto& [k, v] : manager->runtimeMap()) map[k] = v;
        EXPECT_EQ(map.dump(), c.map);
        EXPECT_EQ(manager->lastRuntimeUpdateAt(), c.stamp);
        EXPECT_EQ(stateFile(), c.stored.value_or(kStored));

        // The load and save calls go out even when the document was refused; only the map call
        // depends on its being applied.
        const std::vector<std::string> expected =
            c.stored ? std::vector<std::string>{mapCall(c.map, std::to_string(c.stamp)), kLoad, kSaved}
                     : std::vector<std::string>{kLoad, kSaved};
        EXPECT_EQ(sink->calls(), expected);
        EXPECT_TRUE(sink->allOnMainThread());

        // Being refused for its stamp is no error: "lu" 50, "2.5e2" and "4294967296" leave both
        // counts alone. Only a failed decode raises them.
        EXPECT_EQ(bridge->exceptions().size(), reported + (c.decodeFails ? 1u : 0u));
        EXPECT_EQ(log.matching("Error while decoding runtime JSON into map in loadDataIntoRuntime: ").size(),
                  c.decodeFails ? 1u : 0u);
        sink->clear();
    }
}

// With no state file written, the download supplies the settings. The map travels as JSON text
// inside the JSON payload, so the quotes in v "q" are escaped once for the map and again for the
// payload, and the stamp 7 is sent as a text.
TEST_F(RuntimeTest, PayloadsHaveTheirExactForms) {
    publish(R"({"lu":"7","r":"k,v \"q\""})");
    auto plugin = start();
    EXPECT_EQ(sink->calls(),
              (std::vector<std::string>{
                  R"(updateRuntimeMap {"s":true,"d":{"r":"{\"k\":\"v \\\"q\\\"\"}","lru":"7"}})",
                  R"(postRuntimeLoad {"s":true})",
                  R"(postRuntimeSave {"s":true,"d":{"localDataAvailable":true}})"}));
    // The getter returns the plain value without escapes, and an unknown key gives nullopt rather
    // than an empty text.
    EXPECT_EQ(plugin->getRawRuntimeString("k"), std::optional<std::string>("v \"q\""));
    EXPECT_EQ(plugin->getRawRuntimeString("missing"), std::nullopt);
    EXPECT_EQ(stateFile(),
              std::optional<std::string>(R"({"lu":"7","r":"k,v \"q\"","lastRuntimeUpdateAt":"7"})"));
}
