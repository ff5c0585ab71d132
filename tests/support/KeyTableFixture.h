#pragma once

#include <array>
#include <string>

namespace VornTest {

// A throw-away key table for tests and the demo: random, valid entries for the current table
// (engine "4") and the old one (engine "3"), written as a key-table file in a fresh temporary
// directory; VornSettings::keyTablePath() points at it while the fixture lives. The values are
// made at construction from secure random bytes and never leave the test process.
class KeyTableFixture {
  public:
    struct Table {
        std::array<std::string, 4> keys;        // Base64 of 32 random bytes each
        std::array<std::string, 4> ivs;         // Base64 of 16 random bytes each
        std::array<std::string, 4> formatters;  // printable ASCII signing keys
    };

    KeyTableFixture();
    ~KeyTableFixture();
    KeyTableFixture(const KeyTableFixture&) = delete;
    KeyTableFixture& operator=(const KeyTableFixture&) = delete;

    const Table& current() const { return current_; }
    const Table& old() const { return old_; }
    const std::string& path() const { return path_; }

    // Replaces the whole file with `content` (for the cases of a malformed table).
    void writeRaw(const std::string& content) const;

    // The file text of the two tables, as the constructor writes it.
    static std::string toJson(const Table& current, const Table& old);

  private:
    std::string dir_;
    std::string path_;
    std::string previousPath_;
    Table current_;
    Table old_;
};

}  // namespace VornTest
