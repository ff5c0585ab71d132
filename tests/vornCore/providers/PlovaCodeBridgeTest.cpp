/*
 * Checks the path from host functions to the core: a test hands callables to the shared bridge,
 * which wraps them in providers and stores these in the shared registry, from where the test
 * fetches and calls them. Covered are the log sequences, unchanged passing of arguments and
 * results, the fallback for an empty function, and the handling of host functions that throw.
 * Bridge, registry and log level are process-wide, so the status and silence checks need a start
 * with no providers registered and the level at error. Many callables refer to locals of their
 * test, so they must not be called once that test has ended.
 */
#include <gtest/gtest.h>

#include <thread>

#include "LogCapture.h"
#include "core/providers/PlovaCodeBridge.h"
#include "core/providers/ProviderRegistry.h"
#include "core/utils/logger/LoggerConstants.h"

using namespace VornCore;

namespace {

// Adds the tag that the bridge and its host-backed providers log under, so the expected lists hold
// just the messages.
std::string line(const std::string& message) {
    return "[Vorn>VornSDKAppleCore] => " + message;
}
// The registry logs under a tag of its own, which lets a test see where its line falls among those
// of the bridge.
std::string registryLine(const std::string& message) {
    return "[Vorn>vorn.providers.providerRegistry] => " + message;
}

// One list serves the four crypto functions, so it shows the order of calls across them as well as
// their arguments.
struct Calls {
    std::vector<std::string> seen;
};

// Host crypto functions that record their arguments and answer with them.
void registerRecordingCrypto(Calls& calls) {
    // The functions hold calls by reference, so the object passed in must outlive the last call
    // made through the registered provider.
    PlovaCodeBridge::shared().registerPlovaCryptoProvider(
        [&](const std::string& m, int32_t ts, const std::string& k, const std::string& iv) {
            calls.seen.push_back("enc " + m + " " + std::to_string(ts) + " " + k + " " + iv);
            // An error text is used as the answer to show that it travels back like any other
            // result and does not set off the fallback.
            return std::string("Error: Invalid key size");
        },
        [&](const std::string& m, int32_t ts, const std::string& k, const std::string& iv) {
            calls.seen.push_back("dec " + m + " " + std::to_string(ts) + " " + k + " " + iv);
            return "plain:" + m;
        },
        [&](const DataMap& map) {
            calls.seen.push_back("json " + map.dump());
            return std::string("{json}");
        },
        [&](const std::string& m, int32_t ts, const std::string& f) {
            calls.seen.push_back("fmt " + m + " " + std::to_string(ts) + " " + f);
            return std::string("sig");
        });
}

}  // namespace

TEST(PlovaCodeBridge, CombinedRegistrationLogsItsSequence) {
    // The level has to be lowered before registering, because at the error level these lines are
    // not written.
    LoggerConstants::setLogLevel(LoggerConstants::DEBUGGING);
    VornTest::LogCapture log;
    // The generic lambdas accept whatever argument list the target function type calls them with,
    // as their arguments play no part here.
    PlovaCodeBridge::shared().registerPlovaProviders(
        [](auto&&...) { return std::string(); }, [](auto&&...) { return std::string(); },
        [](const DataMap&) { return std::string(); }, [](auto&&...) { return std::string(); },
        [](OnUserResponse) {}, [](OnUserResponse) {}, [](std::any, OnUserResponse) {});
    // The order shows the nesting: the combined call runs the crypto registration and then the
    // UserCentrics one, and the registry's line falls between the start and success lines of each.
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            line("Registering Plova crypto and UserCentrics providers"),
            line("Registering Plova crypto provider"),
            registryLine("Registering crypto provider"),
            line("Plova crypto provider registered successfully"),
            line("Registering Plova UserCentrics provider"),
            registryLine("Registering UserCentrics provider"),
            line("Plova UserCentrics provider registered successfully"),
            line("Plova crypto and UserCentrics providers registered successfully"),
            line("Note: Facebook and Apple providers should be registered separately via their respective "
                 "bridges"),
        }));
    EXPECT_EQ(PlovaCodeBridge::shared().getRegistrationStatus(),
              "Crypto: true, UserCentrics: true, Facebook: false, Apple: false");
}

