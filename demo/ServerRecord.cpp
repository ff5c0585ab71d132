/*
 * Each handler call builds the acknowledgement, then counts the request and its records under the
 * mutex that the read methods also take. The records are cut from the batch's text and put in one
 * set for all paths, so a record sent to two paths adds to both paths' counts but only once to the
 * distinct total.
 */
#include "ServerRecord.h"

namespace VornDemo {

VornTest::LoopbackServer::Handler ServerRecord::handler() {
    return [this](const VornTest::ReceivedRequest& request) {
        VornTest::ServerReply reply = VornTest::LoopbackServer::trackingAck(request);
        const auto& m = request.message;
        static const std::string kNone;
        // A message without a string at d.tr still counts as a request and an acknowledgement,
        // with no records.
        const std::string& tr = m.is_object() && m.contains("d") && m["d"].is_object() &&
                                        m["d"].contains("tr") && m["d"]["tr"].is_string()
                                    ? m["d"]["tr"].get_ref<const std::string&>()
                                    : kNone;
        std::lock_guard lock(mutex_);
        PathCounts& counts = paths_[request.path];
        ++counts.requests;
        if (request.signatureValid == std::optional<bool>(true)) ++counts.signedRequests;
        // The batch's text is kept once (when it holds records); the distinct set holds views of
        // its records.
        const std::string_view text =
            tr.empty() ? std::string_view() : *texts_.emplace_back(std::make_unique<const std::string>(tr));
        // A record runs up to and including its '^': "a^b^c" gives "a^" and "b^", and the tail "c"
        // is not counted.
        for (size_t start = 0, end; (end = text.find('^', start)) != std::string_view::npos;
             start = end + 1) {
            ++counts.records;
            // The view points into the kept string, whose address stays the same when texts_
            // grows.
            distinct_.insert(text.substr(start, end - start + 1));
        }
        ++counts.acknowledgements;
        return reply;
    };
}

ServerRecord::PathCounts ServerRecord::path(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = paths_.find(path);
    // Looked up with find(), as operator[] would add the path and paths() would then list it.
    return it == paths_.end() ? PathCounts{} : it->second;
}

std::vector<std::string> ServerRecord::paths() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, counts] : paths_) out.push_back(name);
    return out;
}

long ServerRecord::acknowledgements() const {
    std::lock_guard lock(mutex_);
    long total = 0;
    for (const auto& [name, counts] : paths_) total += counts.acknowledgements;
    return total;
}

long ServerRecord::requests() const {
    std::lock_guard lock(mutex_);
    long total = 0;
    for (const auto& [name, counts] : paths_) total += counts.requests;
    return total;
}

long ServerRecord::distinctRecords() const {
    std::lock_guard lock(mutex_);
    return static_cast<long>(distinct_.size());
}

}  // namespace VornDemo
