/*
 * Declares a host double whose overrides are driven by the SDK while the test sets answers
 * beforehand and reads the records afterwards. The object is shared by both sides, so its state
 * sits behind one mutex. Nothing clears the records, so counts and lists grow for the life of the
 * object.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/IVornBridgeSpecific.h"

namespace VornTest {

// An IVornBridgeSpecific that records every call (thread-safe) and answers with settable values.
class RecordingHostCallbacks : public VornCore::IVornBridgeSpecific {
  public:
    // One trackCounter call, with the fields in parameter order because the values are filled in
    // by position.
    struct Counter {
        std::string k, p, c, o, f, g, s, co, oppId;
    };

    void analyticsLogEvent(const std::string& name,
                           const std::optional<std::map<std::string, std::string>>& params) override;
    void analyticsLogException(std::exception_ptr e) override;
    void appleFirebaseAuthentication(const std::string& idToken, const std::string& rawNonce) override;
    std::string getBuildNumber() override;
    std::string getFlutterDocumentDirPath() override;
    std::string getFlutterGameShortName() override;
    // Reads back what setToLocalStorage stored under the same key in this object; nothing reaches
    // the disk.
    std::string loadFromLocalStorage(const std::string& key) override;
    // A second write to the same key replaces the first.
    void setToLocalStorage(const std::string& key, const std::string& data) override;
    void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                      const std::string& f, const std::string& g, const std::string& s, const std::string& co,
                      const std::string& oppId) override;

    // Answers.
    void setBuildNumber(std::string v);
    // Takes effect from the next getFlutterGameShortName call; an answer already returned is a
    // copy and does not change.
    void setGameShortName(std::string v);

    // What was recorded.
    std::vector<std::string> exceptions() const;  // failureText of each analyticsLogException
    std::vector<Counter> counters() const;
    std::vector<std::pair<std::string, std::string>> firebaseCalls() const;
    // The name of the thread each appleFirebaseAuthentication call came on, in order.
    std::vector<std::string> firebaseThreads() const;
    int buildNumberCalls() const;

  private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::string buildNumber_ = "100";
    std::string shortName_ = "testgame";
    std::map<std::string, std::string> storage_;
    std::vector<std::string> exceptions_;
    std::vector<Counter> counters_;
    std::vector<std::pair<std::string, std::string>> firebase_;
    // Parallel to firebase_: entry i names the thread of request i.
    std::vector<std::string> firebaseThreads_;
    int buildNumberCalls_ = 0;
};

}  // namespace VornTest
