#pragma once

#include <utility>

namespace VornPlatform {

// Holds one T that is built in place and never destroyed. For process-wide state that a pool
// thread, the HTTP thread or a late completion may still read while the process exits: static
// destruction leaves the object intact, so a task that reaches it after main() has returned
// finds it as it was. Use it for every such
// singleton, as a function-local static (made on first use, thread-safe) or at namespace scope:
//
//   MainQueue& MainQueue::shared() {
//       static NoDestructor<MainQueue> queue;
//       return *queue;
//   }
//
// With a constexpr constructor of T it is constant-initialised, so a namespace-scope holder can be
// read during static initialisation too. A class whose constructor is private befriends
// NoDestructor<Class>. What the object owns (heap memory, threads) stays owned until the process
// is gone; the leak checker sees it as reachable.
template <class T>
class NoDestructor {
  public:
    template <class... Args>
    constexpr explicit NoDestructor(Args&&... args) : value_(std::forward<Args>(args)...) {}
    // Leaves value_ as it is: a union member is destroyed only when asked to.
    ~NoDestructor() {}
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;

    T& operator*() noexcept { return value_; }
    const T& operator*() const noexcept { return value_; }
    T* operator->() noexcept { return &value_; }
    const T* operator->() const noexcept { return &value_; }
    T* get() noexcept { return &value_; }
    const T* get() const noexcept { return &value_; }

  private:
    union {
        T value_;
    };
};

}  // namespace VornPlatform
