#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ConsentSampleResponse.h"
#include "RecordingComplianceCallbacks.h"
#include "SdkTest.h"
#include "VornProviderIntegration.h"
#include "consent/ConsentSdkControl.h"
#include "core/compliance/CompliancePlugin.h"
#include "core/providers/ProviderRegistry.h"
#include "ui/ViewController.h"

using namespace VornCore;
using Control = VornPlatform::ConsentSdkControl;
using Delivery = Control::Delivery;
using Answer = Control::Answer;
using PlovaCode::VornProviderIntegration;
using VornPlatform::UsercentricsServiceConsent;
using VornPlatform::UsercentricsUserInteraction;

namespace {

// The consent banner registered as the core's display, over the consent SDK stand-in; the
// display's answers are collected as the core receives them, with their thread.
class ConsentBannerTest : public VornTest::SdkTest {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        Control::reset();
        VornProviderIntegration::initialize();
    }
    // Answers set to come later run on the SDK's thread and write into this fixture through the
    // pointer held by collect(). Waiting for idle first lets them finish before the mutex and the
    // vector are destroyed.
    void TearDown() override {
        Control::waitIdle();
        SdkTest::TearDown();
    }

    struct Received {
        std::optional<ConsentResponseData> answer;
        std::string threadName;
        std::thread::id thread;
    };

    // The returned callback captures the fixture itself and may run on the SDK's thread, hence the
    // lock. It also records an empty optional, so a test that finds received() empty knows the
    // callback was not called at all, not even with nothing.
    OnUserResponse collect() {
        return [this](std::optional<ConsentResponseData> answer) {
            std::lock_guard lock(mutex_);
            received_.push_back(
                {std::move(answer), VornTest::currentThreadName(), std::this_thread::get_id()});
        };
    }
    // Returns a copy taken under the lock, so callers can index and iterate while a later answer
    // may still be added.
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Counts the creations of a banner in the SDK's call record; the text must match in full, so
    // the show calls and ready checks do not count.
    size_t bannersMade() {
        const auto calls = Control::calls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), "UsercentricsBanner(none)"));
    }

    // Asks the registry on each call instead of keeping the pointer, because a further
    // initialize() replaces the registered provider.
    std::shared_ptr<UserCentricsProvider> display() {
        return ProviderRegistry::shared().getUserCentricsProvider();
    }

  private:
    std::mutex mutex_;
    std::vector<Received> received_;
};

}  // namespace

// Every answer the user can give, as the core's record: consents in the SDK's order with the
// SDK's values, the SDK's controller id, the interaction's text.
TEST_F(ConsentBannerTest, UserAnswersBecomeTheCoresConsentRecords) {
    const UsercentricsServiceConsent a{"Analytics", false, true, "tmpl-a", "2.1"};
    const UsercentricsServiceConsent b{"Ads", false, false, "tmpl-b", "1.0"};
    const UsercentricsServiceConsent e{"Essential", true, true, "tmpl-e", "3"};
    struct Case {
        UsercentricsUserInteraction interaction;
        std::vector<UsercentricsServiceConsent> consents;
        std::string text;
    };
    // The granular case lists the consents in another order than the first case, so any sorting on
    // the way would show. The value 7 matches no named interaction: its text falls back to
    // NO_INTERACTION while its consent is still handed over.
    const std::vector<Case> cases = {
        {UsercentricsUserInteraction::acceptAll, {a, b, e}, "ACCEPT_ALL"},
        {UsercentricsUserInteraction::denyAll, {e}, "DENY_ALL"},
        {UsercentricsUserInteraction::granular, {e, b, a}, "GRANULAR"},
        {UsercentricsUserInteraction::noInteraction, {}, "NO_INTERACTION"},
        {static_cast<UsercentricsUserInteraction>(7), {a}, "NO_INTERACTION"},  // a case of a newer SDK
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Control::setUserResponse({c.consents, "ctl-42", c.interaction});
        // Answers pile up in the fixture across the cases, so each pass compares with the count
        // before its own request. After reset() the SDK answers at once, which is why no wait is
        // needed before the count is read.
        const size_t before = received().size();
        display()->showFirstLayer(collect());
        const auto all = received();
        ASSERT_EQ(all.size(), before + 1);
        // A fatal check, because the next expectation dereferences the optional.
        ASSERT_TRUE(all.back().answer);
        std::vector<ConsentData> expected;
        for (const auto& s : c.consents)
            expected.emplace_back(s.dataProcessor, s.isEssential, s.status, s.templateId, s.version);
        EXPECT_EQ(*all.back().answer, ConsentResponseData(expected, "ctl-42", c.text));
    }
}

