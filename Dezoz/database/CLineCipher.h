#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class CDatabaseKey;
struct evp_cipher_ctx_st;

// AES-128-ECB (no padding) for the enciphered lines of a database text: hexadecimal
// ciphertext, whose plaintext runs up to its first zero byte.
// One object serves one thread; it keeps its cipher contexts between lines.
class CLineCipher {
public:
    explicit CLineCipher(const CDatabaseKey& key);
    ~CLineCipher();
    CLineCipher(const CLineCipher&) = delete;
    CLineCipher& operator=(const CLineCipher&) = delete;

    // The plaintext of one enciphered line. A character that is no hex digit counts as -1,
    // a trailing odd character and an incomplete last block are dropped.
    std::string Decipher(std::string_view hexLine);
    void Decipher(std::string_view hexLine, std::string& plain);
    // The same, written over the line's own first bytes (the plaintext is at most half as
    // long); its length.
    size_t DecipherInPlace(char* hexLine, size_t size);

    // The hexadecimal line for a plaintext (zero-padded to whole blocks; upper-case digits).
    // The plaintext must hold no zero byte.
    std::string Encipher(std::string_view plain);

    // Two characters per byte, high digit first; (16 * high + low) modulo 256.
    static std::string HexToBytes(std::string_view hex);

private:
    evp_cipher_ctx_st* m_decrypt = nullptr;
    evp_cipher_ctx_st* m_encrypt = nullptr;
    std::string m_bytes; // ciphertext of the line at hand
};
