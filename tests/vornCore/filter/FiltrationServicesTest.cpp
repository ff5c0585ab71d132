// The filter on the SDK's own file store and downloader, against a loopback configuration server.
#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "LoopbackServer.h"
#include "TestFiles.h"
#include "appdirs/AppDirectories.h"
#include "core/configProvider/VornSettings.h"
#include "core/vitals/track/TrFilterRandom.h"

using nlohmann::json;
using VornTest::FilterTest;

namespace {

class FilterOnSdkServices : public VornTest::SdkTest {
  protected:
    // The random source is shared by the whole process, so the empty source drops the fixed draw
    // before the base class tears down, or later tests would go on drawing 0.5.
    void TearDown() override {
        VornCore::TrFilterRandom::setSource({});
        SdkTest::TearDown();
    }
};

}  // namespace

TEST_F(FilterOnSdkServices, DownloadsAppliesAndRestoresItsStateThroughTheDocumentsDirectory) {
    VornTest::LoopbackServer server;
    const std::string configText =
        FilterTest::config(1700000000, {FilterTest::rule(1, 3, {{"k", "level"}}, 10, 1, 0.25)});
    server.putFile("misc_web_server/configs-testing/prod/trackingFilter/testgame/config.json", configText);
    VornCore::VornSettings::setConfigServerBase(server.url("/misc_web_server/"));
    // A fixed draw makes the decision repeatable, so it can be compared with one expected value.
    VornCore::TrFilterRandom::setSource([] { return 0.5f; });
    startCore("vorn_staging", "g1", "7");

    auto filter = std::make_unique<VornCore::TrackingFiltration>();
    // Building the filter starts the download, but its answer is applied only while the main loop
    // runs. The drain afterwards lets the state save finish before the files are read.
    VornTest::runMainUntil([&] { return !filter->trFilterTIdData().empty(); });
    VornTest::drainAll();
    const VornCore::TrFilterTIdInfo decision{true, true, 3, 10};
    EXPECT_EQ(filter->trFilterTIdData().at(1), decision);
    auto e = FilterTest::event({{"k", "level"}, {"b", "100"}});
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 1);
    EXPECT_EQ(bridge->counters().size(), 1u);

    const std::string documents = *VornPlatform::AppDirectories::documents();
    // The configuration is kept exactly as served, apart from the state file, whose name carries
    // the game id and the environment.
    EXPECT_EQ(VornTest::readFile(documents + "/QVTFILTERCONFIG/QVTrackingFilter.json"), configText);
    const json state =
        json::parse(VornTest::readFile(documents + "/flutter-g1-staging-QVTrackingFilter.json"));
    EXPECT_EQ(state["lastTrFilterSyncTime"], 1700000000);
    EXPECT_EQ(state["trFilterTIdData"]["1"]["version"], 3);
    filter.reset();

    // The next start finds the server gone: the download fails, and the restored state answers.
    server.stop();
    auto restarted = std::make_unique<VornCore::TrackingFiltration>();
    // Checked before anything is drained, so the decision can only come from the state file. The
    // second check below shows that the failed download leaves it in place.
    EXPECT_EQ(restarted->trFilterTIdData().at(1), decision);
    EXPECT_EQ(restarted->lastTrFilterSyncTime(), 1700000000);
    EXPECT_EQ(restarted->getMatchedTidForTrFilter(*e), 1);
    VornTest::drainAll();
    EXPECT_TRUE(log.contains("[Vorn>vorn.tracking_filtration] => createTFExperimentMap: Data is empty"));
    EXPECT_EQ(restarted->trFilterTIdData().at(1), decision);
}
