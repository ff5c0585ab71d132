#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "LoopbackServer.h"

namespace VornDemo {

// What the embedded server received and answered on the tracking paths, recorded by its own
// handler of each path: upload requests, those with a valid signature, records, and
// acknowledgements sent, per path; and the distinct records among all it received (a record sent
// again, to another path or after a lost reply, counts once). Thread-safe.
class ServerRecord {
  public:
    struct PathCounts {
        long requests = 0;
        long signedRequests = 0;
        long records = 0;
        long acknowledgements = 0;
    };

    // The handler of one tracking path: it records the request and acknowledges the batch as the
    // tracking server does.
    VornTest::LoopbackServer::Handler handler();

    // The counts of one path (zero for a path that received nothing).
    PathCounts path(const std::string& path) const;
    // The paths that received something, in order.
    std::vector<std::string> paths() const;
    long acknowledgements() const;
    long requests() const;
    long distinctRecords() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, PathCounts> paths_;
    // The record texts of every batch received, and views of the distinct records among them.
    std::vector<std::unique_ptr<const std::string>> texts_;
    std::unordered_set<std::string_view> distinct_;
};

}  // namespace VornDemo