// Ready check and banner answer later on the SDK's thread: the answer arrives there, and the
// whole way to the game's sink adds no thread hop.
TEST_F(ConsentBannerTest, AnswerArrivesOnTheBannersCompletionThread) {
    Control::setDelivery(Answer::Readiness, Delivery::Later);
    Control::setDelivery(Answer::Banner, Delivery::Later);
    Control::setUserResponse(
        {{{"Analytics", false, true, "tmpl-a", "2.1"}}, "ctl-1", UsercentricsUserInteraction::acceptAll});
    auto plugin = CompliancePlugin::create();
    auto sink = std::make_shared<VornTest::RecordingComplianceCallbacks>();
    plugin->initialiseCallbacks(sink);
    plugin->showCMPFirstLayer(std::any());
    EXPECT_TRUE(sink->results().empty());  // nothing at once
    // Blocks until the sink holds one result; being fatal on failure, it protects the at(0) below.
    ASSERT_TRUE(sink->waitFor(1));
    Control::waitIdle();
    const auto r = sink->results().at(0);
    EXPECT_EQ(r.threadName, Control::kThreadName);
    EXPECT_NE(r.thread, std::this_thread::get_id());
    // Two controller ids appear on purpose: "controller-1" belongs to the settings part, "ctl-1"
    // is the one given with the user's response. A mix-up of the two sources would change this
    // text.
    EXPECT_EQ(
        r.json,
        R"({"s":true,"d":{"tcString":"","ucSettings":{"controllerId":"controller-1","settingsId":)"
        R"("default-settings","userCountryCode":"DE","userRegionCode":"BE","variant":"default","version":)"
        R"("1.0.0"},"response":{"consents":[{"dataProcessor":"Analytics","isEssential":false,"status":true,)"
        R"("templateId":"tmpl-a","version":"2.1"}],"controllerId":"ctl-1","userInteraction":"ACCEPT_ALL"}}})");
}

// When the SDK reports that it is not ready, each of the three ways to show a layer stops after
// the ready check. The callback is then not called, neither with an answer nor with an empty one,
// and this holds whether the report comes at once or later.
TEST_F(ConsentBannerTest, NotReadyShowsNothingAndNeverAnswers) {
    for (const Delivery delivery : {Delivery::Immediate, Delivery::Later}) {
        Control::reset();
        Control::setNotReady("no configuration");
        Control::setDelivery(Answer::Readiness, delivery);
        display()->showFirstLayer(collect());
        display()->showSecondLayer(collect());
        display()->showSecondLayerWithHostView(std::any(std::make_shared<VornPlatform::ViewController>("v")),
                                               collect());
        Control::waitIdle();
        // Exactly three ready checks and nothing else: no banner is even created. The count starts
        // at zero on each pass because reset() clears the record.
        EXPECT_EQ(Control::calls(), std::vector<std::string>(3, "isReady"));
    }
    EXPECT_TRUE(received().empty());
}

