#include "CLineCipher.h"

#include "core/CUtil.h"

#include "CDatabaseKey.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <stdexcept>

#define ZIRK_CIPHER_STRING(x) #x
#define ZIRK_CIPHER_VERSION(x) ZIRK_CIPHER_STRING(x)

namespace {

constexpr size_t kBlock = 16;

// libcrypto is loaded when the first cipher is made, not with the core library: most runs
// (zirk-tool's log commands, a viewer on a saved log) never decipher a line, and loading it
// is most of their start-up. Once loaded it stays for the life of the process.
constexpr const char* kCryptoLibrary = "libcrypto.so." ZIRK_CIPHER_VERSION(OPENSSL_SHLIB_VERSION);

struct AesCalls {
    decltype(&EVP_CIPHER_CTX_new) newContext = nullptr;
    decltype(&EVP_CIPHER_CTX_free) freeContext = nullptr;
    decltype(&EVP_CipherInit_ex) init = nullptr;
    decltype(&EVP_CIPHER_CTX_set_padding) setPadding = nullptr;
    decltype(&EVP_CipherUpdate) update = nullptr;
    decltype(&EVP_aes_128_ecb) aes128Ecb = nullptr;
    std::string error; // why the library cannot be used; empty when it can
};

template <typename Call>
bool Resolve(void* library, const char* name, Call& call, std::string& error)
{
    call = reinterpret_cast<Call>(::dlsym(library, name));
    if (!call && error.empty())
        error = std::string("cannot use ") + kCryptoLibrary + ": it has no " + name;
    return call != nullptr;
}

AesCalls LoadAesCalls()
{
    AesCalls calls;
    void* library = ::dlopen(kCryptoLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        calls.error = std::string("cannot load ") + kCryptoLibrary + ": " + (reason ? reason : "unknown reason");
        return calls;
    }
    Resolve(library, "EVP_CIPHER_CTX_new", calls.newContext, calls.error);
    Resolve(library, "EVP_CIPHER_CTX_free", calls.freeContext, calls.error);
    Resolve(library, "EVP_CipherInit_ex", calls.init, calls.error);
    Resolve(library, "EVP_CIPHER_CTX_set_padding", calls.setPadding, calls.error);
    Resolve(library, "EVP_CipherUpdate", calls.update, calls.error);
    Resolve(library, "EVP_aes_128_ecb", calls.aes128Ecb, calls.error);
    return calls;
}

// Loaded once, by the first thread that asks; read-only afterwards.
const AesCalls& Aes()
{
    static const AesCalls calls = LoadAesCalls();
    if (!calls.error.empty())
        throw std::runtime_error(calls.error);
    return calls;
}

EVP_CIPHER_CTX* NewContext(const CDatabaseKey& key, bool encrypt)
{
    const AesCalls& aes = Aes();
    EVP_CIPHER_CTX* ctx = aes.newContext();
    if (!ctx)
        throw std::runtime_error("cannot create an AES context");
    const int ok = aes.init(ctx, aes.aes128Ecb(), nullptr, key.Data(), nullptr, encrypt ? 1 : 0);
    if (ok != 1 || aes.setPadding(ctx, 0) != 1) {
        aes.freeContext(ctx);
        throw std::runtime_error("cannot set up AES-128-ECB");
    }
    return ctx;
}

// Contexts exist only once the library is loaded; a null one needs no call.
void FreeContext(EVP_CIPHER_CTX* ctx)
{
    if (ctx)
        Aes().freeContext(ctx);
}

// Whole blocks only, out has room for length bytes; the context holds no state between
// calls without padding. The bytes written.
size_t RunBlocksInto(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t length, unsigned char* out)
{
    int written = 0;
    if (length == 0)
        return 0;
    if (Aes().update(ctx, out, &written, in, static_cast<int>(length)) != 1)
        throw std::runtime_error("AES-128-ECB failed");
    return static_cast<size_t>(written);
}

void RunBlocks(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t length, std::string& out)
{
    out.resize(length);
    out.resize(RunBlocksInto(ctx, in, length, reinterpret_cast<unsigned char*>(out.data())));
}

// Every byte's value as a hex digit, -1 for none: looked up, as deciphering is mostly this.
const std::array<int8_t, 256>& HexValues()
{
    static const std::array<int8_t, 256> values = [] {
        std::array<int8_t, 256> v{};
        for (int c = 0; c < 256; ++c)
            v[static_cast<size_t>(c)] = static_cast<int8_t>(CUtil::HexDigitValue(static_cast<char>(c)));
        return v;
    }();
    return values;
}

// Two characters per byte, (16 * high + low) modulo 256; a trailing odd character is dropped.
void HexToBytesInto(std::string_view hex, std::string& bytes)
{
    const std::array<int8_t, 256>& values = HexValues();
    bytes.resize(hex.size() / 2);
    const auto* in = reinterpret_cast<const unsigned char*>(hex.data());
    char* out = bytes.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int value = 16 * values[in[2 * i]] + values[in[2 * i + 1]];
        out[i] = static_cast<char>(value & 0xFF);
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
        FreeContext(m_decrypt);
        throw;
    }
}

CLineCipher::~CLineCipher()
{
    FreeContext(m_decrypt);
    FreeContext(m_encrypt);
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

size_t CLineCipher::DecipherInPlace(char* hexLine, size_t size)
{
    HexToBytesInto(std::string_view(hexLine, size), m_bytes);
    m_bytes.resize(m_bytes.size() - m_bytes.size() % kBlock);
    const size_t written = RunBlocksInto(m_decrypt, reinterpret_cast<const unsigned char*>(m_bytes.data()),
                                         m_bytes.size(), reinterpret_cast<unsigned char*>(hexLine));
    const void* zero = std::memchr(hexLine, 0, written);
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - hexLine) : written;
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
