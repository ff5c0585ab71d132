#pragma once

#include <string>

#include "core/vitals/requestHandler/DataMap.h"

namespace PlovaCode {

// The compact JSON text of a request message: the same bytes as DataMap::dump() (no spaces, keys
// in the map's order, non-ASCII text as UTF-8, strict on invalid UTF-8), written faster for
// texts that need no escaping, such as a batch's records. A text that is not UTF-8 throws
// DataMap::type_error 316, as dump() does. The caller bounds the nesting.
class CompactJson {
  public:
    static std::string write(const VornCore::DataMap& value);

  private:
    static void append(std::string& out, const VornCore::DataMap& value);
    static void appendText(std::string& out, const std::string& text);
};

}  // namespace PlovaCode
