/*
 * Builds the core twice through startCore and checks what the service locator then hands out. The
 * first run must bind the expected concrete class behind each of four interfaces and print
 * nothing. The second must be refused with one printed line per interface, and the file manager
 * from the first run must still answer. Stdout is captured around each run because refusals are
 * printed there, and comparing the whole text also fixes the order in which the services are
 * offered.
 */
#include <gtest/gtest.h>

#include "SdkTest.h"
#include "core/utils/downloadManager/DownloadManager.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/fileManager/FileManager.h"
#include "core/vitals/requestHandler/CppLoader.h"
#include "core/vitals/requestHandler/RequestCryptoProvider.h"

using VornCore::DependencyProvider;

class SessionContextBinderTest : public VornTest::SdkTest {};

TEST_F(SessionContextBinderTest, TheEntryObjectBindsTheFourCoreServicesOnceInOrder) {
    testing::internal::CaptureStdout();
    startCore();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Held to the end for the identity check after the second startCore. The dynamic_casts below
    // give null when some other class is bound to the interface.
    auto files = DependencyProvider::getInstanceAsSingle<VornCore::IFileManager>();
    EXPECT_NE(dynamic_cast<VornCore::FileManager*>(files.get()), nullptr);
    EXPECT_NE(dynamic_cast<VornCore::CppLoader*>(
                  DependencyProvider::getInstanceAsSingle<VornCore::ICppLoader>().get()),
              nullptr);
    EXPECT_NE(dynamic_cast<VornCore::RequestCryptoProvider*>(
                  DependencyProvider::getInstanceAsSingle<VornCore::IRequestCryptoManager>().get()),
              nullptr);
    EXPECT_NE(dynamic_cast<VornCore::DownloadManager*>(
                  DependencyProvider::getInstanceAsSingle<VornCore::IDownloadManager>().get()),
              nullptr);

    // A second construction offers four new instances; each is refused and the first stays.
    testing::internal::CaptureStdout();
    startCore();
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "vornCore.core.vitals.fileManager.IFileManager is already bound, skipping this instance.\n"
        "vornCore.core.vitals.requestHandler.ICppLoader is already bound, skipping this instance.\n"
        "vornCore.core.vitals.requestHandler.IRequestCryptoManager is already bound, skipping this "
        "instance.\n"
        "vornCore.core.utils.downloadManager.IDownloadManager is already bound, skipping this instance.\n");
    EXPECT_EQ(DependencyProvider::getInstanceAsSingle<VornCore::IFileManager>(), files);
}
