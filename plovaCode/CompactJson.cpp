#include "CompactJson.h"

#include <string_view>

namespace PlovaCode {
namespace {

// Whether `text` stands in JSON as it is: printable ASCII without a quote or a backslash. The
// whole text is read without an early exit, so that the loop vectorizes.
bool isPlain(std::string_view text) noexcept {
    unsigned char escaped = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        escaped |= static_cast<unsigned char>((c < 0x20) | (c >= 0x80) | (c == '"') | (c == '\\'));
    }
    return escaped == 0;
}

}  // namespace

std::string CompactJson::write(const VornCore::DataMap& value) {
    std::string out;
    append(out, value);
    return out;
}

void CompactJson::append(std::string& out, const VornCore::DataMap& value) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ',';
            first = false;
            appendText(out, it.key());
            out += ':';
            append(out, it.value());
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            append(out, element);
        }
        out += ']';
    } else if (value.is_string()) {
        appendText(out, value.get_ref<const std::string&>());
    } else {
        out += value.dump();  // numbers, booleans, null: the library's own forms
    }
}

void CompactJson::appendText(std::string& out, const std::string& text) {
    if (!isPlain(text)) {
        out += VornCore::DataMap(text).dump();  // escapes, and checks the UTF-8
        return;
    }
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    out += text;
    out += '"';
}

}  // namespace PlovaCode
