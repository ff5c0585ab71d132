/*
 * Makes two random key tables, writes them as JSON into a fresh temporary folder and points the
 * SDK's key table path there. The destructor restores the earlier path before it deletes the
 * folder, so fixtures that overlap must end in reverse order of creation.
 */
#include "KeyTableFixture.h"

#include <openssl/rand.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "SdkTest.h"
#include "core/configProvider/VornSettings.h"
#include "core/utils/Base64.h"

namespace VornTest {
namespace {

std::string randomBytes(std::size_t n) {
    std::string bytes(n, '\0');
    // Only a result of 1 means the buffer was filled with random bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1) {
        throw std::runtime_error("RAND_bytes failed");
    }
    return bytes;
}

// Printable ASCII ("!" to "~", no blank so a value never looks trimmed) of `n` characters.
std::string randomSigningKey(std::size_t n) {
    std::string text = randomBytes(n);
    // The range holds 94 characters: byte 200 leaves 12, and '!' (33) + 12 is '-' (45). The
    // unsigned cast keeps the remainder from going negative.
    for (char& c : text) c = static_cast<char>('!' + static_cast<unsigned char>(c) % ('~' - '!' + 1));
    return text;
}

KeyTableFixture::Table randomTable(const std::array<std::size_t, 4>& signingKeyLengths) {
    KeyTableFixture::Table t;
    for (std::size_t i = 0; i < 4; ++i) {
        t.keys[i] = VornCore::Base64::encode(randomBytes(32));
        t.ivs[i] = VornCore::Base64::encode(randomBytes(16));
        t.formatters[i] = randomSigningKey(signingKeyLengths[i]);
    }
    return t;
}

nlohmann::ordered_json tableJson(const KeyTableFixture::Table& t) {
    return {{"keys", t.keys}, {"ivs", t.ivs}, {"formatters", t.formatters}};
}

}  // namespace

KeyTableFixture::KeyTableFixture()
    : dir_(makeTempDir("vorn-keys")),
      path_(dir_ + "/key-table.json"),
      previousPath_(VornCore::VornSettings::keyTablePath()),
      current_(randomTable({22, 26, 36, 36})),
      old_(randomTable({22, 23, 35, 33})) {
    // The file is complete before the SDK's path names it.
    writeRaw(toJson(current_, old_));
    VornCore::VornSettings::setKeyTablePath(path_);
}

KeyTableFixture::~KeyTableFixture() {
    VornCore::VornSettings::setKeyTablePath(previousPath_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

void KeyTableFixture::writeRaw(const std::string& content) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path_);
}

std::string KeyTableFixture::toJson(const Table& current, const Table& old) {
    nlohmann::ordered_json doc = {{"4", tableJson(current)}, {"3", tableJson(old)}};
    return doc.dump(2);
}

}  // namespace VornTest
