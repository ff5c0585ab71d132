/*
 * Exchanges AES-CBC messages with the openssl command in both directions, through files in a
 * temporary directory. SetUp draws a fresh key and IV for each test, and opensslEnc() passes them
 * to the tool as hex while the request cryptography gets the same bytes as Base64. The suite runs
 * once for each key size and is skipped where the command is missing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CryptoPrimitives.h"
#include "SdkTest.h"
#include "core/utils/Base64.h"
#include "iosRequestCryptoLogic.h"

using PlovaCode::CryptoPrimitives;
using PlovaCode::iosRequestCryptoLogic;
using VornCore::Base64;

// The openssl command-line tool as an independent peer: what we encrypt it decrypts, and what it
// encrypts we decrypt, for each AES key size.
class OpensslPeer : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        // Skipping here returns before the directory is made, yet TearDown still runs; that is why
        // it checks dir_ for being empty.
        if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
        dir_ = VornTest::makeTempDir("vorn-openssl");
        key_ = *CryptoPrimitives::randomBytes(GetParam());
        iv_ = *CryptoPrimitives::randomBytes(16);
    }
    void TearDown() override {
        // The error_code form reports a failed removal without throwing, so cleaning up cannot
        // fail the test.
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // Runs `openssl enc` (with "-d" to decrypt) on the file `in`, writing `out`; true on success.
    bool opensslEnc(const std::string& mode, const std::string& in, const std::string& out) const {
        // The parameter counts bytes and the cipher name counts bits: 16 gives -aes-128-cbc with a
        // key of 32 hex digits.
        const std::string cmd = "openssl enc " + mode + " -aes-" + std::to_string(GetParam() * 8) +
                                "-cbc -K " + CryptoPrimitives::toLowerHex(key_) + " -iv " +
                                CryptoPrimitives::toLowerHex(iv_) + " -in '" + in + "' -out '" + out +
                                "' 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    static void write(const std::string& file, const std::string& content) {
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // file before the tool opens it.
        std::ofstream(file, std::ios::binary) << content;
    }
    static std::string read(const std::string& file) {
        std::stringstream s;
        s << std::ifstream(file, std::ios::binary).rdbuf();
        return s.str();
    }

    std::string dir_, key_, iv_;
};

TEST_P(OpensslPeer, DecryptsWhatWeEncrypt) {
    // Long enough for several 76-character lines, which the peer's Base64 reader accepts as they are.
    const std::string message = "{\"c\":\"track\",\"a\":\"sync\",\"d\":{\"k\":\"caf\xc3\xa9\",\"pad\":\"" +
                                std::string(150, 'p') + "\"}}";
    // The message has 201 bytes, padded to 208, which makes 280 Base64 characters in four lines.
    // The line break checked next proves that the peer really reads the wrapped form.
    const std::string cipher =
        iosRequestCryptoLogic::getEncryptedMessage(message, 0, Base64::encode(key_), Base64::encode(iv_));
    ASSERT_NE(cipher.find('\n'), std::string::npos) << cipher;
    write(path("cipher.b64"), cipher);
    ASSERT_TRUE(opensslEnc("-d -a", path("cipher.b64"), path("plain.txt")));
    EXPECT_EQ(read(path("plain.txt")), message);
}

TEST_P(OpensslPeer, WeDecryptWhatItEncrypts) {
    // The lengths cover an empty text, one exact block, which gains a whole block of padding, and
    // a long text ending in a multi-byte character.
    for (const std::string& message :
         {std::string(), std::string("sixteen bytes!!!"), std::string(300, 'z') + "\xe2\x82\xac"}) {
        write(path("plain.txt"), message);
        // -A asks for Base64 on a single line, since our decryption decodes strictly and refuses
        // line breaks.
        ASSERT_TRUE(opensslEnc("-a -A", path("plain.txt"), path("cipher.b64")));
        std::string cipher = read(path("cipher.b64"));
        if (!cipher.empty() && cipher.back() == '\n') cipher.pop_back();  // the tool ends its one line
        EXPECT_EQ(
            iosRequestCryptoLogic::getDecryptedMessage(cipher, 0, Base64::encode(key_), Base64::encode(iv_)),
            message);
    }
}

INSTANTIATE_TEST_SUITE_P(KeySizes, OpensslPeer, ::testing::Values(16u, 24u, 32u),
                         [](const auto& param) { return "Aes" + std::to_string(param.param * 8); });