TEST(PlovaCodeBridge, SignInRegistrationsLogTheirSequences) {
    LoggerConstants::setLogLevel(LoggerConstants::DEBUGGING);
    VornTest::LogCapture log;
    auto& bridge = PlovaCodeBridge::shared();
    bridge.registerPlovaFacebookProvider([](const std::string&) {}, [] {}, [] { return true; });
    // A missing logout function does not stop the registration: it is logged as false, yet the
    // status below still reports Apple as true.
    bridge.registerPlovaAppleProvider([](const std::string&) {}, nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  line("Registering Plova Facebook provider"),
                  registryLine("Registering Facebook provider"),
                  line("Plova Facebook provider registered successfully"),
                  line("registerPlovaAppleProvider :- Starting Apple provider registration"),
                  line("registerPlovaAppleProvider :- Login function provided: true"),
                  line("registerPlovaAppleProvider :- Logout function provided: false"),
                  line("registerPlovaAppleProvider :- Apple provider object created, registering with "
                       "ProviderRegistry"),
                  registryLine("Registering Apple provider"),
                  line("registerPlovaAppleProvider :- Plova Apple provider registered successfully"),
              }));
    // Crypto and UserCentrics are false here, so this test cannot run on a registry still filled
    // by the combined registration above.
    EXPECT_EQ(bridge.getRegistrationStatus(),
              "Crypto: false, UserCentrics: false, Facebook: true, Apple: true");
}

TEST(PlovaCodeBridge, RegistrationBeforeAStagingStartUpWritesNoDebugOrInfoLines) {
    VornTest::LogCapture log;  // the level is still error (6)
    static Calls calls;        // outlives the registry's copies of the functions
    registerRecordingCrypto(calls);
    PlovaCodeBridge::shared().registerPlovaAppleProvider(nullptr, nullptr);
    EXPECT_TRUE(log.lines().empty());
    // Silence alone could also mean that nothing happened, so this confirms that the registration
    // took effect.
    EXPECT_TRUE(ProviderRegistry::shared().hasCryptoProvider());
}

TEST(HostCryptoProvider, PassesArgumentsThroughAndResultsBackUnchanged) {
    Calls calls;
    registerRecordingCrypto(calls);
    auto crypto = ProviderRegistry::shared().getCryptoProvider();
    EXPECT_EQ(crypto->getEncryptedMessage("msg", 1700000001, "K", "I"), "Error: Invalid key size");
    // The negative number checks that the sign survives the way to the host.
    EXPECT_EQ(crypto->getDecryptedMessage("c", -3, "K", "I"), "plain:c");
    EXPECT_EQ(crypto->convertMapToJson({{"a", 1}}), "{json}");
    EXPECT_EQ(crypto->getFormattedMessage("a-x^", 7, "F"), "sig");
    // The map reaches the host with 1 still a number. The fallback would have written it as the
    // text "1".
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"enc msg 1700000001 K I", "dec c -3 K I",
                                                    "json {\"a\":1}", "fmt a-x^ 7 F"}));
}

