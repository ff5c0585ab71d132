#include "core/vitals/fileManager/PlatformFileFunctions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "appdirs/AppDirectories.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/utils/Utf8.h"

namespace VornCore {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWithErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Closes a descriptor when the scope ends, unless it was closed (and checked) before.
class OpenFile {
  public:
    explicit OpenFile(int fd) noexcept : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const noexcept { return fd_; }
    // Closes now; false (errno set) when the close failed.
    bool close() noexcept {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

void writeAll(int fd, const std::string& data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWithErrno("cannot write " + path);
        }
        done += static_cast<size_t>(n);
    }
}

// 32-bit FNV-1a: stable across builds and runs, so a later run finds the temporary of an earlier one.
uint32_t nameHash(std::string_view name) noexcept {
    uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

constexpr size_t kHashDigits = 8;
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string temporaryName(uint32_t hash) {
    std::array<char, kHashDigits + 1> digits{};
    std::snprintf(digits.data(), digits.size(), "%08x", hash);
    // Built by appending: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O2.
    std::string name(".");
    name.append(digits.data(), kHashDigits);
    name += kTemporarySuffix;
    return name;
}

// The hash a temporary's name carries, or nullopt when the name is not one of ours.
std::optional<uint32_t> temporaryHash(std::string_view name) noexcept {
    if (name.size() != 1 + kHashDigits + kTemporarySuffix.size() || name.front() != '.' ||
        !name.ends_with(kTemporarySuffix))
        return std::nullopt;
    uint32_t hash = 0;
    for (char c : name.substr(1, kHashDigits)) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        hash = hash * 16 + static_cast<uint32_t>(digit);
    }
    return hash;
}

// The temporaries an earlier form of the write left: "." + "<key>.json" + "." + six characters
// of a unique-name template.
bool isOlderTemporaryName(std::string_view name) noexcept {
    constexpr std::string_view kJson = ".json.";
    constexpr size_t kUnique = 6;
    if (name.size() < 1 + 1 + kJson.size() + kUnique || name.front() != '.') return false;
    if (name.substr(name.size() - kUnique - kJson.size(), kJson.size()) != kJson) return false;
    for (char c : name.substr(name.size() - kUnique)) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

// Writes of files whose temporaries share a name (the same target name, or a colliding hash) take
// turns, so that no write, and no clean-up, touches another write's temporary while it lives.
Mutex& temporaryLock(uint32_t hash) noexcept {
    static std::array<Mutex, 16> locks;
    return locks[hash % locks.size()];
}

fs::path directoryOf(const fs::path& target) {
    fs::path parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

std::optional<std::string> documentsDirectory() noexcept {
    try {
        return VornPlatform::AppDirectories::documents();
    } catch (...) {
        return std::nullopt;
    }
}

std::string getAppDir() noexcept {
    return documentsDirectory().value_or("null");
}

std::string getModifiedFileName(const std::string& filename) noexcept {
    return "flutter-" + filename;
}

void requireNameInsideFolder(const std::string& name, std::string_view what) {
    bool inside = name.empty() || name.front() != '/';
    for (size_t start = 0; inside && start <= name.size();) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        if (std::string_view(name).substr(start, slash - start) == "..") inside = false;
        start = slash + 1;
    }
    if (!inside) {
        throw std::invalid_argument(std::string(what) + " \"" + name +
                                    "\" is refused: it must be relative and hold no \"..\"");
    }
}

std::string readWholeText(const std::string& filePath) {
    // Not blocking on open, so that a FIFO at the path is refused below instead of waited on.
    OpenFile file(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd() < 0) failWithErrno("cannot read " + filePath);
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) failWithErrno("cannot read " + filePath);
    if (!S_ISREG(st.st_mode)) {
        throw std::system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category(),
                                "cannot read " + filePath);
    }
    std::string bytes;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        ssize_t n = ::read(file.fd(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failWithErrno("cannot read " + filePath);
        }
        if (n == 0) break;
        bytes.append(buffer.data(), static_cast<size_t>(n));
    }
    if (!Utf8::isValid(bytes)) throw std::runtime_error(filePath + " is not UTF-8 text");
    return bytes;
}

FileText readAsStringOrError(const std::string& filePath) noexcept {
    FileText result;
    try {
        result.text = readWholeText(filePath);
    } catch (const std::system_error& e) {
        result.failure = e.what();
        result.missing = e.code() == std::errc::no_such_file_or_directory;
    } catch (const std::exception& e) {
        result.failure = e.what();
    } catch (...) {
        result.failure = "unknown failure";
    }
    return result;
}

std::string readAsString(const std::string& filePath) noexcept {
    return readAsStringOrError(filePath).text.value_or("");
}

