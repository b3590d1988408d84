#include "CLineCipher.h"

#include "core/CUtil.h"

#include "CDatabaseKey.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

constexpr size_t kBlock = 16;

EVP_CIPHER_CTX* NewContext(const CDatabaseKey& key, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        throw std::runtime_error("cannot create an AES context");
    const int ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.Data(), nullptr, encrypt ? 1 : 0);
    if (ok != 1 || EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        throw std::runtime_error("cannot set up AES-128-ECB");
    }
    return ctx;
}

// Whole blocks only; the context holds no state between calls without padding.
void RunBlocks(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t length, std::string& out)
{
    out.resize(length);
    int written = 0;
    if (length == 0)
        return;
    if (EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written, in,
                         static_cast<int>(length)) != 1)
        throw std::runtime_error("AES-128-ECB failed");
    out.resize(static_cast<size_t>(written));
}

// Two characters per byte, (16 * high + low) modulo 256; a trailing odd character is dropped.
void HexToBytesInto(std::string_view hex, std::string& bytes)
{
    bytes.resize(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int value = 16 * CUtil::HexDigitValue(hex[2 * i]) + CUtil::HexDigitValue(hex[2 * i + 1]);
        bytes[i] = static_cast<char>(value & 0xFF);
    }
}

} // namespace

CLineCipher::CLineCipher(const CDatabaseKey& key)
{
    if (!key.IsSet())
        throw std::invalid_argument("no database key");
    m_decrypt = NewContext(key, false);
    try {
        m_encrypt = NewContext(key, true);
    } catch (...) {
        EVP_CIPHER_CTX_free(m_decrypt);
        throw;
    }
}

CLineCipher::~CLineCipher()
{
    EVP_CIPHER_CTX_free(m_decrypt);
    EVP_CIPHER_CTX_free(m_encrypt);
}

std::string CLineCipher::HexToBytes(std::string_view hex)
{
    std::string bytes;
    HexToBytesInto(hex, bytes);
    return bytes;
}

void CLineCipher::Decipher(std::string_view hexLine, std::string& plain)
{
    HexToBytesInto(hexLine, m_bytes);
    m_bytes.resize(m_bytes.size() - m_bytes.size() % kBlock);
    RunBlocks(m_decrypt, reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size(), plain);
    const size_t zero = plain.find('\0');
    if (zero != std::string::npos)
        plain.resize(zero);
}

std::string CLineCipher::Decipher(std::string_view hexLine)
{
    std::string plain;
    Decipher(hexLine, plain);
    return plain;
}

std::string CLineCipher::Encipher(std::string_view plain)
{
    std::string padded(plain);
    padded.resize((plain.size() + kBlock - 1) / kBlock * kBlock, '\0');
    std::string cipher;
    RunBlocks(m_encrypt, reinterpret_cast<const unsigned char*>(padded.data()), padded.size(), cipher);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(cipher.size() * 2);
    for (unsigned char b : cipher) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0F]);
    }
    return hex;
}
