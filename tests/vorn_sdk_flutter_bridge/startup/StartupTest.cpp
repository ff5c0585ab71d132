// The embedding app's start-up: what it builds from the configuration, its once-only guard
// (also against two threads), and the life-cycle entries.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SqliteFileReader.h"
#include "StartupFixture.h"
#include "VitalsRouter.h"
#include "VornBridgeConstants.h"
#include "client/BridgeAppStateUtils.h"
#include "client/Vorn.h"

using namespace StartupTest;

namespace {

// One configuration and what a start with it must show. The four switches reappear in initDone in
// the order tracking, experiments, runtimes, users, so tracking and runtimes alone give
// "true_false_true_false".
struct ConfigRow {
    const char* name;
    std::shared_ptr<VornConfiguration> config;
    bool tracking, experiments, runtimes, users;
    const char* initDone;  // "o" of the start-up event
    const char* stdoutLine;
    // Kept apart from the switches because a router does not always follow its module: in these
    // rows the tracking and experiments routers exist only when their switch is on, while the
    // runtimes router needs only its record.
    bool trackRouter, experimentsRouter, runtimesRouter;
};

std::vector<ConfigRow> configRows() {
    return {
        {"nothing", std::make_shared<VornConfiguration>(nullptr, nullptr), false, false, false, false,
         "false_false_false_false", "VornSDK AuthProxy init: isEnabled=false, facebook=false, apple=false\n",
         false, false, false},
        {"empty records",
         std::make_shared<VornConfiguration>(std::make_shared<VitalsConfig>(nullptr, nullptr, nullptr),
                                             std::make_shared<UsersConfig>(true, nullptr)),
         false, false, false, true, "false_false_false_true",
         "VornSDK AuthProxy init: isEnabled=true, facebook=false, apple=false\n", false, false, false},
        {"all on", configWith(true, true, true, true, true), true, true, true, true, "true_true_true_true",
         "VornSDK AuthProxy init: isEnabled=true, facebook=false, apple=true\n", true, true, true},
        {"tracking and runtimes", configWith(true, false, true, false), true, false, true, false,
         "true_false_true_false", "VornSDK AuthProxy init: isEnabled=false, facebook=false, apple=false\n",
         true, false, true},
        {"experiments only", configWith(false, true, false, false), false, true, false, false,
         "false_true_false_false", "VornSDK AuthProxy init: isEnabled=false, facebook=false, apple=false\n",
         false, true, true},  // a runtimes record that is off still gets its router
        {"tracking off with its filter on",
         std::make_shared<VornConfiguration>(
             std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(false, true), nullptr, nullptr),
             nullptr),
         false, false, false, false, "false_false_false_false",
         "VornSDK AuthProxy init: isEnabled=false, facebook=false, apple=false\n", false, false, false},
    };
}

// The parameter is an index into configRows(), which builds its configurations anew on every call.
class ConfigTableTest : public StartupFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(ConfigTableTest, SwitchesTheStartUpEventAndTheStdoutLine) {
    const ConfigRow row = configRows()[GetParam()];
    SCOPED_TRACE(row.name);
    // The capture must open before the start, which writes the line, and close before the first
    // check, so that failure messages still reach the console.
    testing::internal::CaptureStdout();
    start(row.config);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(VornBridge::isInitDone());
    auto modules = VornBridge::modules();
    ASSERT_NE(modules, nullptr);
    EXPECT_EQ(modules->track()->isModuleEnabled(), row.tracking);
    EXPECT_EQ(modules->experiments()->isModuleEnabled(), row.experiments);
    EXPECT_EQ(modules->runtimes()->isModuleEnabled(), row.runtimes);
    // Switching the module on loads nothing by itself: this holds for the rows with runtimes on as
    // well.
    EXPECT_FALSE(modules->runtimes()->isRuntimeDataLoaded());
    EXPECT_EQ(modules->auth()->isModuleEnable(), row.users);
    // Searched for rather than compared, so other output during the start does not matter.
    EXPECT_NE(out.find(row.stdoutLine), std::string::npos) << out;

    // The start-up event goes straight to the application, whatever the tracking switch.
    auto counters = app->counters();
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0].k, "debug");
    EXPECT_EQ(counters[0].p, "vorn");
    EXPECT_EQ(counters[0].c, "native_bridge_isInitDone");
    EXPECT_EQ(counters[0].o, row.initDone);
    EXPECT_EQ(counters[0].f, "true");
    // Joined into one text, which is empty only if all four fields are.
    EXPECT_EQ(counters[0].g + counters[0].s + counters[0].co + counters[0].oppId, "");

    auto vitals = BridgeState::vitalsRouterAs<VitalsRouter>();
    ASSERT_NE(vitals, nullptr);  // also without a vitals record
    EXPECT_EQ(vitals->trackRouter() != nullptr, row.trackRouter);
    EXPECT_EQ(vitals->experimentsRouter() != nullptr, row.experimentsRouter);
    EXPECT_EQ(vitals->runtimesRouter() != nullptr, row.runtimesRouter);
    EXPECT_NE(VornBridge::core(), nullptr);
    // The bridge must hand out the core's own process-wide entry object, not a second one.
    EXPECT_EQ(VornBridge::core(), VornCore::Vorn::instanceIfAny());
}

