#pragma once

#include <memory>
#include <optional>
#include <string>

#include "SqliteFileReader.h"

namespace VornDemo {

// The SDK's tracking database seen through a connection of the host's own, by path. Counting the
// rows scans the tables, so it runs only at the start, after the intake and at the end; the wait
// for acknowledgements looks only at the lowest id of each table (an index lookup). A read that
// fails leaves its error text and reopens the connection on the next read. The view never makes
// the file: while the SDK has not made it, nothing is stored (a folder on the way that is no
// folder is a failure, though).
class StoreView {
  public:
    explicit StoreView(std::string path);

    // Rows of both event tables; absent while the database cannot be read (see error()).
    std::optional<long> rows();
    // The lowest ids of both tables as text ("" for an empty table); absent while unreadable.
    std::optional<std::string> head();
    static bool empty(const std::string& head) { return head == "/"; }
    // Why the last read that failed failed; "" while none has.
    const std::string& error() const { return error_; }
    void close() { reader_.reset(); }

  private:
    VornTest::SqliteFileReader& open();
    bool notMadeYet() const;

    std::string path_;
    std::unique_ptr<VornTest::SqliteFileReader> reader_;
    std::string error_;
};

}  // namespace VornDemo
