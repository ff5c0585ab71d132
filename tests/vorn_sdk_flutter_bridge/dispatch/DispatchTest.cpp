// The plug-in's registration and top-level dispatch: each method name to its reply kind and
// log line, the router slots filled through the installed factories, and initialise().
#include <atomic>
#include <thread>

#include "BaseRouter.h"
#include "BridgeFixture.h"
#include "BridgeState.h"
#include "ComplianceRouter.h"
#include "MethodName.h"
#include "UsersRouter.h"
#include "VitalsRouter.h"
#include "VornConfiguration.h"
#include "VornSdkFlutterBridgePlugin.h"
#include "device/Device.h"

using namespace VornFlutterBridge;
using VornPlatform::EncodableValue;
using VornPlatform::ReplyKind;

namespace {

// Sends method calls through a test engine and checks how each is answered: the reply kind, the
// text sent back and the lines logged. The fixture registers the plug-in before each test, which
// installs the router factories; a test then puts its own factories into BridgeState ahead of the
// step that uses them. For the vitals and users routers that step is initialise(), while the
// consent router is built when it is first asked for. BridgeState is reached through static calls,
// so tests and plug-in meet there without passing objects to each other.
constexpr const char* kPluginTag = "[Vorn>vorn.PlovaVornSdkFlutterBridgePlugin] => ";

class DispatchTest : public BridgeTest::BridgeFixture {};

// Names are matched with their case, and a module is recognised by its prefix including the dot.
// So "Vitals" is an unknown method, while "Vitals." already counts as a vitals call and gets the
// "called before" line, since this test never runs initialise().
TEST_F(DispatchTest, EachNameGetsItsReplyKindAndLogLine) {
    VornPlatform::Device::setSystemVersionOverride("17.2");
    // An empty factory takes the place of the one that registration installed, so the consent
    // names at the end of the table find no router and end in the nil reply.
    BridgeState::installComplianceRouterFactory({});
    struct Case {
        std::string method;
        ReplyKind kind;
        std::string value;    // the text reply, for kind Value
        std::string logLine;  // the one line written, "" for none
    };
    const std::string early = ", called before PlovaVornSdkFlutterBridgePlugin.initialise.";
    const std::string unknown = ", called in PlovaVornSdkFlutterBridgePlugin.handle";
    const std::vector<Case> cases = {
        {"getPlatformVersion", ReplyKind::Value, "iOS 17.2", ""},
        {"getNativeSdkVersion", ReplyKind::Value, "1.0.11", ""},
        {"GetPlatformVersion", ReplyKind::None, "",
         kPluginTag + std::string("invalid method: GetPlatformVersion") + unknown},
        {"getnativesdkversion", ReplyKind::None, "",
         kPluginTag + std::string("invalid method: getnativesdkversion") + unknown},
        {"Vitals", ReplyKind::None, "", kPluginTag + std::string("invalid method: Vitals") + unknown},
        {"ComplianceBridge", ReplyKind::None, "",
         kPluginTag + std::string("invalid method: ComplianceBridge") + unknown},
        {"Users", ReplyKind::None, "", kPluginTag + std::string("invalid method: Users") + unknown},
        {"vitals.track.save", ReplyKind::None, "",
         kPluginTag + std::string("invalid method: vitals.track.save") + unknown},
        {"", ReplyKind::None, "", kPluginTag + std::string("invalid method: ") + unknown},
        {"Vitals.track.save", ReplyKind::None, "",
         kPluginTag + std::string("method: Vitals.track.save") + early},
        {"Vitals.", ReplyKind::None, "", kPluginTag + std::string("method: Vitals.") + early},
        {"Users.auth.login", ReplyKind::None, "",
         kPluginTag + std::string("method: Users.auth.login") + early},
        {"Users..auth..login", ReplyKind::None, "",
         kPluginTag + std::string("method: Users..auth..login") + early},
        // Without a consent router every consent command is one the plug-in does not know,
        // answered nil after the base router's line.
        {"ComplianceBridge.initialise", ReplyKind::Nil, "",
         "[Vorn>vorn.BaseRouter] => called with invalid method : ComplianceBridge.initialise"},
        {"ComplianceBridge.", ReplyKind::Nil, "",
         "[Vorn>vorn.BaseRouter] => called with invalid method : ComplianceBridge."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Each case compares the whole log, so lines left by the case before would make it fail.
        log.clear();
        auto reply = call(c.method);
        EXPECT_EQ(reply->kind(), c.kind) << VornPlatform::replyKindName(reply->kind());
        if (c.kind == ReplyKind::Value) {
            EXPECT_EQ(reply->value(), EncodableValue(c.value));
        }
        // Calls of kind None have no reply to count, hence an upper bound and not an equality; a
        // second reply to one call would break it.
        EXPECT_LE(reply->replyCount(), 1);
        // The message after EXPECT_TRUE is evaluated only when the check fails, so front() is not
        // reached on an empty list.
        if (c.logLine.empty())
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        else
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine});
    }
}

