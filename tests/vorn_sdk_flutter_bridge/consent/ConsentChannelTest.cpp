// Consent through the channel with the shipped facade: after the start-up's provider
// registration, the start of the consent platform and a layer answered by the consent SDK
// stand-in reach Dart as their events, on the thread the SDK answered on; before it, the layers
// go through the fallback display; the app's own calls share the one facade.
#include <mutex>

#include "ComplianceBridge.h"
#include "ConsentChannelFixture.h"
#include "VornProviderIntegration.h"
#include "client/ComplianceBridgePlugin.h"
#include "core/compliance/CompliancePlugin.h"
#include "core/providers/ProviderRegistry.h"

using namespace VornFlutterBridge;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using VornPlatform::ReplyKind;
using VornPlatform::UsercentricsUserInteraction;

namespace {

constexpr const char* kInitialised = "vorn.compliance.onCMPInitialisedCallback";
constexpr const char* kResponse = "vorn.compliance.onCMPResponseCallback";
constexpr const char* kTCString = "vorn.compliance.onTCStringResponseCallback";

class ConsentChannelTest : public BridgeTest::ConsentChannelFixture {
  protected:
    void initialise(const std::string& sI, const std::string& rI) {
        const EncodableValue args = EncodableMap{{"sI", sI}, {"rI", rI}};
        EXPECT_EQ(call("ComplianceBridge.initialise", &args)->kind(), ReplyKind::None);
    }
    void command(const std::string& name) {
        EXPECT_EQ(call("ComplianceBridge." + name)->kind(), ReplyKind::None) << name;
    }