// The range is half-open, so it gives 0 to 5 for the six rows. A row added to the table does not
// run until the upper bound rises, and a bound above the row count would index past the vector.
INSTANTIATE_TEST_SUITE_P(Configurations, ConfigTableTest, ::testing::Range<size_t>(0, 6));

// The application's counter sink sees the start-up event before any router exists.
class RouterWatchingApp : public VornTest::RecordingGameSpecific {
  public:
    void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                      const std::string& f, const std::string& g, const std::string& s, const std::string& co,
                      const std::string& oppId) override {
        // The state is read inside the call, because once initialise has returned the routers
        // exist and the order can no longer be seen.
        routersAtEvent = BridgeState::vitalsRouter() != nullptr || BridgeState::usersRouter() != nullptr;
        coreAtEvent = VornCore::Vorn::instanceIfAny() != nullptr;
        // Passed on so that counters() still holds the event for the test's last check.
        RecordingGameSpecific::trackCounter(k, p, c, o, f, g, s, co, oppId);
    }
    // Both flags begin at the value that fails the test, so a sink that is never called cannot
    // pass.
    std::atomic<bool> routersAtEvent{true};
    std::atomic<bool> coreAtEvent{false};
};

TEST_F(StartupFixture, StartUpEventArrivesAfterTheCoreAndBeforeTheRouters) {
    auto watching = std::make_shared<RouterWatchingApp>();
    // Called directly because start() would pass the fixture's own application instead of the
    // watching one.
    VornBridge::initialise("g1", "7", watching, VornBridgeConstants::STAGING_ENV(),
                           configWith(true, true, true, true));
    EXPECT_FALSE(watching->routersAtEvent.load());
    EXPECT_TRUE(watching->coreAtEvent.load());
    EXPECT_EQ(watching->counters().size(), 1u);
}

TEST_F(StartupFixture, LogLinesFollowTheEnvironment) {
    // At the first call the level is still error: only "init done" shows, and only in staging.
    start(configWith(false, false, false, false), VornBridgeConstants::STAGING_ENV());
    EXPECT_TRUE(log.matching("Trying to init VornBridge").empty());
    EXPECT_TRUE(log.matching("VornBridge init started").empty());
    EXPECT_EQ(log.matching("VornBridge init done").size(), 1u);
    // A later call logs its first line, and nothing else.
    log.clear();
    // Everything is switched on this time, so a start that ran again would send a second event;
    // the counter total below stays at one.
    start(configWith(true, true, true, true));
    EXPECT_EQ(log.matching("Trying to init VornBridge ...").size(), 1u);
    // Matches on the logger's tag, which shows that the line found above is the only one from the
    // bridge.
    EXPECT_EQ(log.matching("vorn.VornBridge").size(), 1u);
    EXPECT_EQ(app->counters().size(), 1u);
}

TEST_F(StartupFixture, FirstStartInProductionWritesNoLine) {
    start(configWith(false, false, false, false), VornBridgeConstants::PROD_ENV());
    EXPECT_TRUE(log.matching("vorn.VornBridge").empty());
    EXPECT_TRUE(VornBridge::isInitDone());
}

TEST_F(StartupFixture, TwoThreadsStartOnce) {
    std::atomic<int> ready{0};
    // Either thread may win, so each brings its own application and the test checks the sum of
    // their events: 1 + 0 or 0 + 1.
    auto other = std::make_shared<VornTest::RecordingGameSpecific>();
    auto run = [&](std::shared_ptr<VornTest::RecordingGameSpecific> who) {
        // A small barrier: each thread adds one and then spins until the count is 2, so that
        // neither calls initialise before the other is running.
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        VornBridge::initialise("g1", "7", who, VornBridgeConstants::STAGING_ENV(),
                               configWith(true, true, true, true));
    };
    std::thread a(run, app);
    std::thread b(run, other);
    // Both joins come before the checks, so the recordings are complete, and before the locals
    // end, which the lambda captures by reference.
    a.join();
    b.join();
    // One start-up: one start-up event in all, one set of proxies, one core entry object.
    EXPECT_EQ(app->counters().size() + other->counters().size(), 1u);
    EXPECT_TRUE(VornBridge::isInitDone());
    EXPECT_EQ(log.matching("VornBridge init done").size(), 1u);
    EXPECT_EQ(VornBridge::core(), VornCore::Vorn::instanceIfAny());
}

