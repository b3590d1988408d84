#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The 16-byte AES-128 key with which a database text's enciphered lines were written.
// It is a setting kept in its own key file (32 hexadecimal digits); its value is never
// logged and never written anywhere else.
class CDatabaseKey {
public:
    static constexpr size_t kSize = 16;
    using Bytes = std::array<uint8_t, kSize>;

    CDatabaseKey() = default;
    explicit CDatabaseKey(const Bytes& bytes);
    CDatabaseKey(const CDatabaseKey& other) = default;
    CDatabaseKey& operator=(const CDatabaseKey& other) = default;
    ~CDatabaseKey();

    bool IsSet() const { return m_set; }
    const uint8_t* Data() const { return m_bytes.data(); }

    // Exactly 32 hexadecimal digits, optionally surrounded by white space.
    static bool FromHex(std::string_view text, CDatabaseKey& key);

    // Reads a key file. On failure the error text names the file and what is wrong with it
    // (never its content).
    static bool LoadFile(const std::string& path, CDatabaseKey& key, std::string& error);

    // "config/dbkey" in the data folder when a key file is there, else in the program folder.
    static std::string DefaultPath();

private:
    Bytes m_bytes{};
    bool m_set = false;
};