// The choice is made for each function, not for the provider as a whole. With just the decrypt
// function given, decrypting "m" returns "host" while encrypting it returns
// "FALLBACK_ENCRYPTED_m".
TEST(HostProviders, AnEmptyFunctionValueKeepsThatOperationsFallback) {
    auto& bridge = PlovaCodeBridge::shared();
    bridge.registerPlovaProviders(
        nullptr, [](auto&&...) { return std::string("host"); }, nullptr, nullptr, nullptr, nullptr, nullptr);
    bridge.registerPlovaFacebookProvider(nullptr, nullptr, nullptr);
    bridge.registerPlovaAppleProvider(nullptr, nullptr);
    auto& registry = ProviderRegistry::shared();

    const auto crypto = registry.getCryptoProvider();
    EXPECT_EQ(crypto->getEncryptedMessage("m", 1, "k", "i"), "FALLBACK_ENCRYPTED_m");
    EXPECT_EQ(crypto->getDecryptedMessage("m", 1, "k", "i"), "host");
    EXPECT_EQ(crypto->convertMapToJson({{"a", 1}}), R"({"a":"1"})");
    EXPECT_EQ(crypto->getFormattedMessage("m", 1, "k"), "m:1");

    // The fallback calls back before its show call returns, so a plain counter is enough and can
    // be checked without waiting.
    int answers = 0;
    registry.getUserCentricsProvider()->showFirstLayer([&](std::optional<ConsentResponseData> r) {
        ++answers;
        EXPECT_EQ(r->controllerId(), "fallback_controller");
    });
    registry.getUserCentricsProvider()->showSecondLayer(
        [&](std::optional<ConsentResponseData>) { ++answers; });
    // The braces make an empty host view, and the answer must come all the same.
    registry.getUserCentricsProvider()->showSecondLayerWithHostView(
        {}, [&](std::optional<ConsentResponseData>) { ++answers; });
    EXPECT_EQ(answers, 3);

    registry.getFacebookProvider()->login("email");
    registry.getFacebookProvider()->logout();
    EXPECT_FALSE(registry.getFacebookProvider()->isLoggedIn());
    registry.getAppleProvider()->login("");
    registry.getAppleProvider()->logout();
}

TEST(HostUserCentricsProvider, HandsTheCallbackAndHostViewToTheHost) {
    std::vector<std::string> calls;
    // The host side keeps the callbacks here instead of calling them, which lets the test choose
    // when and from which thread the answers arrive.
    std::vector<OnUserResponse> pending;
    PlovaCodeBridge::shared().registerPlovaUserCentricsProvider(
        [&](OnUserResponse cb) {
            calls.push_back("first");
            pending.push_back(std::move(cb));
        },
        [&](OnUserResponse cb) {
            calls.push_back("second");
            pending.push_back(std::move(cb));
        },
        [&](std::any host, OnUserResponse cb) {
            // The literal "vc" is stored in the any as const char*, and any_cast needs exactly
            // that type; asking for std::string would throw. The has_value test comes first
            // because casting an empty any throws too.
            calls.push_back(std::string("host:") +
                            (host.has_value() ? std::any_cast<const char*>(host) : "none"));
            pending.push_back(std::move(cb));
        });
    auto provider = ProviderRegistry::shared().getUserCentricsProvider();
    std::vector<std::optional<ConsentResponseData>> answers;
    // Answers are added on the host thread, so record takes this lock around the shared list.
    std::mutex m;
    const auto record = [&](std::optional<ConsentResponseData> r) {
        std::lock_guard lock(m);
        answers.push_back(std::move(r));
    };
    provider->showFirstLayer(record);
    provider->showSecondLayer(record);
    provider->showSecondLayerWithHostView(std::any("vc"), record);
    provider->showSecondLayerWithHostView({}, record);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "host:vc", "host:none"}));
    EXPECT_TRUE(answers.empty());  // the host answers later, on a thread of its own

    // Two of the four pending callbacks are called, which is why two answers are expected below.
    // The second passes nullopt, and the caller must receive it as an empty answer, not as the
    // fallback's response.
    std::thread host([&] {
        pending[0](ConsentResponseData({ConsentData("p", true, true, "t", "1")}, "ctrl", "ACCEPT_ALL"));
        pending[1](std::nullopt);
    });
    // After the join the host thread's writes are visible here, so the list can be read without
    // the lock.
    host.join();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]->userInteraction(), "ACCEPT_ALL");
    EXPECT_FALSE(answers[1].has_value());
}