TEST_F(StartupFixture, SecondRealStartUpIsRefused) {
    start(configWith(true, false, false, false));
    // Held from the first start so that the later comparisons are by identity: an equal but newly
    // built object would fail them.
    auto modules = VornBridge::modules();
    auto core = VornBridge::core();
    auto vitals = BridgeState::vitalsRouter();
    // The application writes the flag back and starts again with another configuration.
    VornBridge::setIsInitDone(false);
    log.clear();
    auto second = std::make_shared<VornTest::RecordingGameSpecific>();
    // Game, application, environment and configuration all differ from the first start, so a part
    // that was applied in spite of the refusal would show in one of the checks below.
    VornBridge::initialise("g2", "8", second, VornBridgeConstants::PROD_ENV(),
                           configWith(false, true, true, true));
    EXPECT_EQ(log.matching("a second start-up is refused").size(), 1u);
    EXPECT_EQ(VornBridge::modules(), modules);
    EXPECT_EQ(VornBridge::core(), core);
    EXPECT_EQ(BridgeState::vitalsRouter(), vitals);
    EXPECT_EQ(BridgeState::gameSpecific(), app);
    EXPECT_TRUE(second->counters().empty());
    EXPECT_EQ(VornCore::Vorn::instanceIfAny()->gameId(), "g1");
    EXPECT_FALSE(VornBridge::isInitDone());  // what the application wrote stays
}

// Rows in the tracking database once the executors are idle (0 before the first save made it).
int64_t storedRows(const std::string& appRoot) {
    // Saves run on the executors, so the count is only meaningful once their queues are empty.
    VornTest::drainAll();
    VornTest::SqliteFileReader db(appRoot + "/Library/Application Support/databases/vorn_tracking.db");
    // The table is looked up first because a count on a missing table is an SQL error, whereas
    // here it simply means that nothing was saved yet.
    if (!db.integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'tracking_data'").value_or(0)) return 0;
    // A count that cannot be read gives -1, which matches no expected number, so it is not
    // mistaken for an empty table.
    return db.integer("SELECT COUNT(*) FROM tracking_data").value_or(-1);
}

TEST_F(StartupFixture, PauseSavesResumeDoesNot) {
    start(configWith(true, false, false, false));
    auto track = VornBridge::modules()->track();
    track->trackCounter("level_end", "p", "c", "o", "f", "g", "s", "co", "opp");
    EXPECT_EQ(storedRows(appRoot()), 0);  // queued, not saved
    VornBridge::onAppPause();
    EXPECT_TRUE(VornCore::BridgeAppStateUtils::getIsAppPaused());
    EXPECT_EQ(storedRows(appRoot()), 1);
    // Queued after the pause has saved, so a resume that saved as well would raise the count from
    // 1 to 2.
    track->trackCounter("level_start", "p", "c", "o", "f", "g", "s", "co", "opp");
    VornBridge::onAppResume();
    EXPECT_FALSE(VornCore::BridgeAppStateUtils::getIsAppPaused());
    EXPECT_EQ(storedRows(appRoot()), 1);
    // A forced save right after the last one is not held back by the save spacing.
    VornBridge::save();
    EXPECT_EQ(storedRows(appRoot()), 2);
}

TEST_F(StartupFixture, SaveNeedsTrackingOnAndTheStartUpDone) {
    start(configWith(true, false, false, false));
    auto track = VornBridge::modules()->track();
    track->trackCounter("level_end", "p", "c", "o", "f", "g", "s", "co", "opp");
    // The event above was queued while tracking was on, so there is something to save and the 0
    // below comes from the switch.
    track->setIsModuleEnabled(false);  // the application switches tracking off: no save
    VornBridge::save();
    EXPECT_EQ(storedRows(appRoot()), 0);
    track->setIsModuleEnabled(true);
    // Tracking is on again here, which leaves the start-up flag as the only reason for the pause
    // not to save.
    VornBridge::setIsInitDone(false);
    VornBridge::onAppPause();
    EXPECT_EQ(storedRows(appRoot()), 0);
    // The same pause now stores one row: the two attempts that saved nothing did not drop the
    // queued event.
    VornBridge::setIsInitDone(true);
    VornBridge::onAppPause();
    EXPECT_EQ(storedRows(appRoot()), 1);
}

TEST_F(StartupFixture, PauseAndResumeBeforeTheStartUp) {
    // The resume comes first because the flag begins as true; a pause at this point could not be
    // told from no effect.
    VornBridge::onAppResume();
    EXPECT_FALSE(VornCore::BridgeAppStateUtils::getIsAppPaused());
    VornBridge::onAppPause();  // no start-up: the flag changes, nothing is saved, nothing fails
    EXPECT_TRUE(VornCore::BridgeAppStateUtils::getIsAppPaused());
    VornBridge::save();
    VornBridge::onAppResume();
    EXPECT_FALSE(VornCore::BridgeAppStateUtils::getIsAppPaused());
}

TEST_F(StartupFixture, NullArgumentsStillStart) {
    testing::internal::CaptureStdout();
    // No application, an environment name that is neither of the two known ones, and no
    // configuration: the start still completes and leaves a module table with tracking off.
    VornBridge::initialise("g1", "7", nullptr, "neither", nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(VornBridge::isInitDone());
    ASSERT_NE(VornBridge::modules(), nullptr);
    EXPECT_FALSE(VornBridge::modules()->track()->isModuleEnabled());
    EXPECT_EQ(VornBridgeConstants::STAGING_ENV(), "vorn_staging");
    EXPECT_EQ(VornBridgeConstants::PROD_ENV(), "vorn_prod");
}

}  // namespace
