#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Kinds of value elements (the value of m_nType).
enum ESueElementType : int {
    SUE_VARIANT = 0,      // basic C value, optionally a bit field
    SUE_ARRAY = 1,        // array of items of one kind
    SUE_STRUCT = 2,       // structure instance with its members
    SUE_ENUM = 3,         // enumeration definition (no bytes of its own)
    SUE_UNION = 4,        // union instance; one member shown at a time
    SUE_ENUM_VARIANT = 5, // value of an enumeration type
    SUE_PAIR = 6,         // one enumerator of an enumeration
};

class CSueElement;
using SueElementPtr = std::shared_ptr<CSueElement>;
// The elements of a decoded buffer as the structure pane keeps them.
using SueElementList = std::vector<SueElementPtr>;

// One node of a decoded tree. Elements are always held through shared pointers: a
// composite hands a shared pointer to itself to its members as their parent.
//
// Decoding walks a cursor: end points one past the buffer's last byte, length is the
// buffer's size and remaining the bytes not consumed yet, so the next byte is at
// end - remaining. Decoding never reads outside the buffer: remaining never drops below 0,
// and a value that does not fit is shown empty and ends the decode (remaining becomes 0).
class CSueElement : public std::enable_shared_from_this<CSueElement> {
public:
    virtual ~CSueElement() = default;

    // Appends the element's lines ("path = value") to the path prefix in text.
    virtual void FormatText(std::string& text) = 0;
    // Modes of the element's device database.
    virtual int GetEnumerationSize() const;
    virtual int GetStructureAlignment() const;
    // Called by members during their Build with their alignment and byte size.
    virtual void AddMemberLayout(int alignment, int size);
    // Reads the element at the cursor; returns the new remaining count (also left in remaining).
    virtual int Decode(const SueElementPtr& parent, const uint8_t* end, int length, int& remaining) = 0;
    // Instantiates members and computes sizes; reports the layout to the parent when there is one.
    virtual bool Build(const SueElementPtr& parent) = 0;

    // A deep copy of an element (enumeration definitions and enumerators are shared).
    static SueElementPtr Copy(const SueElementPtr& source, int device);

    // Byte offset of the element in the buffer it was last decoded from.
    int GetOffset(int length) const { return length - m_nRemain; }

    int m_nType;
    // Byte size of a value, width of an enumeration value, byte size of a structure or
    // union, or the item count of an array.
    int m_nSize = 0;
    int m_nDevice = 0;
    int m_nPacked = 0;
    int m_nRemain = 0;

protected:
    // Both count the element against the running decode's budget (and may throw
    // CSueBudgetExceeded).
    explicit CSueElement(ESueElementType type, int device = 0);
    CSueElement(const CSueElement& other);
    CSueElement& operator=(const CSueElement&) = delete;

    // Raises the offset to the next multiple of alignment, counted from the buffer's start.
    static void Align(int length, int& remaining, int alignment);
    // Moves the cursor on by count bytes, never past the end.
    static void Consume(int& remaining, int64_t count);
    // Whether size bytes lie inside the buffer at the cursor.
    static bool Fits(int length, int remaining, int size) { return remaining >= size && remaining <= length; }
    // size (at most 8) little-endian bytes as an unsigned number.
    static uint64_t ReadLittleEndian(const uint8_t* bytes, int size);
    // Rounds value up to a multiple of unit (unit 1 or less: unchanged); sizes stay within int.
    static int RoundUp(int64_t value, int unit);
};
