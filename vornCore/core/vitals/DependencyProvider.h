#pragma once

#include <concepts>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "core/vitals/IDisposable.h"

namespace VornCore {

// Every service interface kept in the locator names itself for the locator's messages:
//   static constexpr const char* kQualifiedTypeName = "vornCore.core.vitals.fileManager.IFileManager";
//   static constexpr const char* kSimpleTypeName = "IFileManager";
template <class T>
concept LocatableService = std::derived_from<T, IDisposable> && requires {
    { T::kQualifiedTypeName } -> std::convertible_to<const char*>;
    { T::kSimpleTypeName } -> std::convertible_to<const char*>;
};

// The process-wide service locator: one instance per service type. Binding a bound type keeps the
// first instance; looking up an unbound type fails. Its messages go to standard output.
class DependencyProvider {
  public:
    template <LocatableService T>
    static std::shared_ptr<T> bindInstanceAsSingle(std::shared_ptr<T> instance) {
        auto kept = bindErased(typeid(T), instance, T::kQualifiedTypeName);
        return std::static_pointer_cast<T>(kept);
    }

    // Fails with "The type <simple name> has not been bound yet, use
    // DependencyProvider.bindInstanceAsSingle to do so." when T is unbound.
    template <LocatableService T>
    static std::shared_ptr<T> getInstanceAsSingle() {
        auto found = findErased(typeid(T));
        if (!found) {
            throw std::logic_error(
                std::string("The type ") + T::kSimpleTypeName +
                " has not been bound yet, use DependencyProvider.bindInstanceAsSingle to do so.");
        }
        return std::static_pointer_cast<T>(found);
    }

    template <LocatableService T>
    static std::shared_ptr<T> tryGetInstanceAsSingle() {
        return std::static_pointer_cast<T>(findErased(typeid(T)));
    }

    template <LocatableService T>
    static void unbindInstanceAsSingle() {
        unbindErased(typeid(T), T::kSimpleTypeName);
    }

  private:
    static std::shared_ptr<IDisposable> bindErased(std::type_index type,
                                                   std::shared_ptr<IDisposable> instance,
                                                   const char* qualifiedName);
    static std::shared_ptr<IDisposable> findErased(std::type_index type);
    static void unbindErased(std::type_index type, const char* simpleName);
};

}  // namespace VornCore
