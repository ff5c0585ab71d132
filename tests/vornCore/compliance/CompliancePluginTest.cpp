/*
 * Plays the consent SDK's possible answers to the compliance plugin and checks what the host's
 * sink receives: callback name, exact JSON, delivering thread and log lines. A normal run sets a
 * sink, gives the identifiers to init, then calls initialiseCMP, and the SDK's answer travels back
 * through the bridge to the sink. The scripted SDK behind Control is shared state, so loops reset
 * it before arranging the next case. Later tests cover sink replacement, failing sinks, calls made
 * before the core is started, and the view controller that the host-view layer depends on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "ConsentTestSupport.h"
#include "client/ComplianceBridgePlugin.h"
#include "core/compliance/ComplianceConstants.h"
#include "core/configProvider/VornSettings.h"
#include "userdefaults/UserDefaults.h"

using namespace VornCore;
using Delivery = VornPlatform::ConsentSdkControl::Delivery;
using Answer = VornPlatform::ConsentSdkControl::Answer;

namespace {
// The tag tells which of the two layers wrote a line: the plugin itself or the bridge that talks
// to the SDK.
constexpr const char* kPluginTag = "vorn.compliancePlugin";
constexpr const char* kBridgeTag = "vorn.userCentricBridgePlugin.ios";
}  // namespace

// Every way the SDK can answer a start, at once and later on its own thread: the payload the sink
// gets, the thread it arrives on, the bridge's log line.
TEST_F(ConsentTest, StartAnswersOncePerSdkOutcomeOnTheAnsweringThread) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string payload;
        std::string logLine;  // expected bridge line, "" for none
        bool answeredBySdk;   // false: answered on the caller's thread whatever the delivery
    };
    // Common start of the successful payloads. Each case adds the remaining fields and the two
    // braces that close "d" and the outer object.
    const std::string ok = std::string(R"({"s":true,"d":{"ucSettings":)") + kSettings;
    // A ready SDK without a status is read as nothing to collect. All failures share one payload
    // and differ only in the log: errors from configureOptions or isReady leave a bridge line,
    // with an empty message shown as "null", while errors from making or filling the options leave
    // none there.
    const std::vector<Case> cases = {
        {"ready, consent to collect", [] { Control::setReady(true); },
         ok + R"(,"status":true,"shouldCollectConsent":true}})", "", true},
        {"ready, nothing to collect", [] { Control::setReady(false); },
         ok + R"(,"status":true,"shouldCollectConsent":false}})", "", true},
        {"ready without a status", [] { Control::setReady(std::nullopt); },
         ok + R"(,"status":true,"shouldCollectConsent":false}})", "", true},
        {"not ready", [] { Control::setNotReady("offline"); }, kFailedStart,
         "initialiseUC error : UsercentricsError: offline ", true},
        {"not ready without an error", [] { Control::setNotReady(std::nullopt); }, kFailedStart,
         "initialiseUC error : null ", true},
        {"configureOptions throws", [] { Control::failOn("configureOptions", "bad config"); }, kFailedStart,
         "Exception in initialiseUC : bad config", false},
        {"isReady throws", [] { Control::failOn("isReady", "sdk gone"); }, kFailedStart,
         "Exception in initialiseUC : sdk gone", false},
        {"isReady throws without a message", [] { Control::failOn("isReady", ""); }, kFailedStart,
         "Exception in initialiseUC : null", false},
        {"options setter throws", [] { Control::failOn("setSettingsId", "no options"); }, kFailedStart, "",
         false},
        {"options cannot be made", [] { Control::failOn("UsercentricsOptions", "no options"); }, kFailedStart,
         "", false},
    };
    for (const Delivery delivery : {Delivery::Immediate, Delivery::Later}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (delivery == Delivery::Later ? " (later)" : " (at once)"));
            // Has to come before setDelivery and arrange. Without it a failure scripted for one
            // case would still be active in the next, for example when the second delivery round
            // starts again with a ready SDK.
            Control::reset();
            Control::setDelivery(Answer::Readiness, delivery);
            c.arrange();
            log.clear();
            // A new sink for each case lets the result count start at zero although the plugin is
            // reused.
            auto caseSink = std::make_shared<VornTest::RecordingComplianceCallbacks>();
            plugin->initialiseCallbacks(caseSink);
            plugin->init("settings-1", "");
            plugin->initialiseCMP();
            // A later answer comes from another thread, so the test has to wait for it. The idle
            // wait that follows lets that thread finish, so a second answer or a late log line
            // would be seen by the checks below.
            ASSERT_TRUE(caseSink->waitFor(1));
            Control::waitIdle();

            const auto results = caseSink->results();
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].callback, "onCMPInitialisedCallback");
            EXPECT_EQ(results[0].json, c.payload);
            // A case that throws during the call is answered on the caller's thread even with
            // later delivery, because the SDK never gets as far as answering.
            if (delivery == Delivery::Later && c.answeredBySdk) {
                EXPECT_EQ(results[0].threadName, Control::kThreadName);
            } else {
                EXPECT_EQ(results[0].thread, std::this_thread::get_id());
            }
            const auto bridgeLines = log.matching("[Vorn>" + std::string(kBridgeTag) + "]");
            if (c.logLine.empty()) {
                EXPECT_TRUE(bridgeLines.empty());
            } else {
                ASSERT_EQ(bridgeLines.size(), 1u);
                EXPECT_EQ(bridgeLines[0], line(kBridgeTag, c.logLine));
            }
        }
    }
}

TEST_F(ConsentTest, InitChoosesTheSettingsIdentifierOverTheRuleSet) {
    // With both identifiers given, only the settings identifier goes into the options and the
    // rule-set field stays empty, though the plugin still remembers "rules-1".
    plugin->init("settings-1", "rules-1");
    EXPECT_TRUE(log.contains(line(kPluginTag, "Init usercentrics settingsID : settings-1")));
    EXPECT_EQ(plugin->ruleSetId(), "rules-1");
    plugin->initialiseCMP();
    ASSERT_TRUE(Control::configuredOptions());
    EXPECT_EQ(Control::configuredOptions()->describe(),
              "settingsId=settings-1, ruleSetId=, consentMediation=true, loggerLevel=none");

    Control::reset();
    log.clear();
    plugin->init("", "rules-2");
    EXPECT_TRUE(log.contains(line(kPluginTag, "Init usercentrics ruleSetID : rules-2")));
    plugin->initialiseCMP();
    // The full list fixes the order: the options are filled before configureOptions, readiness is
    // checked next, and the settings are read from the shared instance only after that. No
    // settings identifier is set when only a rule set is given.
    EXPECT_EQ(Control::calls(),
              (std::vector<std::string>{"UsercentricsOptions()", "setRuleSetId(rules-2)",
                                        "setConsentMediation(true)", "setLoggerLevel(none)",
                                        "setFirebaseTemplateId()",
                                        "configureOptions(settingsId=, "
                                        "ruleSetId=rules-2, consentMediation=true, loggerLevel=none)",
                                        "isReady", "shared", "getCMPData", "getControllerId"}));
    // Resetting the SDK does not touch the sink, so it holds the answers of both starts.
    EXPECT_EQ(sink->results().size(), 2u);
}

TEST_F(ConsentTest, StartWithoutIdentifiersLogsAndAnswersNothing) {
    plugin->initialiseCMP();  // init never called
    plugin->init("", "");
    plugin->initialiseCMP();
    // Never calling init and calling it with empty texts must look the same, so the same line is
    // expected twice.
    const std::string expected = line(
        kPluginTag, "settingsId and ruleSetId both are unset. Returning ... ruleSetId =>   : settingsId => ");
    EXPECT_EQ(log.matching("both are unset"), (std::vector<std::string>{expected, expected}));
    // The check for identifiers comes before any contact with the SDK.
    EXPECT_TRUE(Control::calls().empty());
    EXPECT_TRUE(sink->results().empty());
}

// The known identifiers are settings; the derived values stick for the process.
TEST_F(ConsentTest, KnownIdentifiersSelectTemplateIdAndLogLevel) {
    // Seven values: a template id followed by the two identifiers that select it, the same again
    // for a second group, and last the template id used when nothing has matched.
    VornSettings::setConsentPlatformIds({"dps_group_a_01", "cfg_a1_0000001", "cfg_a2_0000002",
                                         "dps_group_b_01", "cfg_b1_0000001", "cfg_b2_0000002",
                                         "dps_default_01"});
    EXPECT_EQ(ComplianceConstants::MARKETING_DPS(), "dps_default_01");
    EXPECT_EQ(ComplianceConstants::USERCENTRIC_LOG(), PlatformUsercentricsLoggerLevel::NONE);

    // Performs one complete start and returns what reached the SDK. The options are dereferenced
    // unchecked, so the identifier must not be empty, or no start would take place.
    const auto startWith = [&](const std::string& id) {
        Control::reset();
        plugin->init(id, "");
        plugin->initialiseCMP();
        return std::make_pair(Control::mediationTemplateId(), Control::configuredOptions()->loggerLevel());
    };
    using L = VornPlatform::UsercentricsLoggerLevel;
    // The order of these four starts matters. The unknown identifier first gets the default and no
    // logging, then the a and b groups each switch the template and turn on debug. Repeating the
    // unknown identifier keeps group b and debug, because a miss leaves the earlier values alone.
    EXPECT_EQ(startWith("unknown_000001"), std::make_pair(std::string("dps_default_01"), L::none));
    EXPECT_EQ(startWith("cfg_a1_0000001"), std::make_pair(std::string("dps_group_a_01"), L::debug));
    EXPECT_EQ(startWith("cfg_b2_0000002"), std::make_pair(std::string("dps_group_b_01"), L::debug));
    EXPECT_EQ(startWith("unknown_000001"), std::make_pair(std::string("dps_group_b_01"), L::debug));
    // No start follows: init alone already updates the template id.
    plugin->init("", "cfg_a2_0000002");  // a rule-set identifier counts alike
    EXPECT_EQ(ComplianceConstants::MARKETING_DPS(), "dps_group_a_01");
}

TEST_F(ConsentTest, UnsetIdentifiersNeverMatch) {
    // An empty argument must not be taken as equal to an identifier that is itself unset. A match
    // would raise the log level to debug, as it does in the test above.
    ComplianceConstants::load("");
    ComplianceConstants::load("anything");
    EXPECT_EQ(ComplianceConstants::MARKETING_DPS(), "");
    EXPECT_EQ(ComplianceConstants::USERCENTRIC_LOG(), PlatformUsercentricsLoggerLevel::NONE);
}

// A readiness check that never answers leaves the start unanswered.
TEST_F(ConsentTest, ReadinessThatNeverAnswersLeavesTheStartUnanswered) {
    Control::setDelivery(Answer::Readiness, Delivery::Never);
    plugin->init("settings-1", "");
    plugin->initialiseCMP();
    // waitFor gives false once its 100 ms have passed. The plugin sends no failure of its own in
    // that time, and the request remains pending in the SDK.
    EXPECT_FALSE(sink->waitFor(1, std::chrono::milliseconds(100)));
    EXPECT_EQ(Control::pendingCount(), 1u);
    Control::runPending();  // the SDK answers after all
    ASSERT_EQ(sink->results().size(), 1u);
    EXPECT_EQ(sink->results()[0].callback, "onCMPInitialisedCallback");
}

TEST_F(ConsentTest, SettingsReadFailureKeepsTheEntriesReadBefore) {
    // The region is read after the controller, settings and country entries. Those three survive,
    // nothing that follows them is added, and the start still reports status true, since only the
    // settings suffer from the failure.
    Control::failOn("userLocation.regionCode", "no region");
    plugin->init("settings-1", "");
    plugin->initialiseCMP();
    ASSERT_EQ(sink->results().size(), 1u);
    EXPECT_EQ(sink->results()[0].json,
              R"({"s":true,"d":{"ucSettings":{"controllerId":"controller-1","settingsId":"default-settings",)"
              R"("userCountryCode":"DE"},"status":true,"shouldCollectConsent":false}})");
    EXPECT_TRUE(log.contains(line(kBridgeTag, "Exception in getUcSettings : no region")));
}

// The layer answer carries the TC string stored on the device, through the JSON writer.
TEST_F(ConsentTest, LayerAnswerCarriesTheStoredTcString) {
    struct Case {
        std::optional<std::string> stored;
        std::string expected;
    };
    // No stored value gives an empty text. The other cases check that quotes, backslashes and
    // UTF-8 characters of two, three and four bytes come through the JSON writer unchanged.
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {"CPXxRfAPXxRfAAfKABENB-CgAAAAAAAAAAYgAAAAAAAA", "CPXxRfAPXxRfAAfKABENB-CgAAAAAAAAAAYgAAAAAAAA"},
        {"a \"quoted\" \\ back\\slash", "a \"quoted\" \\ back\\slash"},
        {"Zustimmung \xC3\xBC \xE2\x9C\x93 \xF0\x9F\x8D\xAA",
         "Zustimmung \xC3\xBC \xE2\x9C\x93 \xF0\x9F\x8D\xAA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The defaults are shared by the cases, so the one without a value has to remove the key
        // actively instead of just not setting it.
        auto& defaults = VornPlatform::UserDefaults::standard();
        if (c.stored)
            defaults.setString("IABTCF_TCString", *c.stored);
        else
            defaults.removeObject("IABTCF_TCString");
        auto caseSink = std::make_shared<VornTest::RecordingComplianceCallbacks>();
        plugin->initialiseCallbacks(caseSink);
        plugin->showCMPFirstLayer(std::any());  // the fallback display answers at once
        const auto results = caseSink->results();
        ASSERT_EQ(results.size(), 1u);
        const auto& r = results[0];
        EXPECT_EQ(r.callback, "onCMPResponseCallback");
        EXPECT_EQ(r.thread, std::this_thread::get_id());
        // ordered_json keeps keys in the order they were written, where plain nlohmann::json would
        // sort them. Comparing the two dumps therefore checks key order as well as content.
        const auto d = nlohmann::ordered_json::parse(r.json).at("d");
        EXPECT_EQ(d.at("tcString").get<std::string>(), c.expected);
        EXPECT_EQ(d.dump(), nlohmann::ordered_json::parse(
                                R"({"tcString":)" + nlohmann::json(c.expected).dump() + R"(,"ucSettings":)" +
                                kSettings +
                                R"(,"response":{"consents":[],"controllerId":"fallback_controller",)"
                                R"("userInteraction":"NO_INTERACTION"}})")
                                .dump());
    }
}

// The TC-string request answers with the string of the TCF data, "" when there is none or the
// request fails, on the thread the SDK answered on.
TEST_F(ConsentTest, TcStringRequestAnswersWithTheTcfData) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Delivery delivery;
        std::string tcString;
        std::string logLine;
    };
    // TCF data that is absent and TCF data without a string both become "", with no error. The
    // failing request also answers "", so the sink cannot tell these apart and only the log shows
    // the difference.
    const std::vector<Case> cases = {
        {"present", [] { Control::setTCFData(VornPlatform::UsercentricsTCFData{"tc-1"}); },
         Delivery::Immediate, "tc-1", ""},
        {"present, later", [] { Control::setTCFData(VornPlatform::UsercentricsTCFData{"tc-1"}); },
         Delivery::Later, "tc-1", ""},
        {"quotes and non-ASCII",
         [] { Control::setTCFData(VornPlatform::UsercentricsTCFData{"\"q\"\\\xC3\xA9"}); }, Delivery::Later,
         "\"q\"\\\xC3\xA9", ""},
        {"no TCF data", [] { Control::setTCFData(std::nullopt); }, Delivery::Immediate, "", ""},
        {"no TC string", [] { Control::setTCFData(VornPlatform::UsercentricsTCFData{std::nullopt}); },
         Delivery::Later, "", ""},
        {"request fails", [] { Control::failOn("getTCFData", "tcf down"); }, Delivery::Immediate, "",
         "Exception in setGetTCStringCallback : tcf down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Control::reset();
        Control::setDelivery(Answer::TcfData, c.delivery);
        c.arrange();
        log.clear();
        auto caseSink = std::make_shared<VornTest::RecordingComplianceCallbacks>();
        plugin->initialiseCallbacks(caseSink);
        plugin->getTCStringInCallback();
        ASSERT_TRUE(caseSink->waitFor(1));
        Control::waitIdle();
        const auto results = caseSink->results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].callback, "onTCStringResponseCallback");
        // The expected string is escaped by the JSON library, which turns quotes and backslashes
        // into escapes and leaves UTF-8 bytes as they are.
        EXPECT_EQ(results[0].json, std::string(R"({"s":true,"d":{"ucSettings":)") + kSettings +
                                       R"(,"tcString":)" + nlohmann::json(c.tcString).dump() + "}}");
        if (c.delivery == Delivery::Later) {
            EXPECT_EQ(results[0].threadName, Control::kThreadName);
        } else {
            EXPECT_EQ(results[0].thread, std::this_thread::get_id());
        }
        // An empty logLine means that the log is not checked for this case, unlike in the start
        // test, where it demands that there is no bridge line.
        if (!c.logLine.empty()) {
            EXPECT_TRUE(log.contains(line(kBridgeTag, c.logLine)));
        }
    }
}

TEST_F(ConsentTest, OnlyTheLastSinkGetsResultsAndEarlierResultsAreLost) {
    auto fresh = CompliancePlugin::create();
    // The result is not queued for a later sink: the second sink ends up with two results, not
    // three.
    fresh->showCMPFirstLayer(std::any());  // no sink yet: dropped
    auto first = std::make_shared<VornTest::RecordingComplianceCallbacks>();
    auto second = std::make_shared<VornTest::RecordingComplianceCallbacks>();
    fresh->initialiseCallbacks(first);
    fresh->initialiseCallbacks(second);
    // Neither this request nor the layer display needs init to have been called.
    fresh->getTCStringInCallback();
    fresh->showCMPSecondLayer(std::any());
    EXPECT_TRUE(first->results().empty());
    ASSERT_EQ(second->results().size(), 2u);
    EXPECT_EQ(second->results()[0].callback, "onTCStringResponseCallback");
    EXPECT_EQ(second->results()[1].callback, "onCMPResponseCallback");
    for (const auto& r : second->results()) EXPECT_NE(r.callback, "onConsentsReceivedCallback");
}

// A failure while building or sending a result is logged, then handed to the host's exception
// sink when the entry object exists, and never reaches the SDK or the display.
TEST_F(ConsentTest, FailingSinkIsLoggedAndReportedToTheHost) {
    // With the core started, a bridge exists to receive the exceptions. The next-but-one test does
    // the same without it and gets only the log line.
    startCore();
    sink->failWith("sink broke");
    plugin->init("settings-1", "");
    plugin->initialiseCMP();
    plugin->showCMPFirstLayer(std::any());
    plugin->getTCStringInCallback();
    // The sink records each call before it fails, and one failure does not stop the following
    // calls. Three calls therefore give three results, three log lines and three reports.
    EXPECT_EQ(sink->results().size(), 3u);
    EXPECT_TRUE(log.contains(
        line(kPluginTag, "Exception in handleCMPInitialisation :std::runtime_error: sink broke")));
    EXPECT_TRUE(
        log.contains(line(kPluginTag, "Exception in handleOnResponse :std::runtime_error: sink broke")));
    EXPECT_TRUE(
        log.contains(line(kPluginTag, "Exception in onTCStringResponse :std::runtime_error: sink broke")));
    EXPECT_EQ(bridge->exceptions(), std::vector<std::string>(3, "std::runtime_error: sink broke"));
}

// Consent commands may come before the SDK's start-up: the fallback display answers, and a
// failure is only logged (there is no host to tell).
TEST_F(ConsentTest, ConsentBeforeStartUpGoesThroughTheFallbackDisplay) {
    auto facade = ComplianceBridgePlugin::create();
    ASSERT_TRUE(facade);
    EXPECT_EQ(ComplianceBridgePlugin::instance(), facade);
    auto early = std::make_shared<VornTest::RecordingComplianceCallbacks>();
    facade->initialiseCallbacks(early);
    facade->showCMPFirstLayer(std::any());
    // The display argument is an int here and empty in the call before; the fallback answers both
    // alike.
    facade->showCMPSecondLayer(std::any(42));
    ASSERT_EQ(early->results().size(), 2u);
    for (const auto& r : early->results()) {
        EXPECT_EQ(r.callback, "onCMPResponseCallback");
        EXPECT_EQ(r.json, std::string(R"({"s":true,"d":{"tcString":"","ucSettings":)") + kSettings +
                              R"(,"response":{"consents":[],"controllerId":"fallback_controller",)"
                              R"("userInteraction":"NO_INTERACTION"}}})");
    }
    early->failWith("late");
    facade->showCMPFirstLayer(std::any());
    EXPECT_TRUE(log.contains(line(kPluginTag, "Exception in handleOnResponse :std::runtime_error: late")));

    facade->init("settings-9", "");
    facade->initialiseCMP();
    facade->getTCStringInCallback();
    // Counts all calls, failed ones included: two layers, the layer that failed, the start and the
    // TC string, so 2 + 1 + 1 + 1 = 5.
    EXPECT_EQ(early->results().size(), 5u);
    // Creating another facade replaces the current one, so instance() follows the newest object
    // even while older ones are still in use.
    const auto newest = ComplianceBridgePlugin::create();
    EXPECT_EQ(ComplianceBridgePlugin::instance(), newest);
}

TEST_F(ConsentTest, HostViewLayerNeedsAViewControllerInTheCore) {
    plugin->showCMPSecondLayerWithHostView(std::any());  // no entry object, no view controller
    EXPECT_TRUE(sink->results().empty());

    auto vorn = startCore();
    // The core accepts a context of another type, so the plugin has to check the type itself. On a
    // mismatch it drops the request and the sink hears nothing.
    vorn->setContext(std::make_shared<std::string>("not a view controller"));
    plugin->showCMPSecondLayerWithHostView(std::any());
    EXPECT_TRUE(sink->results().empty());

    vorn->setContext(std::make_shared<VornPlatform::ViewController>("main"));
    plugin->showCMPSecondLayerWithHostView(std::any());
    ASSERT_EQ(sink->results().size(), 1u);  // the fallback display answers
    EXPECT_EQ(sink->results()[0].callback, "onCMPResponseCallback");
}
