#include "core/vitals/fileManager/PlatformFileFunctions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "appdirs/AppDirectories.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/Utf8.h"

namespace VornCore {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWithErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Reads the whole file; nullopt when it cannot be opened.
std::optional<std::string> readAllBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

std::string decodedOrEmpty(const std::optional<std::string>& bytes) {
    if (!bytes || !Utf8::isValid(*bytes)) return "";
    return *bytes;
}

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

std::string readAsString(const std::string& filePath) noexcept {
    try {
        std::error_code ec;
        if (!fs::exists(filePath, ec)) return "";
        return decodedOrEmpty(readAllBytes(filePath));
    } catch (...) {
        return "";
    }
}

void writeAsString(const std::string& filePath, const std::string& data) {
    fs::path target(filePath);
    fs::path parent = target.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) throw std::system_error(ec, "cannot create directory " + parent.string());
    }
    // Built by appending: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O2.
    std::string tempName(".");
    tempName += target.filename().string();
    tempName += ".XXXXXX";
    std::string temp = (parent / tempName).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) failWithErrno("cannot create a temporary file beside " + filePath);
    try {
        writeAll(fd, data, temp);
        if (::fsync(fd) != 0) failWithErrno("cannot flush " + temp);
        if (::close(fd) != 0) {
            fd = -1;
            failWithErrno("cannot close " + temp);
        }
        fd = -1;
        if (::rename(temp.c_str(), filePath.c_str()) != 0) failWithErrno("cannot replace " + filePath);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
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
            std::string full = VornPlatform::AppDirectories::flutterAssetsPath() + "/" + filePath;
            return decodedOrEmpty(readAllBytes(full));
        }
        return readAsString(filePath);
    } catch (...) {
        return "";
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
