// vorn_bridge_harness: plays the Flutter engine and the Dart game against the plug-in.
//
// Reads JSON lines from standard input (empty lines and lines starting with "#" are skipped):
//   {"method": "Vitals.track.save", "args": {...}}   a Dart call; "args" optional (see
//                                                     HarnessValues.h for int32/int64/double marks)
//   {"core": {"gameId": "g", "cli": "1", "env": "vorn_staging"}}
//                                                     makes the core entry object with host
//                                                     callbacks that report every call
//   {"modules": {<module configuration>}}            the module table (VornModules) that the
//                                                     vitals router reads its switches from
//   {"initialise": {<module configuration>}}         the plug-in's initialise(vornConfigs:)
//   {"sendDataBackToFlutter": {"method": m, "argumentsStr": t}}
//   {"wait": 200}                                     runs the main queue for that many ms
//   {"drain": true}                                   runs the main queue until it, the pools and
//                                                     the exchanges in flight are idle (at most
//                                                     30 s; an "error" line if they are not)
// and writes one JSON line per event as it happens:
//   {"log": "<system-log line>"}
//   {"event": {"method": m, "argument": v, "thread": "main"|"other"}}
//   {"host": {"op": "trackCounter", "args": [...]}}
//   {"reply": {"method": m, "kind": "value"|"nil"|"error"|"not-implemented"|"none", ...}}
//     ("value" for a value; "code", "message", "details" for an error), written once the
//     call's main-queue work has run; a call first reported "none" that is answered later gets
//     a second line with "late": true.
//   {"error": "<why an input line was not understood>"}
//   {"stdout": "<line>"}                              a line the SDK printed to standard output
// Options: --system-version V (the device's system version), --log-level N (the core's level).
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "BridgeState.h"
#include "HarnessValues.h"
#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "VornConfiguration.h"
#include "VornModules.h"
#include "client/IVornBridgeSpecific.h"
#include "client/Vorn.h"
#include "core/utils/logger/LoggerConstants.h"
#include "device/Device.h"
#include "dispatch/MainQueue.h"
#include "flutter/TestEngine.h"
#include "log/SystemLog.h"

using VornHarness::Json;

namespace {

std::mutex gOutMutex;
// The harness's own output: standard output as it was before the SDK's lines were redirected.
std::ostream* gOut = &std::cout;

void emit(const Json& line) {
    std::lock_guard lock(gOutMutex);
    *gOut << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

// What the SDK prints to standard output (its trace lines), one {"stdout": line} per line, so
// that the harness's output stays JSON lines. Unbuffered: every character comes here.
class StdoutLines : public std::streambuf {
  public:
    // A last line without its line feed.
    void finish() {
        std::lock_guard lock(mutex_);
        if (!pending_.empty()) emit(Json{{"stdout", std::exchange(pending_, {})}});
    }

  protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        std::lock_guard lock(mutex_);
        if (traits_type::to_char_type(ch) == '\n') {
            emit(Json{{"stdout", std::exchange(pending_, {})}});
        } else {
            pending_.push_back(traits_type::to_char_type(ch));
        }
        return ch;
    }

  private:
    std::mutex mutex_;
    std::string pending_;
};

// The core's host callbacks: each call is reported; texts answer "".
class ReportingHost : public VornCore::IVornBridgeSpecific {
  public:
    void analyticsLogEvent(const std::string& name,
                           const std::optional<std::map<std::string, std::string>>& params) override {
        Json p = nullptr;
        if (params) {
            p = Json::object();
            for (const auto& [k, v] : *params) p[k] = v;
        }
        report("analyticsLogEvent", {name, p});
    }
    void analyticsLogException(std::exception_ptr e) override {
        std::string text = "null";
        if (e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                text = ex.what();
            } catch (...) {
                text = "unknown";
            }
        }
        report("analyticsLogException", {text});
    }
    void appleFirebaseAuthentication(const std::string& idToken, const std::string& rawNonce) override {
        report("appleFirebaseAuthentication", {idToken, rawNonce});
    }
    std::string getBuildNumber() override { return answer("getBuildNumber"); }
    std::string getFlutterDocumentDirPath() override { return answer("getFlutterDocumentDirPath"); }
    std::string getFlutterGameShortName() override { return answer("getFlutterGameShortName"); }
    std::string loadFromLocalStorage(const std::string& key) override {
        report("loadFromLocalStorage", {key});
        return "";
    }
    void setToLocalStorage(const std::string& key, const std::string& data) override {
        report("setToLocalStorage", {key, data});
    }
    void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                      const std::string& f, const std::string& g, const std::string& s, const std::string& co,
                      const std::string& oppId) override {
        report("trackCounter", {k, p, c, o, f, g, s, co, oppId});
    }

  private:
    static void report(const char* op, Json args) {
        emit(Json{{"host", {{"op", op}, {"args", std::move(args)}}}});
    }
    static std::string answer(const char* op) {
        report(op, Json::array());
        return "";
    }
};