void syncDirectory(const std::string& directory) {
    OpenFile dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd() < 0) failWithErrno("cannot open directory " + directory + " to sync it");
    if (::fsync(dir.fd()) != 0) failWithErrno("cannot sync directory " + directory);
}

std::string temporaryPathFor(const std::string& filePath) {
    fs::path target(filePath);
    return (directoryOf(target) / temporaryName(nameHash(target.filename().string()))).string();
}

void writeAsString(const std::string& filePath, const std::string& data) {
    fs::path target(filePath);
    fs::path directory = directoryOf(target);
    {
        std::error_code ec;
        fs::create_directories(directory, ec);
        if (ec) throw std::system_error(ec, "cannot create directory " + directory.string());
    }
    // A short name (the target's may already be as long as a name can be) that is the same for
    // every write of the target: a temporary that a killed write left is replaced by the next one.
    const uint32_t hash = nameHash(target.filename().string());
    const std::string temp = temporaryPathFor(filePath);
    MutexLock lock(temporaryLock(hash));
    try {
        OpenFile file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.fd() < 0) failWithErrno("cannot create a temporary file beside " + filePath);
        writeAll(file.fd(), data, temp);
        if (::fsync(file.fd()) != 0) failWithErrno("cannot flush " + temp);
        if (!file.close()) failWithErrno("cannot close " + temp);
        if (::rename(temp.c_str(), filePath.c_str()) != 0) failWithErrno("cannot replace " + filePath);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // The rename is an entry of the directory: without this a power loss may undo it.
    syncDirectory(directory.string());
}

std::optional<std::string> writeAsStringOrError(const std::string& filePath,
                                                const std::string& data) noexcept {
    try {
        writeAsString(filePath, data);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("unknown failure");
    }
}

size_t removeStaleTemporaries(const std::string& directory) noexcept {
    size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator entries(directory, ec);
    if (ec) return 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::optional<uint32_t> hash = temporaryHash(name);
        if (!hash && !isOlderTemporaryName(name)) continue;
        std::error_code typeEc;
        if (!entry.is_regular_file(typeEc) || entry.is_symlink(typeEc)) continue;
        // A temporary whose write is running is held under its lock; once the lock is ours the
        // file, if still there, belongs to no running write.
        std::optional<MutexLock> lock;
        if (hash) lock.emplace(temporaryLock(*hash));
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

void writeAsStringAsync(const std::string& filePath, const std::string& data,
                        std::function<void(std::exception_ptr)> onFailure) noexcept {
    auto write = [filePath, data, onFailure] {
        if (!onFailure) {
            writeAsString(filePath, data);  // a failure reaches the executors' failure handler
            return;
        }
        try {
            writeAsString(filePath, data);
        } catch (...) {
            onFailure(std::current_exception());
        }
    };
    try {
        CoRoutineHelper::runInCoRoutine(std::move(write));
    } catch (...) {
        if (onFailure) onFailure(std::current_exception());
    }
}

std::string readFileAtGivenPath(const std::string& filePath) noexcept {
    try {
        if (filePath.find("assets") != std::string::npos) {
            return readAsString(VornPlatform::AppDirectories::flutterAssetsPath() + "/" + filePath);
        }
        return readAsString(filePath);
    } catch (...) {
        return "";
    }
}

std::string setAside(const std::string& filePath, const std::string& why, int64_t nowMs) {
    struct stat st {};
    if (::lstat(filePath.c_str(), &st) != 0) failWithErrno("cannot set aside " + filePath);
    if (!S_ISREG(st.st_mode)) {
        throw std::system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category(),
                                "cannot set aside " + filePath + ", not a file");
    }
    const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%dT%H%M%S", &utc);
    std::array<char, 8> millis{};
    std::snprintf(millis.data(), millis.size(), ".%03dZ", static_cast<int>(nowMs % 1000));
    const std::string base = filePath + "." + why + "-" + stamp.data() + millis.data();
    // A link never replaces what is there, so an earlier copy of the same moment is kept too.
    for (int n = 1;; ++n) {
        std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (::link(filePath.c_str(), aside.c_str()) == 0) {
            if (::unlink(filePath.c_str()) != 0) failWithErrno("cannot set aside " + filePath);
            syncDirectory(directoryOf(fs::path(filePath)).string());
            return aside;
        }
        if (errno != EEXIST || n >= 100) failWithErrno("cannot set aside " + filePath + " as " + aside);
    }
}

int64_t lastModified(const std::string& filePath) noexcept {
    struct stat st {};
    if (::stat(filePath.c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::vector<uint8_t> nsData(std::string_view text) noexcept {
    return {text.begin(), text.end()};
}

std::optional<std::string> string(const std::vector<uint8_t>& bytes) noexcept {
    std::string text(bytes.begin(), bytes.end());
    if (!Utf8::isValid(text)) return std::nullopt;
    return text;
}

}  // namespace VornCore
