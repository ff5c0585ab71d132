/*
 * These tests check how answers from a host's consent display, or from a consent bridge, become
 * the JSON that the game's sink receives. A layer call on the plug-in goes through the
 * process-wide bridge to the registered display, which answers on its own thread, and the result
 * reaches the sink on that same thread. ThreadedDisplay stands for the host and must be joined
 * before its answer is changed. The remaining tests cover the host view handed over, a display
 * that stays silent, and a bridge that answers and then throws.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ConsentTestSupport.h"
#include "core/providers/PlovaCodeBridge.h"

using namespace VornCore;

namespace {

// A host display that answers every layer with `answer` on a thread of its own ("display"), or
// with nothing when `answer` is empty; it records the host view it was given.
struct ThreadedDisplay {
    // Read by the display threads without the lock, so it may change only before a layer is shown
    // or after join().
    std::optional<ConsentResponseData> answer;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<std::string> shown;

    void show(const std::string& what, OnUserResponse done) {
        // The lock covers the two lists only; the answer is given on the new thread, which does
        // not take the lock.
        std::lock_guard lock(mutex);
        shown.push_back(what);
        threads.emplace_back([this, done = std::move(done)] {
            // The name must be set before the answer is given, because the sink notes the name of
            // the thread it is called on.
            pthread_setname_np(pthread_self(), "display");
            done(answer);
        });
    }
    void join() {
        for (auto& t : threads) t.join();
        // One display serves several rounds, and joining the same thread a second time would
        // throw, so the finished threads are dropped here.
        threads.clear();
    }
    // The registered functions keep a bare pointer to this display, so it has to outlive the layer
    // calls made through the bridge.
    void registerWithCore() {
        PlovaCodeBridge::shared().registerPlovaUserCentricsProvider(
            [this](OnUserResponse done) { show("first", std::move(done)); },
            [this](OnUserResponse done) { show("second", std::move(done)); },
            [this](std::any hostView, OnUserResponse done) {
                // The pointer form of any_cast gives null on another type instead of throwing, so
                // an empty or foreign host view is recorded as "host:none".
                const auto* vc = std::any_cast<std::shared_ptr<VornPlatform::ViewController>>(&hostView);
                show("host:" + (vc && *vc ? (*vc)->title() : std::string("none")), std::move(done));
            });
    }
};

}  // namespace

// Each kind of answer of the host's display, as the game receives it, on the display's thread.
TEST_F(ConsentTest, LayerAnswersReachTheSinkOnTheDisplaysThread) {
    struct Case {
        const char* name;
        std::optional<ConsentResponseData> answer;
        std::string response;
    };
    // The two flags are isEssential and then status, as the expected JSON below shows: this entry
    // is not essential and is accepted.
    const ConsentData analytics("Analytics", false, true, "tmpl-a", "2.1");
    // The quotes in the name make sure that texts are escaped in the JSON.
    const ConsentData ads("Ads \"Net\"", false, false, "tmpl-b", "1.0");
    const ConsentData essential("Essential", true, true, "tmpl-c", "3");
    // Interaction names match exactly: "accept_all" and "" both come out as NO_INTERACTION. A
    // missing answer differs from these, as it gives an empty userInteraction and an empty
    // controllerId.
    const std::vector<Case> cases = {
        {"accept all", ConsentResponseData({analytics, essential}, "ctl-7", "ACCEPT_ALL"),
         R"({"consents":[{"dataProcessor":"Analytics","isEssential":false,"status":true,"templateId":"tmpl-a",)"
         R"("version":"2.1"},{"dataProcessor":"Essential","isEssential":true,"status":true,"templateId":"tmpl-c",)"
         R"("version":"3"}],"controllerId":"ctl-7","userInteraction":"ACCEPT_ALL"})"},
        {"deny all", ConsentResponseData({}, "ctl-7", "DENY_ALL"),
         R"({"consents":[],"controllerId":"ctl-7","userInteraction":"DENY_ALL"})"},
        {"granular, mixed", ConsentResponseData({essential, ads, analytics}, "ctl-8", "GRANULAR"),
         R"({"consents":[{"dataProcessor":"Essential","isEssential":true,"status":true,"templateId":"tmpl-c",)"
         R"("version":"3"},{"dataProcessor":"Ads \"Net\"","isEssential":false,"status":false,"templateId":"tmpl-b",)"
         R"("version":"1.0"},{"dataProcessor":"Analytics","isEssential":false,"status":true,"templateId":"tmpl-a",)"
         R"("version":"2.1"}],"controllerId":"ctl-8","userInteraction":"GRANULAR"})"},
        {"no interaction", ConsentResponseData({}, "ctl-9", "NO_INTERACTION"),
         R"({"consents":[],"controllerId":"ctl-9","userInteraction":"NO_INTERACTION"})"},
        {"small letters", ConsentResponseData({}, "c", "accept_all"),
         R"({"consents":[],"controllerId":"c","userInteraction":"NO_INTERACTION"})"},
        {"empty interaction", ConsentResponseData({}, "c", ""),
         R"({"consents":[],"controllerId":"c","userInteraction":"NO_INTERACTION"})"},
        {"no answer", std::nullopt, R"({"consents":[],"controllerId":"","userInteraction":""})"},
    };
    ThreadedDisplay display;
    display.registerWithCore();
    VornPlatform::UserDefaults::standard().setString("IABTCF_TCString", "tc-9");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Safe to write without the lock, since the threads of the previous case were joined at
        // the end of its round.
        display.answer = c.answer;
        // A fresh sink for each case makes the count of two cover just this case's first and
        // second layer.
        auto caseSink = std::make_shared<VornTest::RecordingComplianceCallbacks>();
        plugin->initialiseCallbacks(caseSink);
        plugin->showCMPFirstLayer(std::any());
        plugin->showCMPSecondLayer(std::any());
        ASSERT_TRUE(caseSink->waitFor(2));
        display.join();
        for (const auto& r : caseSink->results()) {
            EXPECT_EQ(r.callback, "onCMPResponseCallback");
            EXPECT_EQ(r.threadName, "display");
            EXPECT_EQ(r.json, std::string(R"({"s":true,"d":{"tcString":"tc-9","ucSettings":)") + kSettings +
                                  R"(,"response":)" + c.response + "}}");
        }
    }
    // Seven cases with two layers each make 14 entries, so each call reached the display once.
    EXPECT_EQ(display.shown.size(), 2 * cases.size());
}

TEST_F(ConsentTest, HostViewLayerHandsTheCoresViewControllerToTheDisplay) {
    ThreadedDisplay display;
    display.answer = ConsentResponseData({}, "ctl", "DENY_ALL");
    display.registerWithCore();
    auto vorn = startCore();
    // The view controller comes from the core's context; the string passed in the next call must
    // not reach the display, which would then record "host:none".
    vorn->setContext(std::make_shared<VornPlatform::ViewController>("game-view"));
    plugin->showCMPSecondLayerWithHostView(std::any(std::string("ignored")));
    ASSERT_TRUE(sink->waitFor(1));
    display.join();
    EXPECT_EQ(display.shown, std::vector<std::string>{"host:game-view"});
}

TEST_F(ConsentTest, DisplayThatNeverAnswersSendsNothing) {
    // The display drops the answer function without calling it, and the core must not make up an
    // answer in its place.
    PlovaCodeBridge::shared().registerPlovaUserCentricsProvider([](OnUserResponse) {}, [](OnUserResponse) {},
                                                                [](std::any, OnUserResponse) {});
    plugin->showCMPFirstLayer(std::any());
    plugin->showCMPSecondLayer(std::any());
    EXPECT_FALSE(sink->waitFor(1, std::chrono::milliseconds(100)));
}

// A bridge that answers a start inside the call and then fails: the start is answered once.
TEST_F(ConsentTest, StartAnsweredInsideTheCallIsNotAnsweredAgainByALaterFailure) {
    struct AnswerThenThrow : IUserCentricBridgePlugin {
        std::string getTcString() override { return ""; }
        UcSettings getUcSettings() override { return {{"controllerId", "x"}}; }
        // Does nothing, so the one expected result also proves that init("s", "") starts by
        // settings id and not by rule set.
        void initialiseWithRuleSetId(const std::string&, OnInitialised) override {}
        void initialiseWithSettingId(const std::string&, OnInitialised done) override {
            done(true, true);
            throw std::runtime_error("after the answer");
        }
        void setGetTCStringCallback(OnTCStringResponse) override {}
        void showFirstLayer(std::any, OnPlatformUserResponse) override {}
        void showSecondLayer(std::any, OnPlatformUserResponse) override {}
        void showSecondLayerWithHostView(std::any, OnPlatformUserResponse) override {}
    };
    auto fake = CompliancePlugin::create(std::make_shared<AnswerThenThrow>());
    fake->initialiseCallbacks(sink);
    fake->init("s", "");
    fake->initialiseCMP();
    // No wait is needed, because the bridge answers before initialiseCMP returns. A second entry
    // here would be the failure reported after the answer.
    ASSERT_EQ(sink->results().size(), 1u);
    EXPECT_EQ(
        sink->results()[0].json,
        R"({"s":true,"d":{"ucSettings":{"controllerId":"x"},"status":true,"shouldCollectConsent":true}})");
}
