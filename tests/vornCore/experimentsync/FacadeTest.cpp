/*
 * Drives an ExperimentManagerPlugin through its public calls and checks two outputs: the answers
 * to queries and the deliveries recorded by the sink. The fixture-based cases prepare a user file
 * or a served document, initialise the facade, run the main queue with drainAll and then compare.
 * A user file has to be in place before initialiseModule reads it. The threaded case queries while
 * replies are being applied, and the last case has no core behind the facade.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SyncFixture.h"
#include "TestFiles.h"
#include "appdirs/AppDirectories.h"
#include "client/VornNativeResponse.h"

using VornCore::ExperimentManagerPlugin;
using VornTest::drainAll;

namespace {

using Json = nlohmann::ordered_json;
using StringMap = std::map<std::string, std::string>;

class FacadeTest : public VornTest::SyncTest {
  protected:
    // Records a (variant 1), c (variant 2, beyond its table), d (version 3, switched off, variant
    // 2), p (pinned, switched off, variant 2), e (no variant); tables for a, c and z.
    void writePlayer() const {
        writeUserFile(R"({"arr":[
            {"expName":"a","version":"1","chosenVariant":"1","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[]},
            {"expName":"c","version":"1","chosenVariant":"2","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[]},
            {"expName":"d","version":"3","chosenVariant":"2","gaDim":0,"androidSwitch":0,"iosSwitch":1,"variant":[]},
            {"expName":"p","version":"-1","chosenVariant":"2","gaDim":0,"androidSwitch":0,"iosSwitch":0,"variant":[]},
            {"expName":"e","version":"1","chosenVariant":"","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[]}],
          "lastSyncedUser":"P","lastGameExpUpdate":0,"lastUserExpUpdateAt":0,"lastUserExperimentsSync":0,
          "experimentsVariantsMap":{},
          "experimentParameterInfo":{"a":{"version":"1","params":{"k":["red","blue"]}},
                                     "c":{"version":"1","params":{"k":["red","blue"]}},
                                     "z":{"version":"1","params":{"k":["red","blue"]}}}})");
    }
};

}  // namespace

TEST_F(FacadeTest, QueriesAnswerFromThePlayersRecordsAndTables) {
    writePlayer();
    ExperimentManagerPlugin facade;
    // Before initialiseModule: an empty user map.
    EXPECT_EQ(facade.getChosenVariant("a"), 0);
    EXPECT_EQ(facade.getExpMap(), StringMap{});
    EXPECT_FALSE(facade.doesExpExist("a"));
    EXPECT_EQ(facade.getExperimentsParams("a", "k", "dflt"), "dflt");

    facade.initialiseCallbacks(sink);
    facade.initialiseModule(config(), "P", {});
    drainAll();

    // d was assigned variant 2 but answers 0 because it is switched off, while p keeps 2 with both
    // switches off because version -1 pins it. The empty chosenVariant of e reads as 0. c still
    // answers 2: the length of its parameter table does not limit the variant.
    EXPECT_EQ(facade.getExpMap(), (StringMap{{"a", "1"}, {"c", "2"}, {"d", "0"}, {"p", "2"}, {"e", "0"}}));
    struct Variant {
        const char* name;
        int32_t variant;
        bool exists;
    };
    for (const Variant& v : {Variant{"a", 1, true}, Variant{"d", 0, true}, Variant{"p", 2, true},
                             Variant{"e", 0, true}, Variant{"unknown", 0, false}}) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(facade.getChosenVariant(v.name), v.variant);
        EXPECT_EQ(facade.doesExpExist(v.name), v.exists);
    }
    struct Param {
        const char* exp;
        const char* key;
        const char* answer;
    };
    // The variant is a zero-based index into the key's values: a has 1, which picks blue from red,
    // blue. c has 2, one past the end, so the default comes back. e has a record but no table and
    // z a table but no record, and both give the default.
    for (const Param& p : {Param{"a", "k", "blue"}, Param{"a", "other", "dflt"}, Param{"c", "k", "dflt"},
                           Param{"e", "k", "dflt"}, Param{"z", "k", "dflt"}, Param{"unknown", "k", "dflt"}}) {
        SCOPED_TRACE(std::string(p.exp) + "." + p.key);
        EXPECT_EQ(facade.getExperimentsParams(p.exp, p.key, "dflt"), p.answer);
    }
}

TEST_F(FacadeTest, InitialisationSendsTheMapAndLoadStateAndRetryResendsOnlyOnceInitialised) {
    ExperimentManagerPlugin facade;
    facade.initialiseCallbacks(sink);
    facade.retryLoadExperimentOnBridge();
    drainAll();
    EXPECT_TRUE(sink->operations().empty());

    writePlayer();
    facade.initialiseModule(config(), "P", {});
    drainAll();
    EXPECT_EQ(sink->operations(), (std::vector<std::string>{"map", "load"}));
    // Unlike getExpMap, the delivery carries numbers. The expected value is an ordered_json, whose
    // equality also compares member order, so the order of the records in the file is checked too.
    EXPECT_EQ(sink->deliveries()[0].d, Json::parse(R"({"a":1,"c":2,"d":0,"p":2,"e":0})"));

    // Again: the file is read once more (records in memory win) and both are sent again.
    facade.initialiseModule(config(), "P", {});
    facade.retryLoadExperimentOnBridge();
    drainAll();
    // Two initialisations give a map and a load each, and the retry adds a map without a load.
    // Index 4 below is therefore the retry's map.
    EXPECT_EQ(sink->operations(), (std::vector<std::string>{"map", "load", "map", "load", "map"}));
    EXPECT_EQ(sink->deliveries()[4].d, sink->deliveries()[0].d);
}

TEST_F(FacadeTest, AnEmptyVariantMapReachesTheGameAsTheBareSuccessRecord) {
    writeUserFile(R"({"arr":[],"lastSyncedUser":"","lastGameExpUpdate":0,"lastUserExpUpdateAt":0,
                      "lastUserExperimentsSync":0,"experimentsVariantsMap":{}})");
    auto facade = start();
    facade->retryLoadExperimentOnBridge();
    drainAll();
    const auto deliveries = sink->deliveries();
    ASSERT_FALSE(deliveries.empty());
    EXPECT_EQ(deliveries.back().operation, "map");
    EXPECT_EQ(VornCore::VornNativeResponse(deliveries.back().s, deliveries.back().d).toJsonString(),
              R"({"s":true})");
}

TEST_F(FacadeTest, DeliveriesWithoutARegisteredSinkAreDroppedAndRetryResendsTheMap) {
    writePlayer();
    ExperimentManagerPlugin facade;
    facade.initialiseModule(config(), "P", {});
    drainAll();
    EXPECT_EQ(linesWith("not able to sendUserExperimentsMapToBridge since callbacks not registered"), 1u);

    facade.initialiseCallbacks(sink);
    drainAll();
    EXPECT_TRUE(sink->operations().empty());  // nothing was kept for a later sink
    facade.retryLoadExperimentOnBridge();
    drainAll();
    // Only the map comes again; the load state dropped during initialisation is not repeated by
    // the retry.
    EXPECT_EQ(sink->operations(), std::vector<std::string>{"map"});
}

// Queries from host threads while the main thread reconciles again and again: every answer is one
// the player really had (variant 0 or 1 of each experiment, the matching parameter value), and the
// map never misses an experiment.
TEST_F(FacadeTest, QueriesFromOtherThreadsWhileTheMainThreadReconciles) {
    constexpr int kExperiments = 12;
    std::string e, p;
    for (int i = 0; i < kExperiments; ++i) {
        // For i = 0 this adds x0:1:x:1:1:[0.5,0.5]; to the definitions and x0:1:k:zero:one; to the
        // parameters, so for key k variant 0 answers zero and variant 1 answers one.
        const std::string name = "x" + std::to_string(i);
        e += name + ":1:x:1:1:[0.5,0.5];";
        p += name + ":1:k:zero:one;";
    }
    serveDocument(5, e, p);
    auto facade = start();
    ExperimentManagerPlugin& f = *facade;
    f.syncGameExperiments("P", true, {});
    awaitHandledReplies(2);
    ASSERT_EQ(f.getExpMap().size(), static_cast<size_t>(kExperiments));

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<long> answers{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // captured by reference and has to outlive the joins below. Readers only tally into
        // atomics, which the main thread checks afterwards.
        readers.emplace_back([&, t] {
            while (!done.load()) {
                const std::string name = "x" + std::to_string(t % kExperiments);
                const int32_t v = f.getChosenVariant(name);
                const std::string value = f.getExperimentsParams(name, "k", "none");
                const StringMap map = f.getExpMap();
                // The variant, value and map come from separate calls, and a reply may be applied
                // between them. Variant 0 together with value one is therefore accepted; each
                // answer is checked by itself.
                if ((v != 0 && v != 1) || (value != "zero" && value != "one") || !f.doesExpExist(name) ||
                    map.size() != static_cast<size_t>(kExperiments))
                    ++bad;
                for (const auto& [k, variant] : map)
                    if (variant != "0" && variant != "1") ++bad;
                ++answers;
            }
        });
    }
    // Rounds alternate between variants 0 and 1, so consecutive rounds change all twelve
    // assignments. Round 3 sends x0:1:1,x1:1:1 and so on up to x11:1:1.
    for (int round = 0; round < 40; ++round) {
        std::string assignments;
        for (int i = 0; i < kExperiments; ++i)
            assignments += (i ? "," : "") + ("x" + std::to_string(i)) + ":1:" + std::to_string(round % 2);
        // No fetch number is passed, so the reply is applied without being matched to the latest
        // fetch.
        f.manager()->experimentsSyncRespHandler(fetchReply("P", assignments), metadata());
        drainAll();
        ASSERT_EQ(f.getChosenVariant("x0"), round % 2);
    }
    // Readers loop until this is set, so it must come before the joins.
    done = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
    // Zero bad answers would prove nothing if no reader had finished a pass.
    EXPECT_GT(answers.load(), 0);
}

// A plain TEST without the fixture, so no SetUp starts a core and the facade has no services to
// obtain. Queries then give 0, an empty map, false or the caller's default.
TEST(FacadeWithoutServicesTest, AFacadeMadeBeforeTheCoreLogsOnceAndAnswersNeutrally) {
    VornTest::LogCapture log;
    ExperimentManagerPlugin facade;
    auto sink = std::make_shared<VornTest::RecordingExperimentsCallbacks>();
    facade.initialiseCallbacks(sink);
    facade.initialiseModule(
        {{"workerURL", "http://127.0.0.1:1/w"}, {"syncInterval", 0}, {"hardCodedExpFilePath", ""}}, "P", {});
    facade.loadUserExperiments("P", {});
    facade.syncGameExperiments("P", true, {});
    facade.fetchUserExp("P", {}, true, 5);
    facade.retryLoadExperimentOnBridge();
    EXPECT_EQ(facade.getChosenVariant("a"), 0);
    EXPECT_EQ(facade.getExpMap(), StringMap{});
    EXPECT_FALSE(facade.doesExpExist("a"));
    EXPECT_EQ(facade.getExperimentsParams("a", "k", "dflt"), "dflt");
    drainAll();
    EXPECT_TRUE(sink->operations().empty());
    // The counts cover the whole sequence of calls above, so the failure is reported once and not
    // once per call.
    EXPECT_EQ(log.matching("vorn.experiment_manager").size(), 1u);
    EXPECT_EQ(log.matching("ExperimentManager could not obtain its services").size(), 1u);
}
