// The five result sinks: each operation to its channel method name and argument text, the
// operations that send nothing, sends before registration, and sends from other threads.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "AppleCallback.h"
#include "BridgeFixture.h"
#include "ComplianceCallbacks.h"
#include "ExperimentsCallbacks.h"
#include "FacebookCallback.h"
#include "RuntimesCallbacks.h"

using namespace VornFlutterBridge;
using VornCore::VornNativeResponse;
using VornPlatform::EncodableValue;

namespace {

using Send = std::function<void(const VornNativeResponse&)>;

// One row of the table the tests loop over. The same responses go through each row's send, and a
// null method selects the branch that expects no event at all.
struct Operation {
    const char* name;
    Send send;
    const char* method;  // nullptr: the operation sends nothing
};

// The sinks are static because the returned lambdas refer to them after this function has
// returned; as plain locals they would dangle. Repeated calls build a new vector over the same
// five objects.
std::vector<Operation> operations() {
    static auto apple = std::make_shared<AppleCallback>();
    static auto facebook = std::make_shared<FacebookCallback>();
    static auto compliance = std::make_shared<ComplianceCallbacks>();
    static auto experiments = std::make_shared<ExperimentsCallbacks>();
    static auto runtimes = std::make_shared<RuntimesCallbacks>();
    // Through the core's sink interfaces, as the core calls them.
    VornCore::IAppleCallbacks& a = *apple;
    VornCore::IFacebookCallbacks& f = *facebook;
    VornCore::ComplianceCMPCallbacks& c = *compliance;
    VornCore::IExperimentsCallbacks& e = *experiments;
    VornCore::IRuntimeCallbacks& r = *runtimes;
    return {
        {"apple sign-in", [&a](auto& x) { a.postSignInCallback(x); },
         "vorn.userAuth.apple.postSignInCallback"},
        {"apple sign-out", [&a](auto& x) { a.postSignOutCallback(x); }, nullptr},
        {"facebook sign-in", [&f](auto& x) { f.postSignInCallback(x); },
         "vorn.userAuth.facebook.postSignInCallback"},
        {"facebook sign-out", [&f](auto& x) { f.postSignOutCallback(x); },
         "vorn.userAuth.facebook.postSignOutCallback"},
        {"facebook token refresh", [&f](auto& x) { f.refreshAccessTokenCallback(x); }, nullptr},
        {"cmp initialised", [&c](auto& x) { c.onCMPInitialisedCallback(x); },
         "vorn.compliance.onCMPInitialisedCallback"},
        {"cmp response", [&c](auto& x) { c.onCMPResponseCallback(x); },
         "vorn.compliance.onCMPResponseCallback"},
        {"consents received", [&c](auto& x) { c.onConsentsReceivedCallback(x); },
         "vorn.compliance.onConsentsReceivedCallback"},
        {"tc string", [&c](auto& x) { c.onTCStringResponseCallback(x); },
         "vorn.compliance.onTCStringResponseCallback"},
        {"experiments fetch", [&e](auto& x) { e.postExperimentsFetch(x); },
         "vorn.experiments.postExperimentsFetchCallback"},
        {"experiments load", [&e](auto& x) { e.postExperimentsLoad(x); },
         "vorn.experiments.postExperimentsLoadCallback"},
        {"experiment params", [&e](auto& x) { e.updateExperimentsParams(x); },
         "vorn.experiments.updateExperimentsParams"},
        {"user experiments map", [&e](auto& x) { e.updateUserExperimentsMap(x); },
         "vorn.experiments.updateUserExperimentsMap"},
        {"runtime load", [&r](auto& x) { r.postRuntimeLoad(x); }, "vorn.runtime.postRuntimeLoadCallback"},
        {"runtime save", [&r](auto& x) { r.postRuntimeSave(x); }, "vorn.runtime.postRuntimeSaveCallback"},
        {"runtime map", [&r](auto& x) { r.updateRuntimeMap(x); }, "vorn.runtime.updateRuntimeMap"},
    };
}

class CallbacksTest : public BridgeTest::BridgeFixture {};

TEST_F(CallbacksTest, EachOperationSendsItsMethodWithTheResponsesJson) {
    VornNativeResponse::Json d = VornNativeResponse::Json::object();
    d["user"] = {{"id", "u1"}, {"name", "A"}};
    d["z"] = 1;
    const VornNativeResponse withData(true, d);
    for (const auto& op : operations()) {
        SCOPED_TRACE(op.name);
        // The engine is shared by the whole loop, so events left by the previous row would
        // otherwise count towards this one.
        engine.clearEvents();
        op.send(withData);
        // Together with the send above this covers success with data, success without and failure
        // without. The order matters, because events[0] to events[2] are compared in it.
        op.send(VornNativeResponse(true));
        op.send(VornNativeResponse(false));
        auto events = engine.events();
        // A silent operation has to stay silent for all three responses. The row ends here because
        // there is no method name to compare with.
        if (!op.method) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        // ASSERT rather than EXPECT, since the fixed indexes below would read past the end of a
        // shorter list. A failure here also leaves the remaining operations unchecked.
        ASSERT_EQ(events.size(), 3u);
        for (const auto& ev : events) {
            EXPECT_EQ(ev.channel, "vorn_sdk_flutter_bridge");
            EXPECT_EQ(ev.method, op.method);
            EXPECT_TRUE(ev.onMainThread);
            EXPECT_TRUE(ev.decodeError.empty());
        }
        // The argument is one JSON text and is compared exactly, so a change of key order or
        // spacing fails here even if the data stays equal.
        EXPECT_EQ(events[0].argument,
                  EncodableValue(R"({"s":true,"d":{"user":{"id":"u1","name":"A"},"z":1}})"));
        // A response without data has no "d" key at all, rather than a null or empty one.
        EXPECT_EQ(events[1].argument, EncodableValue(R"({"s":true})"));
        EXPECT_EQ(events[2].argument, EncodableValue(R"({"s":false})"));
    }
    EXPECT_TRUE(log.lines().empty());
}

// A plain TEST that creates its own engine, so that the sends can run before
// registerWithRegistrar.
TEST(CallbacksBeforeRegistration, AreDroppedAndNotReplayed) {
    VornTest::LogCapture log;
    for (const auto& op : operations()) op.send(VornNativeResponse(true));
    VornPlatform::TestEngine engine;
    PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
    // Runs whatever the main queue holds before the check, so a send that had been queued for
    // later instead of dropped would show up as an event.
    engine.runMainQueue();
    EXPECT_TRUE(engine.events().empty());
    EXPECT_TRUE(log.lines().empty());
    // From now on they arrive.
    ExperimentsCallbacks().postExperimentsLoad(VornNativeResponse(true));
    // Exactly one event proves that this engine does deliver, so the empty list above is not the
    // result of a dead channel.
    EXPECT_EQ(engine.events().size(), 1u);
}

TEST_F(CallbacksTest, SendsFromOtherThreadsArriveWholeOnTheirThread) {
    constexpr int kThreads = 8;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    // Sized before any thread starts: each thread writes only its own slot and the vector never
    // reallocates, so no lock is needed.
    std::vector<std::thread::id> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            // The slot index is the same t that goes into the payload, which lets the check below
            // work out the expected number from the thread an event came from.
            ids[static_cast<size_t>(t)] = std::this_thread::get_id();
            FacebookCallback sink;
            VornNativeResponse::Json d = {{"thread", t}};
            for (int i = 0; i < kEach; ++i) sink.postSignInCallback(VornNativeResponse(true, d));
        });
    }
    // Joining makes every slot of ids and every send complete before they are read. No thread is
    // joined until all have been started, so a finished thread's id cannot be reused and the eight
    // ids stay distinct.
    for (auto& t : threads) t.join();
    auto events = engine.events();
    ASSERT_EQ(events.size(), static_cast<size_t>(kThreads * kEach));
    std::map<std::thread::id, int> perThread;
    for (const auto& ev : events) {
        EXPECT_FALSE(ev.onMainThread);
        EXPECT_TRUE(ev.decodeError.empty());
        ++perThread[ev.thread];
        // Turns the sending thread back into its number: an event from the thread in slot 3 must
        // carry {"thread":3}. An unknown id gives 8, one past the last slot, which no thread
        // sends, so the comparison below fails.
        auto thread = std::find(ids.begin(), ids.end(), ev.thread) - ids.begin();
        EXPECT_EQ(ev.argument,
                  EncodableValue("{\"s\":true,\"d\":{\"thread\":" + std::to_string(thread) + "}}"));
    }
    EXPECT_EQ(perThread.size(), static_cast<size_t>(kThreads));
}

// The app names its own method here; it reaches the channel as given, with no "vorn." prefix
// added.
TEST_F(CallbacksTest, EmbeddingAppSendsItsOwnEvents) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("game.custom", "");
    auto events = engine.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].method, "game.custom");
    EXPECT_EQ(events[0].argument, EncodableValue(""));
}

}  // namespace
