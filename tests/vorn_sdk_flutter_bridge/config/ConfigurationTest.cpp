// The module configuration records and the switches the start-up reads from them.
#include <gtest/gtest.h>

#include "ModuleSwitches.h"
#include "VornConfiguration.h"

using namespace VornFlutterBridge;
using Json = RuntimesConfigs::ConfigMap;

namespace {

// The constructor's map is optional, and leaving it out is different from passing an empty one:
// only the first case fills in the two default switches.
TEST(RuntimesConfigsTest, DefaultMapOnlyWhenNoneIsGiven) {
    RuntimesConfigs withDefault(true);
    EXPECT_EQ(withDefault.runtimeConfigs().dump(),
              R"({"shouldEnableClientLevelRuntimes":false,"attemptSync":false})");
    // An empty map is kept as it is and not merged with the defaults.
    RuntimesConfigs empty(true, Json::object());
    EXPECT_EQ(empty.runtimeConfigs().dump(), "{}");
    Json given = {{"attemptSync", true}};
    RuntimesConfigs kept(false, given);
    EXPECT_EQ(kept.runtimeConfigs(), given);
    kept.setRuntimeConfigs(Json::array());  // not a map: counts as the empty one
    EXPECT_EQ(kept.runtimeConfigs().dump(), "{}");
}

TEST(ModuleSwitchesTest, NothingConfiguredMeansEverythingOff) {
    // Both parent records may be null; the result is then built from fallbacks, not refused.
    auto s = ModuleSwitches::from(VornConfiguration(nullptr, nullptr));
    EXPECT_FALSE(s.tracking || s.trFilter || s.experiments || s.runtimes || s.users);
    EXPECT_FALSE(s.makeTrackingRouter || s.makeExperimentsRouter || s.makeRuntimesRouter);
    EXPECT_EQ(s.runtimeConfigs.dump(), "{}");
    // There is a login record even when the app configured none, so its getters can be called
    // without a null check.
    ASSERT_NE(s.loginMethods, nullptr);
    EXPECT_FALSE(s.loginMethods->facebook() || s.loginMethods->apple());

    // Empty parent records likewise.
    auto partial = ModuleSwitches::from(
        VornConfiguration(std::make_shared<VitalsConfig>(nullptr, nullptr, nullptr),
                          std::make_shared<UsersConfig>(true, std::make_shared<UsersAuthConfig>(nullptr))));
    // This switch belongs to the users record itself, so it is on although the auth record below
    // it holds no login methods.
    EXPECT_TRUE(partial.users);
    EXPECT_FALSE(partial.makeRuntimesRouter);
    EXPECT_FALSE(partial.loginMethods->apple());
}

TEST(ModuleSwitchesTest, ReadsTheSwitchesAndWhichRoutersToMake) {
    auto login = std::make_shared<AuthLoginMethodsConfig>(true, false);
    // The first argument of these records is their on switch: TrackingConfigs(false, true) is
    // tracking off with its filter on, and RuntimesConfigs(false, ...) is switched off but
    // present, which is what the router checks below depend on.
    VornConfiguration config(
        std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(false, true),
                                       std::make_shared<ExperimentsConfigs>(true),
                                       std::make_shared<RuntimesConfigs>(false, Json{{"k", 1}})),
        std::make_shared<UsersConfig>(false, std::make_shared<UsersAuthConfig>(login)));
    auto s = ModuleSwitches::from(config);
    EXPECT_FALSE(s.tracking);
    EXPECT_TRUE(s.trFilter);
    EXPECT_FALSE(s.makeTrackingRouter);  // switched off: its filter switch has no effect
    EXPECT_TRUE(s.experiments && s.makeExperimentsRouter);
    EXPECT_FALSE(s.runtimes);
    EXPECT_TRUE(s.makeRuntimesRouter);  // a runtimes record always gets its router
    EXPECT_EQ(s.runtimeConfigs, (Json{{"k", 1}}));
    EXPECT_FALSE(s.users);
    // The very record, so a later change of the app's record is seen.
    EXPECT_EQ(s.loginMethods, login);
    // Changed through the app's own pointer after from() has returned, and still seen through s,
    // because both share one record.
    login->setApple(true);
    EXPECT_TRUE(s.loginMethods->apple());
}

TEST(ConfigurationRecordsTest, PropertiesReadAndWrite) {
    VornConfiguration config(nullptr, nullptr);
    // Attached first and filled in afterwards: the configuration shares the record instead of
    // copying it, so the later setTracking is visible through config.vitals().
    auto vitals = std::make_shared<VitalsConfig>(nullptr, nullptr, nullptr);
    config.setVitals(vitals);
    vitals->setTracking(std::make_shared<TrackingConfigs>(true, false));
    EXPECT_EQ(config.vitals(), vitals);
    EXPECT_TRUE(config.vitals()->tracking()->enabled());
    config.vitals()->tracking()->setTrFilterEnable(true);
    // from() is called after the setter and reads the records as they are at that moment.
    EXPECT_TRUE(ModuleSwitches::from(config).trFilter);
    EXPECT_TRUE(ModuleSwitches::from(config).makeTrackingRouter);
}

}  // namespace
