#pragma once

#include <string>

namespace VornPlatform {

// The platform's view controller, as far as the SDK needs one: a host object on which consent
// screens are presented. The host hands it to the core as a std::shared_ptr<ViewController>
// (a subclass upcast to it) inside the entry object's context; any other value held there is
// "not a view controller".
class ViewController {
  public:
    explicit ViewController(std::string title = "") : title_(std::move(title)) {}
    virtual ~ViewController() = default;

    const std::string& title() const { return title_; }

  private:
    std::string title_;
};

}  // namespace VornPlatform
