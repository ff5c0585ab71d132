#pragma once

#include <optional>
#include <string>

#include "foundation/NoDestructor.h"

namespace VornPlatform {

// The app's persisted user-defaults store: text and Boolean values under text keys, kept in
// "<root>/Library/Preferences/user-defaults.json". Every change is written through to the file,
// so nothing set is lost when the process ends; synchronize() writes it again and reports whether
// the file could be written. Any thread.
class UserDefaults {
  public:
    static UserDefaults& standard();

    void setBool(const std::string& key, bool value);
    std::optional<bool> boolForKey(const std::string& key);
    void setString(const std::string& key, const std::string& value);
    std::optional<std::string> stringForKey(const std::string& key);
    void removeObject(const std::string& key);
    // Writes the store to its file; false when the write failed.
    bool synchronize();

    // Test control: forgets the in-memory state so the next access reads the file again.
    void reload();

  private:
    friend class NoDestructor<UserDefaults>;  // shared() holds the one instance
    UserDefaults() = default;
};

}  // namespace VornPlatform