TEST_F(DispatchTest, PlatformVersionDefaultsToTheMachinesSystemVersion) {
    // Drops an override set earlier, such as the 17.2 of the table test, so that the reply is
    // compared with the machine's own version.
    VornPlatform::Device::setSystemVersionOverride(std::nullopt);
    auto reply = call("getPlatformVersion");
    // Stops the test on another reply kind, because std::get below throws bad_variant_access when
    // the value does not hold text.
    ASSERT_EQ(reply->kind(), ReplyKind::Value);
    EXPECT_EQ(std::get<std::string>(reply->value()), "iOS " + VornPlatform::Device::systemVersion());
}

// Bytes that do not decode to a method call get an error reply with a code, unlike an unknown
// method name, which gets no reply and just a log line.
TEST_F(DispatchTest, UndecodableMessageIsRefusedWithAnError) {
    auto reply = engine.invokeRaw(PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, {0x07, 0x09, 'x'});
    EXPECT_EQ(reply->kind(), ReplyKind::Error);
    EXPECT_EQ(reply->errorCode(), "malformed_call");
}

// A router that records what reaches it and answers with the name it saw.
class RecordingRouter : public IRouteHandler {
  public:
    // The name is stored before the reply goes out, so `seen` is up to date once the caller holds
    // the reply. Echoing the name lets a test check from the reply alone that the text arrived
    // unaltered.
    void handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) override {
        seen.push_back(call.method_name());
        result->Success(EncodableValue(call.method_name()));
    }
    // Has no lock. The test with several threads only fetches routers and routes no call, so this
    // list is filled from one thread.
    std::vector<std::string> seen;
};

// Walks through the start-up order with a separate recorder per module: consent calls before
// initialise(), a vitals call that comes too early, then vitals and users calls that arrive.
TEST_F(DispatchTest, RoutedCallsReachTheirRouterWithTheFullName) {
    auto vitals = std::make_shared<RecordingRouter>();
    auto users = std::make_shared<RecordingRouter>();
    auto consent = std::make_shared<RecordingRouter>();
    std::atomic<int> consentBuilt{0};
    // The factories capture locals by reference and are valid only while this test runs. The SetUp
    // of the next fixture test registers the plug-in again, which installs other factories in
    // their place.
    BridgeState::installVitalsRouterFactory([&](const VornConfiguration&) { return vitals; });
    BridgeState::installUsersRouterFactory([&] { return users; });
    BridgeState::installComplianceRouterFactory([&] {
        ++consentBuilt;
        return consent;
    });

    // Consent commands are served before the start-up; the router is built once.
    EXPECT_EQ(call("ComplianceBridge.initialiseCMP")->kind(), ReplyKind::Value);
    // The second consent call must find the router made by the first one, so the build count stays
    // at 1 while `consent->seen` grows to two names.
    EXPECT_EQ(call("ComplianceBridge..showCMPFirstLayer")->kind(), ReplyKind::Value);
    EXPECT_EQ(consentBuilt.load(), 1);
    EXPECT_EQ(consent->seen, (std::vector<std::string>{"ComplianceBridge.initialiseCMP",
                                                       "ComplianceBridge..showCMPFirstLayer"}));

    EXPECT_EQ(call("Vitals.track.save")->kind(), ReplyKind::None);
    // Makes the vitals and users routers from the installed factories. Both parts of the
    // configuration are null, which does not matter here because these factories ignore it.
    PlovaVornSdkFlutterBridgePlugin::initialise(std::make_shared<VornConfiguration>(nullptr, nullptr));
    // The doubled dot reaches the router as sent: dispatch looks at the prefix and leaves
    // splitting the name into pieces to the router.
    auto reply = call("Vitals..track.save.now");
    EXPECT_EQ(reply->value(), EncodableValue("Vitals..track.save.now"));
    EXPECT_EQ(call("Users.auth.login")->value(), EncodableValue("Users.auth.login"));
    // One entry proves that the early "Vitals.track.save" was dropped and not kept back for
    // delivery after initialise().
    EXPECT_EQ(vitals->seen, std::vector<std::string>{"Vitals..track.save.now"});
    EXPECT_EQ(users->seen, std::vector<std::string>{"Users.auth.login"});
}