Json replyLine(const VornPlatform::DartCall& call, bool late) {
    Json r = Json::object();
    r["method"] = call.method();
    r["kind"] = VornPlatform::replyKindName(call.kind());
    switch (call.kind()) {
        case VornPlatform::ReplyKind::Value:
            r["value"] = VornHarness::toJson(call.value());
            break;
        case VornPlatform::ReplyKind::Error:
            r["code"] = call.errorCode();
            r["message"] = call.errorMessage() ? Json(*call.errorMessage()) : Json(nullptr);
            r["details"] = VornHarness::toJson(call.errorDetails());
            break;
        default:
            break;
    }
    if (late) r["late"] = true;
    return Json{{"reply", r}};
}

// The calls not answered yet, in the order they were made. A call answered at once never joins
// them, and one is dropped as soon as its late reply is written, so each check looks only at
// calls still waiting (not at every call made so far).
using Unanswered = std::vector<std::shared_ptr<VornPlatform::DartCall>>;

void reportLate(Unanswered& unanswered) {
    size_t kept = 0;
    for (size_t i = 0; i < unanswered.size(); ++i) {
        if (unanswered[i]->kind() == VornPlatform::ReplyKind::None) {
            if (kept != i) unanswered[kept] = std::move(unanswered[i]);
            ++kept;
        } else {
            emit(replyLine(*unanswered[i], true));
        }
    }
    unanswered.resize(kept);
}

}  // namespace

int main(int argc, char** argv) {
    using VornFlutterBridge::BridgeState;
    using VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin;
    using VornFlutterBridge::VornModules;
    VornPlatform::MainQueue::shared().bindToCurrentThread();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--system-version" && i + 1 < argc) {
            VornPlatform::Device::setSystemVersionOverride(std::string(argv[++i]));
        } else if (arg == "--log-level" && i + 1 < argc) {
            VornCore::LoggerConstants::setLogLevel(std::stoi(argv[++i]));
        } else {
            std::cerr << "usage: vorn_bridge_harness [--system-version V] [--log-level N] < script.jsonl\n";
            return 2;
        }
    }

    std::ostream harnessOut(std::cout.rdbuf());
    gOut = &harnessOut;
    StdoutLines sdkLines;
    std::streambuf* const originalOut = std::cout.rdbuf(&sdkLines);
    VornPlatform::SystemLog::setSink([](std::string_view entry) { emit(Json{{"log", std::string(entry)}}); });
    VornPlatform::TestEngine engine;
    engine.setEventListener([](const VornPlatform::DartEvent& e) {
        Json ev = {{"method", e.method},
                   {"argument", VornHarness::toJson(e.argument)},
                   {"thread", e.onMainThread ? "main" : "other"}};
        if (!e.decodeError.empty()) ev["decodeError"] = e.decodeError;
        emit(Json{{"event", ev}});
    });
    PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());

    auto host = std::make_shared<ReportingHost>();
    Unanswered pending;
    std::string text;
    while (std::getline(std::cin, text)) {
        if (text.empty() || text[0] == '#') continue;
        try {
            Json line = Json::parse(text);
            if (!line.is_object()) throw std::invalid_argument("a line must be a JSON object");
            if (line.contains("method")) {
                if (!line["method"].is_string()) throw std::invalid_argument("\"method\" must be a text");
                std::shared_ptr<VornPlatform::DartCall> call;
                if (line.contains("args")) {
                    auto args = VornHarness::toValue(line["args"]);
                    call = engine.invoke(PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, line["method"], args);
                } else {
                    call = engine.invoke(PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, line["method"]);
                }
                reportLate(pending);
                emit(replyLine(*call, false));
                if (call->kind() == VornPlatform::ReplyKind::None) pending.push_back(call);
            } else if (line.contains("core")) {
                const Json& c = line["core"];
                VornCore::Vorn::create(c.value("gameId", "g1"), c.value("cli", "1"), host,
                                       c.value("env", "vorn_staging"));
            } else if (line.contains("modules")) {
                BridgeState::setModules(
                    std::make_shared<VornModules>(*VornHarness::toConfiguration(line["modules"])));
            } else if (line.contains("initialise")) {
                PlovaVornSdkFlutterBridgePlugin::initialise(VornHarness::toConfiguration(line["initialise"]));
            } else if (line.contains("sendDataBackToFlutter")) {
                const Json& s = line["sendDataBackToFlutter"];
                PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter(s.value("method", ""),
                                                                       s.value("argumentsStr", ""));
            } else if (line.contains("drain")) {
                if (!VornPlatform::MainQueue::shared().drain(std::chrono::seconds(30)))
                    throw std::runtime_error("the executors did not go idle");
            } else if (line.contains("wait")) {
                const auto ms = std::chrono::milliseconds(line["wait"].get<int64_t>());
                VornPlatform::MainQueue::shared().runUntil([] { return false; }, ms);
            } else {
                throw std::invalid_argument(
                    "no \"method\", \"core\", \"modules\", \"initialise\", \"sendDataBackToFlutter\", "
                    "\"wait\" or \"drain\"");
            }
            engine.runMainQueue();
            reportLate(pending);
        } catch (const std::exception& e) {
            emit(Json{{"error", std::string(e.what()) + ": " + text}});
        }
    }
    engine.runMainQueue();
    reportLate(pending);
    VornPlatform::SystemLog::setSink(nullptr);
    sdkLines.finish();
    std::cout.rdbuf(originalOut);
    gOut = &std::cout;
    return 0;
}
