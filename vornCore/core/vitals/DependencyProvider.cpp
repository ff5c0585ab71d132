/*
 * Keeps one process-wide map from service type to instance, guarded by a single mutex. The typed
 * templates in the header pass a type index down to the erased functions here and cast the result
 * back. The mutex is held only around map access, so printing and dispose() run without it.
 */
#include "core/vitals/DependencyProvider.h"

#include <cstdio>

#include "core/utils/ThreadAnnotations.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
struct Locator {
    Mutex mutex;
    // 8 is the starting bucket count, not a limit on the number of services.
    std::unordered_map<std::type_index, std::shared_ptr<IDisposable>> map VORN_GUARDED_BY(mutex){8};
};
Locator& locator() {
    static VornPlatform::NoDestructor<Locator> l;  // lives for the process, never cleared
    return *l;
}
void printLine(const std::string& line) {
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}
}  // namespace

std::shared_ptr<IDisposable> DependencyProvider::bindErased(std::type_index type,
                                                            std::shared_ptr<IDisposable> instance,
                                                            const char* qualifiedName) {
    auto& l = locator();
    {
        MutexLock lock(l.mutex);
        // When the type is already bound, emplace leaves the entry alone and the caller gets the
        // earlier instance back, so callers must use the returned pointer.
        auto [it, inserted] = l.map.emplace(type, instance);
        if (inserted) return instance;
        instance = it->second;
    }
    printLine(std::string(qualifiedName ? qualifiedName : "null") +
              " is already bound, skipping this instance.");
    return instance;
}

std::shared_ptr<IDisposable> DependencyProvider::findErased(std::type_index type) {
    auto& l = locator();
    MutexLock lock(l.mutex);
    auto it = l.map.find(type);
    return it == l.map.end() ? nullptr : it->second;
}

void DependencyProvider::unbindErased(std::type_index type, const char* simpleName) {
    auto& l = locator();
    std::shared_ptr<IDisposable> instance;
    {
        MutexLock lock(l.mutex);
        auto it = l.map.find(type);
        if (it != l.map.end()) instance = it->second;
    }
    if (!instance) {
        printLine(std::string("The type ") + simpleName + " is not bound as single!");
        return;
    }
    instance->dispose();  // outside the lock
    MutexLock lock(l.mutex);
    auto it = l.map.find(type);
    // The lock was released during dispose(), so the entry may have been removed or rebound since;
    // it is erased only if it still holds the instance disposed here.
    if (it != l.map.end() && it->second == instance) l.map.erase(it);
}

}  // namespace VornCore