// Eight threads ask for the consent router at once. The first request must build it while the
// others wait and then receive the same object, so the factory runs once.
TEST_F(DispatchTest, ComplianceRouterIsBuiltOnceUnderConcurrentFirstUse) {
    std::atomic<int> built{0};
    BridgeState::installComplianceRouterFactory([&] {
        ++built;
        // A slow build widens the window in which the other threads ask for the router too.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::make_shared<RecordingRouter>();
    });
    std::vector<std::thread> threads;
    // Sized before the threads start, so nothing is reallocated while they run. Each thread writes
    // its own element, with `i` captured by value because the loop goes on changing it.
    std::vector<std::shared_ptr<IRouteHandler>> got(8);
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = BridgeState::complianceRouter(); });
    // The joins must come before `got` is read, as they are what makes the threads' writes visible
    // here.
    for (auto& t : threads) t.join();
    EXPECT_EQ(built.load(), 1);
    for (const auto& r : got) EXPECT_EQ(r, got.front());
}

// A second initialise() must not swap routers that may already be in use: the build counts stay at
// 1, the pointer stays the same and one log line tells of the repeated call.
TEST_F(DispatchTest, InitialiseKeepsRoutersThatExist) {
    std::atomic<int> vitalsBuilt{0};
    std::atomic<int> usersBuilt{0};
    BridgeState::installVitalsRouterFactory([&](const VornConfiguration&) {
        ++vitalsBuilt;
        return std::make_shared<RecordingRouter>();
    });
    BridgeState::installUsersRouterFactory([&] {
        ++usersBuilt;
        return std::make_shared<RecordingRouter>();
    });
    // A null configuration is accepted: the vitals factory takes a reference, yet it still runs
    // and fills the slot.
    PlovaVornSdkFlutterBridgePlugin::initialise(nullptr);
    auto first = BridgeState::vitalsRouter();
    // Without this stop, two null pointers would compare equal below and the test would pass with
    // no router made.
    ASSERT_NE(first, nullptr);
    log.clear();
    PlovaVornSdkFlutterBridgePlugin::initialise(std::make_shared<VornConfiguration>(nullptr, nullptr));
    EXPECT_EQ(vitalsBuilt.load(), 1);
    EXPECT_EQ(usersBuilt.load(), 1);
    EXPECT_EQ(BridgeState::vitalsRouter(), first);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               std::string(kPluginTag) +
                               "initialise(vornConfigs:) called again: the routers made before are kept"});
}

TEST_F(DispatchTest, InitialiseWithoutRoutersInstalledLeavesTheSlotsEmpty) {
    // The plug-in's registration (in SetUp) installed the routers' factories.
    BridgeState::installVitalsRouterFactory(nullptr);
    // With null factories initialise() has nothing to build from, so it must leave both slots
    // null. A vitals call then ends without a reply, just as it does before start-up.
    BridgeState::installUsersRouterFactory(nullptr);
    PlovaVornSdkFlutterBridgePlugin::initialise(nullptr);
    EXPECT_EQ(BridgeState::vitalsRouter(), nullptr);
    EXPECT_EQ(BridgeState::usersRouter(), nullptr);
    EXPECT_EQ(call("Vitals.track.save")->kind(), ReplyKind::None);
}

TEST_F(DispatchTest, RegistrationInstallsEveryRouterFactoryAfresh) {
    // Whatever was installed before (here: nothing), registering the plug-in installs the
    // library's own routers, even for a registrar without a messenger.
    BridgeState::installVitalsRouterFactory(nullptr);
    BridgeState::installUsersRouterFactory(nullptr);
    BridgeState::installComplianceRouterFactory(nullptr);
    PlovaVornSdkFlutterBridgePlugin::registerWith(nullptr);
    const VornConfiguration none(nullptr, nullptr);
    // The make functions return the general router type, so the casts tell the library's own
    // routers from others, such as a RecordingRouter. The configuration asks for no module, which
    // keeps the vitals router bare.
    EXPECT_TRUE(std::dynamic_pointer_cast<VitalsRouter>(BridgeState::makeVitalsRouter(none)));
    EXPECT_TRUE(std::dynamic_pointer_cast<UsersRouter>(BridgeState::makeUsersRouter()));
    EXPECT_TRUE(BridgeState::complianceRouterAs<ComplianceRouter>());
}