    static std::string ok(const std::string& rest) {
        return std::string(R"({"s":true,"d":{"ucSettings":)") + kSettings + rest + "}}";
    }
    static std::string layer(const std::string& response) {
        return std::string(R"({"s":true,"d":{"tcString":"","ucSettings":)") + kSettings + R"(,"response":)" +
               response + "}}";
    }
};

// A consent display that records what it was asked and never answers.
class RecordingDisplay : public VornCore::UserCentricsProvider {
  public:
    void showFirstLayer(VornCore::OnUserResponse) override { add("showFirstLayer"); }
    void showSecondLayer(VornCore::OnUserResponse) override { add("showSecondLayer"); }
    void showSecondLayerWithHostView(std::any, VornCore::OnUserResponse) override {
        add("showSecondLayerWithHostView");
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

  private:
    void add(std::string what) {
        std::lock_guard lock(mutex_);
        asked_.push_back(std::move(what));
    }
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

const char* const kAnalyticsAccepted =
    R"({"consents":[{"dataProcessor":"Analytics","isEssential":false,"status":true,"templateId":"tmpl-a",)"
    R"("version":"2.1"}],"controllerId":"ctl-1","userInteraction":"ACCEPT_ALL"})";

}  // namespace

TEST_F(ConsentChannelTest, StartAndLayerAnsweredByTheConsentSdkReachDart) {
    startCore();
    PlovaCode::VornProviderIntegration::initialize();
    Control::setReady(true);
    Control::setUserResponse(
        {{{"Analytics", false, true, "tmpl-a", "2.1"}}, "ctl-1", UsercentricsUserInteraction::acceptAll});

    initialise("settings-1", "");
    EXPECT_TRUE(engine.events().empty());
    command("initialiseCMP");
    EXPECT_EQ(argumentsOf(kInitialised),
              std::vector<std::string>{ok(R"(,"status":true,"shouldCollectConsent":true)")});
    command("showCMPFirstLayer");
    EXPECT_EQ(argumentsOf(kResponse), std::vector<std::string>{layer(kAnalyticsAccepted)});
    command("getTCStringInCallback");
    EXPECT_EQ(argumentsOf(kTCString), std::vector<std::string>{ok(R"(,"tcString":"tc-string-1")")});
    EXPECT_EQ(engine.events().size(), 3u);
    for (const auto& e : engine.events()) EXPECT_TRUE(e.onMainThread) << e.method;
}

TEST_F(ConsentChannelTest, ResultsLeaveFromTheThreadTheSdkAnsweredOn) {
    startCore();
    PlovaCode::VornProviderIntegration::initialize();
    Control::setDelivery(Control::Answer::Readiness, Control::Delivery::Later);
    Control::setDelivery(Control::Answer::Banner, Control::Delivery::Later);
    Control::setUserResponse(
        {{{"Analytics", false, true, "tmpl-a", "2.1"}}, "ctl-1", UsercentricsUserInteraction::acceptAll});
    initialise("", "rules-1");
    command("initialiseCMP");
    command("showCMPSecondLayer");
    EXPECT_TRUE(engine.events().empty());  // the replies never wait; nothing came at once
    Control::waitIdle();

    EXPECT_EQ(argumentsOf(kInitialised),
              std::vector<std::string>{ok(R"(,"status":true,"shouldCollectConsent":false)")});
    EXPECT_EQ(argumentsOf(kResponse), std::vector<std::string>{layer(kAnalyticsAccepted)});
    for (const auto& e : engine.events()) EXPECT_FALSE(e.onMainThread) << e.method;
}

TEST_F(ConsentChannelTest, ConsentBeforeTheStartUpGoesThroughTheFallbackDisplay) {
    initialise("settings-1", "");
    command("showCMPFirstLayer");
    command("showCMPSecondLayer");
    const std::string fallback =
        layer(R"({"consents":[],"controllerId":"fallback_controller","userInteraction":"NO_INTERACTION"})");
    EXPECT_EQ(argumentsOf(kResponse), std::vector<std::string>(2, fallback));
    // The start itself needs no start-up either: it goes to the consent SDK.
    command("initialiseCMP");
    EXPECT_EQ(argumentsOf(kInitialised),
              std::vector<std::string>{ok(R"(,"status":true,"shouldCollectConsent":false)")});
}

TEST_F(ConsentChannelTest, FailedStartReachesDartAsItsEvent) {
    Control::setNotReady("offline");
    initialise("settings-1", "");
    command("initialiseCMP");
    EXPECT_EQ(argumentsOf(kInitialised),
              std::vector<std::string>{
                  R"({"s":true,"d":{"ucSettings":{},"status":false,"shouldCollectConsent":false}})"});
}

// Each initialise hands the facade a new sink in place of the one before: one answer, one event.
TEST_F(ConsentChannelTest, ARepeatedInitialiseKeepsOneFacadeAndOneSink) {
    initialise("settings-1", "");
    const auto facade = VornCore::ComplianceBridgePlugin::instance();
    ASSERT_NE(facade, nullptr);
    initialise("settings-2", "");
    EXPECT_EQ(VornCore::ComplianceBridgePlugin::instance(), facade);
    EXPECT_EQ(facade->compliancePlugin()->settingsId(), "settings-2");
    command("showCMPFirstLayer");
    EXPECT_EQ(argumentsOf(kResponse).size(), 1u);
}

// The app's own call before any Dart consent command makes the facade and asks for the layer;
// without an initialise there is no sink, so no event follows.
TEST_F(ConsentChannelTest, TheAppsCallBeforeAnyDartCommandMakesTheFacade) {
    auto display = std::make_shared<RecordingDisplay>();
    VornCore::ProviderRegistry::shared().registerUserCentricsProvider(display);
    EXPECT_EQ(VornCore::ComplianceBridgePlugin::instance(), nullptr);
    ComplianceBridge::showCMPIfNeeded();
    EXPECT_EQ(VornCore::ComplianceBridgePlugin::instance(), nullptr);
    ComplianceBridge::showCMPSecondLayer();
    EXPECT_NE(VornCore::ComplianceBridgePlugin::instance(), nullptr);
    EXPECT_EQ(display->asked(), std::vector<std::string>{"showSecondLayer"});
    ComplianceBridge::showCMPFirstLayer();
    EXPECT_EQ(display->asked(), (std::vector<std::string>{"showSecondLayer", "showFirstLayer"}));
    EXPECT_TRUE(engine.events().empty());

    EXPECT_FALSE(ComplianceBridge::isCMPInitialised());
    ComplianceBridge::setIsCMPInitialised(true);
    EXPECT_TRUE(ComplianceBridge::isCMPInitialised());
    ComplianceBridge::initialise("s", "");
    ComplianceBridge::setIsCMPInitialised(false);
    EXPECT_FALSE(ComplianceBridge::isCMPInitialised());  // the app may reset it; nothing reads it
}
