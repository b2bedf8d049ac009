// Posting a saved configuration back: the request byte for byte, the path by pan-tilt, the factory
// credential, chunking and progress, and what counts as a restore.
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <thread>

#include "camera/CameraSession.h"
#include "camera/ConfigRequest.h"
#include "camera/Credential.h"
#include "sim/ConfigHandler.h"
#include "sim/InquiryHandler.h"
#include "tests/camera/SimHelpers.h"
#include "tests/support/Slowdown.h"

namespace xqt {
namespace {

using namespace std::chrono_literals;

/// Records the timers a session starts and stops.
class TimerOwner : public test::RecordingOwner {
  public:
    void StartTimer(int id, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        events_.push_back("start " + std::to_string(id));
    }
    void StopTimer(int id) override {
        std::lock_guard lock(mutex_);
        events_.push_back("stop " + std::to_string(id));
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

std::vector<std::uint8_t> Bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 5);
    return bytes;
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class RestoreConfigTest : public ::testing::Test {
  protected:
    std::unique_ptr<CameraSession> Session(int slot = 0) {
        SessionConfig config = test::ConfigFor(camera.hostPort(), &owner);
        config.slot = slot;
        return std::make_unique<CameraSession>(std::move(config));
    }
    std::vector<sim::RestoreRecord> Restores() { return camera.server().Config().Restores(); }

    TimerOwner owner;
    test::OneCamera camera{test::CameraAt("127.0.45.2")};
};

TEST(FactoryCredentialTest, IsTheFactoryAdministratorIn24Base64Characters) {
    EXPECT_EQ(FACTORY_CREDENTIAL.size(), 24u);
    EXPECT_EQ(FACTORY_CREDENTIAL, EncodeCredential(sim::FACTORY_USER, sim::FACTORY_PASSWORD));
    EXPECT_EQ(FACTORY_CREDENTIAL, sim::SimBase64("admin:xqt-default1"));
}

TEST_F(RestoreConfigTest, TheRequestIsLaidOutByteForByte) {
    const auto data = Bytes(3000);
    std::atomic<std::int32_t> progress{100};
    auto session = Session(7);
    session->progressValue = &progress;
    session->tickCount = 55;
    session->SetUploadData(data.data(), data.size());

    const auto before = std::time(nullptr);
    ASSERT_EQ(session->RestoreConfig(), PostOutcome::Taken);
    const auto after = std::time(nullptr);

    const auto requests = camera.server().Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& raw = requests[0].raw;
    const std::string boundaryKey = "boundary=";
    const auto at = raw.find(boundaryKey);
    ASSERT_NE(at, std::string::npos);
    const std::string b = raw.substr(at + boundaryKey.size(), raw.find("\r\n", at) - at - boundaryKey.size());
    ASSERT_EQ(b.size(), 39u);
    EXPECT_EQ(b.substr(0, 29), std::string(27, '-') + "7d");
    const long stamp = std::stol(b.substr(29));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    const std::string head = "\r\n" + b +
                             "\r\n"
                             "Content-Disposition: form-data; name=\"Restore\"; filename=\"temp.cfg\"\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "\r\n";
    const std::string tail = "\r\n" + b + "--\r\n\r\n";
    ASSERT_EQ(head.size(), 154u);
    ASSERT_EQ(tail.size(), 47u);
    EXPECT_EQ(raw,
              "POST /command/all-configuration.cgi HTTP/1.1\r\n"
              "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
              "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n"
              "Content-Type: multipart/form-data; boundary=" +
                  b +
                  "\r\n"
                  "Accept-Encoding: gzip, deflate\r\n"
                  "Connection: Keep-Alive\r\n"
                  "Proxy-Connection: Keep-Alive\r\n"
                  "Cache-Control: no-cache\r\n"
                  "Content-Length: 3201\r\n"
                  "Authorization: Basic YWRtaW46eHF0LWRlZmF1bHQx\r\n"
                  "User-Agent: XQT Upgrade Tool\r\n"
                  "Host: " +
                  camera.hostPort() + "\r\n\r\n" + head + Text(data) + tail);

    EXPECT_EQ(session->status.load(), static_cast<std::int32_t>(UpgradeStatus::Overwriting));
    EXPECT_EQ(progress.load(), 103);  // chunks of 1460, 1460 and 80
    EXPECT_EQ(session->tickCount.load(), 0);
    const std::vector<std::string> timers{"start " + std::to_string(0x8107),
                                          "stop " + std::to_string(0x8107)};
    EXPECT_EQ(owner.events(), timers);

    const auto restores = Restores();
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0].target, "/command/all-configuration.cgi");
    EXPECT_EQ(restores[0].bytes, Text(data));
    EXPECT_EQ(camera.server().Camera().configuration, Text(data));  // the camera now holds it
}

TEST_F(RestoreConfigTest, ChunksAre1460BytesWithOneProgressUnitEach) {
    camera.server().Update([](sim::SimCamera& c) { c.config.reconfigureMs = 0; });  // back at once
    for (const auto& [size, chunks] :
         {std::pair<std::size_t, int>{1, 1}, {1460, 1}, {1461, 2}, {2920, 2}, {2921, 3}}) {
        SCOPED_TRACE(size);
        std::atomic<std::int32_t> progress{0};
        auto session = Session();
        session->progressValue = &progress;
        const auto data = Bytes(size);
        session->SetUploadData(data.data(), data.size());
        ASSERT_EQ(session->RestoreConfig(), PostOutcome::Taken);
        EXPECT_EQ(progress.load(), chunks);
        EXPECT_EQ(Restores().back().bytes, Text(data));
    }
}

TEST_F(RestoreConfigTest, TheManualBarCountsTheChunksToo) {
    camera.server().Update([](sim::SimCamera& c) { c.config.reconfigureMs = 0; });
    AtomicProgressBar bar;
    bar.SetPosition(9000);
    auto session = Session();
    session->progressBar = &bar;
    const auto data = Bytes(2921);
    session->SetUploadData(data.data(), data.size());
    ASSERT_EQ(session->RestoreConfig(), PostOutcome::Taken);
    EXPECT_EQ(bar.Position(), 9003);
}

TEST_F(RestoreConfigTest, APanTiltCameraIsRestoredThroughThePresetPath) {
    auto session = Session();
    session->lastAnswer.Set("ModelName=XQT-TR60&PanTiltFunc=1");
    session->NotePanTilt();
    const auto data = Bytes(10);
    session->SetUploadData(data.data(), data.size());
    ASSERT_EQ(session->RestoreConfig(), PostOutcome::Taken);
    ASSERT_EQ(Restores().size(), 1u);
    EXPECT_EQ(Restores()[0].target, "/command/all-configuration-preset.cgi");
    EXPECT_EQ(
        camera.server().Requests()[0].raw.rfind("POST /command/all-configuration-preset.cgi HTTP/1.1\r\n", 0),
        0u);
}

TEST_F(RestoreConfigTest, TheSessionsOwnCredentialIsNeverSent) {
    auto session = Session();
    const auto data = Bytes(10);
    session->SetUploadData(data.data(), data.size());
    ASSERT_EQ(session->RestoreConfig(), PostOutcome::Taken);
    EXPECT_EQ(camera.server().Requests()[0].raw.find(session->credential), std::string::npos);
}

TEST_F(RestoreConfigTest, ARefusedRestoreIsNoSuccess) {
    camera.server().Update([](sim::SimCamera& c) { c.http.refuseLogin = true; });
    auto session = Session();
    const auto data = Bytes(10);
    session->SetUploadData(data.data(), data.size());
    EXPECT_EQ(session->RestoreConfig(), PostOutcome::NotCompleted);
    EXPECT_TRUE(Restores().empty());
    EXPECT_EQ(camera.server().Camera().configuration, sim::DEFAULT_CONFIGURATION);
}

TEST_F(RestoreConfigTest, TheFirstKRestoresFailThenOneIsTaken) {
    camera.server().Update([](sim::SimCamera& c) { c.config.failRestores = 2; });
    auto session = Session();
    const auto data = Bytes(500);
    session->SetUploadData(data.data(), data.size());
    EXPECT_EQ(session->RestoreConfig(), PostOutcome::NotCompleted);
    EXPECT_EQ(session->RestoreConfig(), PostOutcome::NotCompleted);
    EXPECT_TRUE(Restores().empty());
    EXPECT_EQ(session->RestoreConfig(), PostOutcome::Taken);
    EXPECT_EQ(camera.server().Config().RestoreAttempts(), 3);
    ASSERT_EQ(Restores().size(), 1u);
    EXPECT_EQ(Restores()[0].bytes, Text(data));
}

TEST_F(RestoreConfigTest, AfterARestoreTheCameraIsSilentWhileItReconfigures) {
    const auto reconfigure = 400ms;  // the simulator runs at time scale 1 here
    camera.server().Update(
        [&](sim::SimCamera& c) { c.config.reconfigureMs = static_cast<int>(reconfigure.count()); });
    auto session = Session();
    const auto data = Bytes(10);
    session->SetUploadData(data.data(), data.size());
    ASSERT_EQ(session->RestoreConfig(), PostOutcome::Taken);
    const auto restoredAt = std::chrono::steady_clock::now();
    EXPECT_EQ(session->Inquire(INQ_SYSTEM, 1s), "");
    std::string answer;
    while (answer.empty() && test::ElapsedSince(restoredAt) < test::Allow(reconfigure * 25)) {
        std::this_thread::sleep_for(50ms);
        answer = session->Inquire(INQ_SYSTEM, 1s);
    }
    EXPECT_NE(answer.find("ModelName=XQT-TR60"), std::string::npos);
    EXPECT_GE(test::ElapsedSince(restoredAt), reconfigure - 50ms);
}

TEST_F(RestoreConfigTest, NothingToPostOrNoCameraGivesMinusOne) {
    auto session = Session();
    EXPECT_EQ(session->RestoreConfig(), PostOutcome::NotSent);  // no data set
    const auto data = Bytes(10);
    session->SetUploadData(data.data(), 0);
    EXPECT_EQ(session->RestoreConfig(), PostOutcome::NotSent);
    EXPECT_TRUE(camera.server().Requests().empty());

    session->SetUploadData(data.data(), data.size());
    camera.fleet.Stop();
    EXPECT_EQ(session->RestoreConfig(), PostOutcome::NotSent);
}

TEST_F(RestoreConfigTest, TheAnswerDecidesAlsoForACameraThatWasInEmergencyState) {
    // 2xx and 3xx (a redirect to the camera's page) take the configuration; 4xx and 5xx refuse it.
    // A camera that was in emergency state has rebooted into its new firmware by the restore and is
    // waited for like any other.
    const struct {
        int status;
        bool emergency;
        PostOutcome result;
    } cases[] = {{200, false, PostOutcome::Taken},       {302, false, PostOutcome::Taken},
                 {303, true, PostOutcome::Taken},        {200, true, PostOutcome::Taken},
                 {403, true, PostOutcome::NotCompleted}, {500, false, PostOutcome::NotCompleted}};
    const auto data = Bytes(2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.emergency ? " emergency" : ""));
        camera.server().Update([&](sim::SimCamera& cam) {
            cam.config.restoreStatus = c.status;
            cam.config.reconfigureMs = 0;  // answers the next case at once
        });
        const std::size_t before = Restores().size();
        auto session = Session();
        session->emergency = c.emergency;
        session->SetUploadData(data.data(), data.size());
        EXPECT_EQ(session->RestoreConfig(), c.result);
        EXPECT_EQ(Restores().size() - before, c.result == PostOutcome::Taken ? 1u : 0u);
        EXPECT_EQ(session->status.load(), static_cast<std::int32_t>(UpgradeStatus::Overwriting));
    }
}

TEST_F(RestoreConfigTest, ACancelledSessionDoesNotRestore) {
    auto session = Session();
    const auto data = Bytes(10);
    session->SetUploadData(data.data(), data.size());
    session->Cancel();
    EXPECT_NE(session->RestoreConfig(), PostOutcome::Taken);
    EXPECT_TRUE(Restores().empty());
}

}  // namespace
}  // namespace xqt
