#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>

namespace VornCore {

// A caller's metadata map, handed back untouched (the same map object) with a download's content
// or a request's reply.
using MetaDataMap = std::map<std::string, std::any>;
using MetaData = std::shared_ptr<MetaDataMap>;

}  // namespace VornCore
