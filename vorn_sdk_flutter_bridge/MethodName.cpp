/*
 * Splits a dotted method name into its pieces and prints such pieces for the log.
 */
#include "MethodName.h"

namespace VornFlutterBridge {

std::vector<std::string> MethodName::pieces(const std::string& method) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= method.size()) {
        size_t dot = method.find('.', start);
        // The last piece has no dot after it, so the end of the text serves as one; start then
        // passes the size and the loop ends.
        if (dot == std::string::npos) dot = method.size();
        if (dot > start) out.push_back(method.substr(start, dot - start));
        start = dot + 1;
    }
    return out;
}

std::string MethodName::piecesText(const std::vector<std::string>& pieces) {
    std::string out = "[";
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + pieces[i] + "\"";
    }
    return out + "]";
}

}  // namespace VornFlutterBridge