TEST_F(DispatchTest, AFailingRouterIsLoggedAndNothingCrossesTheChannel) {
    class Throwing : public IRouteHandler {
        // Private here, but still reachable, because the dispatch calls it through IRouteHandler.
        // It throws before touching the result, so the reply kind None shows that the dispatch
        // does not answer in the router's place.
        void handleRoute(const VornPlatform::MethodCall&, FlutterResult) override {
            throw std::runtime_error("boom");
        }
    };
    BridgeState::installComplianceRouterFactory([] { return std::make_shared<Throwing>(); });
    auto reply = call("ComplianceBridge.initialiseCMP");
    EXPECT_EQ(reply->kind(), ReplyKind::None);
    EXPECT_EQ(log.matching("handle failed: ").size(), 1u);
}

TEST_F(DispatchTest, BaseRouterLogging) {
    BaseRouter router;
    EXPECT_EQ(router.tag(), "vorn.BaseRouter");
    // A result with no reply function lets the test see whether it was answered without an engine.
    // Passing it to logInvalidMethodError answers it, while the form without a result only logs.
    auto noReply = std::make_shared<VornPlatform::MethodResult>("m", nullptr);
    router.logInvalidMethodError("Vitals.x");
    EXPECT_FALSE(noReply->answered());
    router.logInvalidMethodError("Vitals.y", noReply);
    EXPECT_TRUE(noReply->answered());
    EncodableValue map{VornPlatform::EncodableMap{{"a", 1}}};
    // The type is spelled out because the log line names the kind held: a plain 4 would be stored
    // as a 32-bit number and logged under another name.
    EncodableValue number{int64_t{4}};
    router.logInvalidArguments("Vitals.z", &map);
    router.logInvalidArguments("Vitals.z", &number);
    router.logInvalidArguments("Vitals.z", nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[Vorn>vorn.BaseRouter] => called with invalid method : Vitals.x",
                               "[Vorn>vorn.BaseRouter] => called with invalid method : Vitals.y",
                               "[Vorn>vorn.BaseRouter] => called with invalid argument: EncodableMap",
                               "[Vorn>vorn.BaseRouter] => called with invalid argument: int64_t",
                               "[Vorn>vorn.BaseRouter] => called with invalid argument: nil",
                           }));
}

TEST(MethodNameTest, SplitsOnEveryDotAndDropsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(MethodName::pieces("Vitals..track..save"), (Pieces{"Vitals", "track", "save"}));
    EXPECT_EQ(MethodName::pieces(".Users.auth."), (Pieces{"Users", "auth"}));
    EXPECT_EQ(MethodName::pieces("ComplianceBridge."), (Pieces{"ComplianceBridge"}));
    // A name made of dots alone gives an empty list, as the empty name does, so a caller must
    // check the size before it reads the first piece.
    EXPECT_EQ(MethodName::pieces("..."), Pieces{});
    EXPECT_EQ(MethodName::pieces(""), Pieces{});
    EXPECT_EQ(MethodName::piecesText({"ComplianceBridge", "initialise"}),
              "[\"ComplianceBridge\", \"initialise\"]");
}

// Data sent back to Dart goes to the channel of the latest registration: the event shows up in the
// second engine and the first one stays empty.
TEST_F(DispatchTest, SecondRegistrationReplacesTheChannel) {
    VornPlatform::TestEngine second;
    VornSdkFlutterBridgePlugin::registerWithRegistrar(&second.registrar());
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.x", "{\"s\":true}");
    EXPECT_TRUE(engine.events().empty());
    // Stops the test when there is no event, since the next line reads the first element.
    ASSERT_EQ(second.events().size(), 1u);
    EXPECT_EQ(second.events()[0].method, "vorn.x");
    // The first engine's channel still has its handler: both registrations serve Dart calls.
    EXPECT_EQ(second.invoke(PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, "getNativeSdkVersion")->kind(),
              ReplyKind::Value);
}

}  // namespace