TEST(HostFacebookProvider, CallsTheHostFunctions) {
    std::vector<std::string> calls;
    // The login state lives with the host. The provider has to ask for it on each call, as the
    // answers go from false to true and back to false while the same provider object is held.
    bool loggedIn = false;
    PlovaCodeBridge::shared().registerPlovaFacebookProvider(
        [&](const std::string& p) {
            calls.push_back("login " + p);
            loggedIn = true;
        },
        [&] {
            calls.push_back("logout");
            loggedIn = false;
        },
        [&] { return loggedIn; });
    auto facebook = ProviderRegistry::shared().getFacebookProvider();
    EXPECT_FALSE(facebook->isLoggedIn());
    facebook->login("email,public_profile");
    EXPECT_TRUE(facebook->isLoggedIn());
    facebook->logout();
    EXPECT_FALSE(facebook->isLoggedIn());
    // The state query does not record itself, so three isLoggedIn calls leave no entry here.
    EXPECT_EQ(calls, (std::vector<std::string>{"login email,public_profile", "logout"}));
}

TEST(HostAppleProvider, LogsEachStepOfACall) {
    LoggerConstants::setLogLevel(LoggerConstants::DEBUGGING);
    std::vector<std::string> calls;
    PlovaCodeBridge::shared().registerPlovaAppleProvider(
        [&](const std::string& p) { calls.push_back("login " + p); }, [&] { calls.push_back("logout"); });
    // The capture starts after the registration, which keeps the registration's own lines out of
    // the list below.
    VornTest::LogCapture log;
    auto apple = ProviderRegistry::shared().getAppleProvider();
    apple->login("name,email");
    apple->logout();
    EXPECT_EQ(calls, (std::vector<std::string>{"login name,email", "logout"}));
    // Both the line before the host call and the one after it are expected, so the completion line
    // stands for a host function that returned normally.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               line("AppleProvider.login :- Plova Apple provider login called"),
                               line("AppleProvider.login :- Permissions: 'name,email'"),
                               line("AppleProvider.login :- Calling Plova loginFunction"),
                               line("AppleProvider.login :- Plova loginFunction call completed"),
                               line("AppleProvider.logout :- Plova Apple provider logout called"),
                               line("AppleProvider.logout :- Calling Plova logoutFunction"),
                               line("AppleProvider.logout :- Plova logoutFunction call completed"),
                           }));
}

TEST(HostAppleProvider, AFailingHostCallIsLoggedAndGoesNoFurther) {
    // Pairs a way of failing with the text the log must show. An exception with an empty message
    // and a thrown value that is no std::exception are both logged as "null".
    struct Case {
        std::function<void()> fail;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("controller unavailable"); }, "controller unavailable"},
        {[] { throw std::runtime_error(""); }, "null"},
        {[] { throw 42; }, "null"},
    };
    for (const auto& c : cases) {
        // The functions refer to the current case, which stays alive in the list, and each round
        // replaces the provider of the round before.
        PlovaCodeBridge::shared().registerPlovaAppleProvider([&](const std::string&) { c.fail(); },
                                                             [&] { c.fail(); });
        VornTest::LogCapture log;  // error lines show at the production level
        auto apple = ProviderRegistry::shared().getAppleProvider();
        EXPECT_NO_THROW(apple->login("x"));
        EXPECT_NO_THROW(apple->logout());
        // Two lines per round are the whole output: the level has not been lowered, so the step
        // lines of a call stay out and the error lines remain.
        EXPECT_EQ(
            log.lines(),
            (std::vector<std::string>{
                line("AppleProvider.login :- ERROR: Exception calling Plova loginFunction - " + c.message),
                line("AppleProvider.logout :- ERROR: Exception calling Plova logoutFunction - " + c.message),
            }));
    }
}