// The host view arrives as std::any, so its type is known at run time only. An empty any, an
// object of another type and a null pointer of the right type all lead to the plain second layer
// instead of an error, and the user's answer still comes back.
TEST_F(ConsentBannerTest, HostViewIsUsedOnlyWhenItIsAViewController) {
    const auto vc = std::make_shared<VornPlatform::ViewController>("game-view");
    display()->showSecondLayerWithHostView(std::any(vc), collect());
    display()->showSecondLayerWithHostView(std::any(), collect());
    display()->showSecondLayerWithHostView(std::any(std::string("plain object")), collect());
    display()->showSecondLayerWithHostView(std::any(std::shared_ptr<VornPlatform::ViewController>()),
                                           collect());
    const auto calls = Control::calls();
    std::vector<std::string> shown;
    // The record also holds the ready checks and banner creations, so the show calls are picked
    // out by their prefix. That prefix covers both forms, with and without a host view.
    for (const auto& c : calls)
        if (c.starts_with("showSecondLayer")) shown.push_back(c);
    EXPECT_EQ(shown, (std::vector<std::string>{"showSecondLayer(hostView=game-view)", "showSecondLayer",
                                               "showSecondLayer", "showSecondLayer"}));
    EXPECT_EQ(received().size(), 4u);
    for (const auto& r : received()) EXPECT_TRUE(r.answer);
}

// A banner is not reused between requests: two requests make two banners and two answers,
// whichever layer they ask for.
TEST_F(ConsentBannerTest, EachRequestGetsItsOwnBannerAndAnswer) {
    display()->showFirstLayer(collect());
    display()->showSecondLayer(collect());
    EXPECT_EQ(bannersMade(), 2u);
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[0].answer->consents().size(), 0u);  // an empty list, not nothing

    // The user never answers: the banner is shown, the core hears nothing until then.
    Control::setDelivery(Answer::Banner, Delivery::Never);
    display()->showFirstLayer(collect());
    EXPECT_EQ(received().size(), 2u);
    Control::runPending();
    EXPECT_EQ(received().size(), 3u);
}

// A failing SDK call never crosses into the core: the request stays unanswered.
TEST_F(ConsentBannerTest, SdkFailuresStayInTheProviderLayer) {
    // The three calls are the successive steps of showing the first layer. Readiness is delivered
    // later, so the banner steps fail after showFirstLayer() has returned, where the requester
    // could no longer catch an exception.
    for (const char* call : {"isReady", "UsercentricsBanner", "showFirstLayer"}) {
        SCOPED_TRACE(call);
        // Clears the failure set by the previous pass; otherwise an earlier step would fail again
        // and the step under test would not be reached.
        Control::reset();
        Control::failOn(call, "sdk broke");
        Control::setDelivery(Answer::Readiness, Delivery::Later);
        display()->showFirstLayer(collect());
        Control::waitIdle();
    }
    EXPECT_TRUE(received().empty());
}

// A second initialize() puts a new provider object into the registry. The old one stays usable for
// whoever still holds its shared pointer, and both give the same answer for the same SDK response.
TEST_F(ConsentBannerTest, RegisteringAgainKeepsTheSameBehaviour) {
    const auto first = display();
    VornProviderIntegration::initialize();
    EXPECT_NE(display(), first);
    first->showFirstLayer(collect());
    display()->showFirstLayer(collect());
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[0].answer, received()[1].answer);
}

TEST(ConsentResponses, EmptyAndSampleResponses) {
    EXPECT_EQ(VornProviderIntegration::createEmptyResponse(),
              ConsentResponseData({}, "default_controller", "NO_INTERACTION"));
    EXPECT_EQ(PlovaCode::ConsentSampleResponse::createSampleResponse(false),
              ConsentResponseData({ConsentData("sample_processor", false, false, "sample_template", "1.0")},
                                  "sample_controller", "DENY_ALL"));
    EXPECT_EQ(PlovaCode::ConsentSampleResponse::createSampleResponse(true).userInteraction(), "ACCEPT_ALL");
    EXPECT_TRUE(PlovaCode::ConsentSampleResponse::createSampleResponse(true).consents().at(0).status());
}
