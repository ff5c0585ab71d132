#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace VornCore {

// How the lenient reader gives numbers back.
enum class LenientNumbers {
    // As JSON numbers: integers as signed or unsigned 64-bit values when they fit, else doubles.
    Json,
    // As JSON strings holding the literal text as written ("1.50" stays "1.50"), for documents
    // whose numbers are settings text.
    LiteralText,
};

// A malformed document; what() names the byte position and the reason.
class LenientJsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads JSON that may also carry unquoted object keys and unquoted string values ("words": runs
// of characters other than blanks and { } [ ] , : "), as the module state files allow. The words
// true, false and null are the JSON literals; a word that is a JSON number is a number (see
// `numbers`); any other word is a string. Quoted strings follow JSON's rules (escapes, valid
// UTF-8). Objects keep their key order; a repeated key keeps its first position and takes the
// last value. Nesting deeper than 64 levels, text after the value, or anything else malformed
// throws LenientJsonError.
nlohmann::ordered_json parseLenientJson(std::string_view text, LenientNumbers numbers = LenientNumbers::Json);

}  // namespace VornCore
