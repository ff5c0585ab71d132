/*
 * Parses JSON whose keys and string values may lack quotes, by recursive descent with one position
 * that the reading methods share. The next non-blank character decides whether a value is an
 * object, an array, a quoted string or a bare word, and blanks alone may follow the outermost
 * value. Quoted strings, and numbers unless they are kept as text, go to the nlohmann parser, so
 * its escape and range rules apply. A syntax error throws LenientJsonError with a byte offset, and
 * no partial value is returned.
 */
#include "core/utils/LenientJson.h"

#include <string>

namespace VornCore {
namespace {

using Json = nlohmann::ordered_json;

// Bounds the recursion, and so the stack, on hostile or broken input. The outermost value has
// depth 0, so 64 nested brackets parse and the 65th fails.
constexpr int kMaxDepth = 64;

bool isBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The quote is in the set, so a word stops before one: in ab"c" the word is ab.
bool endsWord(char c) noexcept {
    return isBlank(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == '"';
}

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view w) noexcept {
    size_t i = 0;
    const size_t n = w.size();
    if (i < n && w[i] == '-') ++i;
    if (i >= n) return false;
    // A leading zero stands alone: "007" stops after one character, fails the final length check
    // and so becomes a string.
    if (w[i] == '0') {
        ++i;
    } else if (isDigit(w[i])) {
        while (i < n && isDigit(w[i])) ++i;
    } else {
        return false;
    }
    if (i < n && w[i] == '.') {
        ++i;
        if (i >= n || !isDigit(w[i])) return false;
        while (i < n && isDigit(w[i])) ++i;
    }
    if (i < n && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
        if (i >= n || !isDigit(w[i])) return false;
        while (i < n && isDigit(w[i])) ++i;
    }
    return i == n;
}

class Reader {
  public:
    // The text is held as a view and must outlive the Reader.
    Reader(std::string_view text, LenientNumbers numbers) : text_(text), numbers_(numbers) {}

    Json document() {
        Json value = readValue(0);
        skipBlanks();
        if (pos_ != text_.size()) fail("unexpected text after the value");
        return value;
    }

  private:
    [[noreturn]] void fail(const std::string& reason) const {
        throw LenientJsonError("lenient JSON at byte " + std::to_string(pos_) + ": " + reason);
    }

    void skipBlanks() noexcept {
        while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    }

    // Leaves pos_ on the returned character, which callers rely on when they index text_[pos_] or
    // step over it.
    char peek() {
        skipBlanks();
        if (pos_ >= text_.size()) fail("unexpected end of text");
        return text_[pos_];
    }

    void expect(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    Json readValue(int depth) {
        const char c = peek();
        if (c == '{' || c == '[') {
            if (depth >= kMaxDepth) fail("nested deeper than 64 levels");
            return c == '{' ? readObject(depth + 1) : readArray(depth + 1);
        }
        if (c == '"') return readQuoted();
        if (endsWord(c)) fail(std::string("unexpected '") + c + "'");
        return wordValue(readWord());
    }

    Json readObject(int depth) {
        expect('{');
        Json object = Json::object();
        if (peek() == '}') {
            ++pos_;
            return object;
        }
        while (true) {
            std::string key;
            if (peek() == '"') {
                key = readQuoted().get<std::string>();
            } else {
                // This also refuses a trailing comma: in {a:1,} the character found here is "}".
                if (endsWord(text_[pos_])) fail("expected a key");
                key = std::string(readWord());
            }
            expect(':');
            // A repeated key keeps its first place but takes the last value: {a:1,a:2} gives a =
            // 2.
            object[key] = readValue(depth);
            const char next = peek();
            ++pos_;
            if (next == '}') return object;
            if (next != ',') fail("expected ',' or '}'");
        }
    }

    Json readArray(int depth) {
        expect('[');
        Json array = Json::array();
        if (peek() == ']') {
            ++pos_;
            return array;
        }
        while (true) {
            array.push_back(readValue(depth));
            const char next = peek();
            ++pos_;
            if (next == ']') return array;
            if (next != ',') fail("expected ',' or ']'");
        }
    }

    // A quoted string: its extent is found here, its escapes and encoding are JSON's own.
    Json readQuoted() {
        const size_t start = pos_;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            // Skipping the character after a backslash keeps \" from ending the string. A
            // backslash at the very end moves pos_ past the text, hence the >= test below.
            if (text_[pos_] == '\\') ++pos_;
            ++pos_;
        }
        if (pos_ >= text_.size()) {
            // Going back to the opening quote makes the error name where the string began.
            pos_ = start;
            fail("unterminated string");
        }
        ++pos_;
        try {
            return Json::parse(text_.substr(start, pos_ - start));
        } catch (const nlohmann::json::exception& e) {
            pos_ = start;
            fail(std::string("bad string: ") + e.what());
        }
    }

    // Callers first check that the current character does not end a word, so the result is not
    // empty and the position advances.
    std::string_view readWord() noexcept {
        const size_t start = pos_;
        while (pos_ < text_.size() && !endsWord(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    Json wordValue(std::string_view word) {
        // The match is exact in case, so True becomes the string "True".
        if (word == "true") return true;
        if (word == "false") return false;
        if (word == "null") return nullptr;
        if (isJsonNumber(word)) {
            // Keeping the literal preserves its spelling: "1.10" stays "1.10" instead of becoming
            // 1.1.
            if (numbers_ == LenientNumbers::LiteralText) return std::string(word);
            try {
                return Json::parse(word);
            } catch (const nlohmann::json::exception& e) {
                // Reached by text that fits the grammar but not a double, such as 1e999.
                fail(std::string("bad number: ") + e.what());
            }
        }
        // dump() throws on invalid UTF-8 by default; its output is discarded because only that
        // check is wanted.
        const auto str = std::string(word);
        // A word is text of the document; it must be valid UTF-8 like a quoted string.
        try {
            (void)Json(str).dump();
        } catch (const nlohmann::json::exception&) {
            fail("invalid UTF-8 in a word");
        }
        return str;
    }

    std::string_view text_;
    LenientNumbers numbers_;
    size_t pos_ = 0;
};

}  // namespace

// The result owns its strings, so it may outlive the text.
nlohmann::ordered_json parseLenientJson(std::string_view text, LenientNumbers numbers) {
    return Reader(text, numbers).document();
}

}  // namespace VornCore