// A host function value that fails never passes its failure through the core: the error line,
// then the fallback's answer (a failed encryption answers with an error text instead).
TEST(HostProviders, AFailingHostFunctionIsLoggedAndTheFallbackAnswers) {
    // The return type must be spelled out. The body only throws, so it would otherwise be deduced
    // as void, and the lambda would not fit the functions that return a string.
    const auto fail = [](auto&&...) -> std::string { throw std::runtime_error("host broke"); };
    auto& bridge = PlovaCodeBridge::shared();
    bridge.registerPlovaProviders(
        fail, fail, fail, fail, [](OnUserResponse) { throw std::runtime_error("host broke"); },
        [](OnUserResponse answer) {
            // This answer precedes the failure, so the caller has already been served when the
            // exception arrives.
            answer(std::nullopt);  // answered, then failed
            throw std::runtime_error("host broke");
        },
        [](std::any, OnUserResponse) { throw 42; });
    bridge.registerPlovaFacebookProvider([](const std::string&) { throw std::runtime_error("host broke"); },
                                         [] { throw std::runtime_error(""); },
                                         []() -> bool { throw std::runtime_error("host broke"); });
    auto& registry = ProviderRegistry::shared();
    VornTest::LogCapture log;  // error lines show at the production level

    const auto crypto = registry.getCryptoProvider();
    // Encryption differs from the other three: its failure gives this error text, not the
    // "FALLBACK_ENCRYPTED_" form that an empty function value gives.
    EXPECT_EQ(crypto->getEncryptedMessage("m", 1, "k", "i"), "Error: Encryption failed with status -1");
    EXPECT_EQ(crypto->getDecryptedMessage("m", 1, "k", "i"), "FALLBACK_DECRYPTED_m");
    EXPECT_EQ(crypto->convertMapToJson({{"a", 1}}), R"({"a":"1"})");
    EXPECT_EQ(crypto->getFormattedMessage("m", 1, "k"), "m:1");

    std::vector<std::string> answers;
    const auto record = [&](std::optional<ConsentResponseData> r) {
        // Turns an empty answer into "none", so the list can tell a host answer of nullopt from
        // the fallback's response.
        answers.push_back(r ? r->controllerId() : "none");
    };
    const auto consent = registry.getUserCentricsProvider();
    EXPECT_NO_THROW(consent->showFirstLayer(record));
    EXPECT_NO_THROW(consent->showSecondLayer(record));
    EXPECT_NO_THROW(consent->showSecondLayerWithHostView({}, record));
    // The first and third layers fail before answering and get the fallback's response. The second
    // has passed on nullopt already, so a further entry after "none" would mean the caller was
    // answered twice.
    EXPECT_EQ(answers, (std::vector<std::string>{"fallback_controller", "none", "fallback_controller"}))
        << "the fallback answers only a caller the host has not answered";

    const auto facebook = registry.getFacebookProvider();
    EXPECT_NO_THROW(facebook->login("email"));
    EXPECT_NO_THROW(facebook->logout());
    // A failing login query counts as not logged in, the same answer as the Facebook fallback
    // gives.
    EXPECT_FALSE(facebook->isLoggedIn());

    // Builds the expected error line from the operation called, the host function that failed and
    // the message, with "null" passed where the failure carried no text.
    const auto failed = [](const std::string& operation, const std::string& function,
                           const std::string& message) {
        return line(operation + " :- ERROR: Exception calling Plova " + function + " - " + message);
    };
    // One line per failed call, in the order of the calls above. The second layer is listed too,
    // since its failure is logged even though the caller had its answer.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  failed("CryptoProvider.getEncryptedMessage", "encryptFunction", "host broke"),
                  failed("CryptoProvider.getDecryptedMessage", "decryptFunction", "host broke"),
                  failed("CryptoProvider.convertMapToJson", "jsonFunction", "host broke"),
                  failed("CryptoProvider.getFormattedMessage", "formatFunction", "host broke"),
                  failed("UserCentricsProvider.showFirstLayer", "firstLayerFunction", "host broke"),
                  failed("UserCentricsProvider.showSecondLayer", "secondLayerFunction", "host broke"),
                  failed("UserCentricsProvider.showSecondLayerWithHostView", "hostViewFunction", "null"),
                  failed("FacebookProvider.login", "loginFunction", "host broke"),
                  failed("FacebookProvider.logout", "logoutFunction", "null"),
                  failed("FacebookProvider.isLoggedIn", "isLoggedInFunction", "host broke"),
              }));
}
