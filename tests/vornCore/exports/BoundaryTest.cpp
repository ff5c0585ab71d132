// A host's view of the core: this program links the shipped shared library, so it can use only
// what libvornCore.so exports. Every exported operation is declared noexcept and catches its own
// failures (BoundaryGuard.h), so a failure inside the core is logged at error level and the host
// gets the neutral value; were one to escape regardless, noexcept would end the process at the
// boundary rather than let it cross. These tests drive the failing paths through the boundary.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "client/BridgeAppStateUtils.h"
#include "client/ExperimentManagerPlugin.h"
#include "client/Vorn.h"
#include "client/VornNativeResponse.h"
#include "core/configProvider/ConfigProvider.h"
#include "core/constants/Version.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/DeviceUtils.h"
#include "core/utils/IosContextProvider.h"
#include "core/utils/MathsUtils.h"
#include "core/utils/NetworkUtils.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/logger/BridgeLogger.h"
#include "dispatch/MainQueue.h"
#include "log/SystemLog.h"

using namespace VornCore;

namespace {

// The declarations promise what the tests below show (the arguments are made beforehand, since
// making a std::string may itself throw).
const std::string kText;
const std::shared_ptr<IVornBridgeSpecific> kNoBridge;
const VornNativeResponse kResponse;
static_assert(noexcept(Vorn::create(kText, kText, kNoBridge, kText)));
static_assert(noexcept(Vorn::instance()));
static_assert(noexcept(MathsUtils::getRandomIntRange(0, 1)));
static_assert(noexcept(kResponse.toJsonString()));
static_assert(noexcept(hasNetworkAccess()));
static_assert(noexcept(getDeviceIdentityId()));
static_assert(noexcept(parseDateAndTime(kText)));

static_assert(noexcept(IosContextProvider::getContext()));
static_assert(noexcept(ExperimentManagerPlugin()));
static_assert(noexcept(std::declval<ExperimentManagerPlugin&>().getExperimentsParams(kText, kText, kText)));
static_assert(noexcept(std::declval<ExperimentManagerPlugin&>().getExpMap()));
static_assert(noexcept(ConfigProvider::getInstance()));

class HostLog {
  public:
    HostLog() {
        VornPlatform::SystemLog::setSink([this](std::string_view e) {
            std::lock_guard lock(m_);
            lines_.emplace_back(e);
        });
    }
    ~HostLog() { VornPlatform::SystemLog::setSink(nullptr); }
    std::vector<std::string> lines() {
        std::lock_guard lock(m_);
        return lines_;
    }

  private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

// The host's implementation of the core's callback class.
class HostBridge : public IVornBridgeSpecific {
  public:
    void analyticsLogEvent(const std::string&,
                           const std::optional<std::map<std::string, std::string>>&) override {}
    void analyticsLogException(std::exception_ptr) override {}
    void appleFirebaseAuthentication(const std::string&, const std::string&) override {}
    std::string getBuildNumber() override { return "12"; }
    std::string getFlutterDocumentDirPath() override { return ""; }
    std::string getFlutterGameShortName() override { return "game"; }
    std::string loadFromLocalStorage(const std::string&) override { return ""; }
    void setToLocalStorage(const std::string&, const std::string&) override {}
    void trackCounter(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&) override {}
};

}  // namespace

TEST(Boundary, FailuresInsideTheCoreComeBackAsNeutralValues) {
    HostLog log;
    EXPECT_EQ(Vorn::instance(), nullptr);
    EXPECT_EQ(MathsUtils::getRandomIntRange(3, 3), 0);
    VornNativeResponse r(true, VornNativeResponse::Json::array({1}));
    EXPECT_EQ(r.toJsonString(), R"({"s":true})");
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "[Vorn>vorn] => UninitializedPropertyAccessException: lateinit property instance has not been "
            "initialized",
            "[Vorn>vorn] => getRandomIntRange failed: std::invalid_argument: max must be greater than min",
            "[Vorn>vorn] => VornNativeResponse: d must be a JSON object, not array; the empty object is "
            "used"}));
}

// The experiments facade made before the entry object: its manager has no services, and every
// query gives its neutral answer through the shipped library.
TEST(Boundary, AnExperimentsFacadeWithoutTheCoreAnswersNeutrally) {
    HostLog log;
    ExperimentManagerPlugin experiments;
    experiments.fetchUserExp("P", {}, true, 1);
    EXPECT_EQ(experiments.getChosenVariant("a"), 0);
    EXPECT_EQ(experiments.getExperimentsParams("a", "k", "dflt"), "dflt");
    EXPECT_TRUE(experiments.getExpMap().empty());
    EXPECT_FALSE(experiments.doesExpExist("a"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("ExperimentManager could not obtain its services"), std::string::npos);
}

TEST(Boundary, HostObjectsCrossBackAsThemselves) {
    auto bridge = std::make_shared<HostBridge>();
    auto vorn = Vorn::create("g", "c", bridge, "vorn_staging");
    ASSERT_NE(vorn, nullptr);
    EXPECT_EQ(Vorn::instance(), vorn);
    EXPECT_EQ(Vorn::instance(), vorn) << "the same core object each time";
    EXPECT_EQ(vorn->bridgeSpecific(), bridge);
    EXPECT_NE(dynamic_cast<HostBridge*>(vorn->bridgeSpecific().get()), nullptr)
        << "type information crosses too";

    auto controller = std::make_shared<VornPlatform::ViewController>("host");
    vorn->setContext(controller);
    EXPECT_EQ(IosContextProvider::getContext(), controller);
    EXPECT_EQ(Version::getNativeSdkVersion(), "1.0.11");
}

TEST(Boundary, AHostBlockThatFailsOnACorePoolEndsOnlyItself) {
    HostLog log;
    std::atomic<bool> after{false};
    CoRoutineHelper::runInCoRoutine([] { throw std::runtime_error("host block"); });
    auto& main = VornPlatform::MainQueue::shared();
    ASSERT_TRUE(main.drain());
    CoRoutineHelper::runInCoRoutine([&] { after = true; });
    ASSERT_TRUE(main.drain());
    EXPECT_TRUE(after.load());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[Vorn>vorn] => Task failed: std::runtime_error: host block"});
}
