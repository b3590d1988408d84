#pragma once
#include "ICodeAddressNames.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Code address to source place and function names, over the DWARF 2 to 4 of one ELF file
// (libelfin). One object is one DWARF context: open it once for a batch of addresses.
// Opening indexes the units' code ranges once (a unit without one is skipped); each address
// is looked up once and remembered. The unit that holds an address is the first in file
// order whose range holds it; the functions are the subprogram and inlined-subroutine DIEs
// whose ranges hold it, innermost first; one that carries no name of its own is named by the
// DIE its origin or declaration attribute points at.
//
// GCC 8 and later mark location views (attributes 0x2137 and 0x2138) with DW_FORM_sec_offset,
// which libelfin refuses; they are read as the 4-byte constants they are in 32-bit DWARF.
//
// Errors: Open and Find throw CCodeAddressLookup::Error naming the file and the reason (a
// DWARF version or a form libelfin does not read, a file that is no ELF).
// Threading: one thread at a time.
class CCodeAddressLookup : public ICodeAddressNames {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The place of one address.
    struct Place {
        bool inUnit = false;  // a unit's code range holds the address
        bool hasLine = false; // its line table has a row for it
        std::string file;     // the row's file, last path component
        unsigned line = 0;
        unsigned column = 0;
        unsigned discriminator = 0;
        std::vector<std::string> functions; // innermost first; a DIE without a name gives none
    };

    explicit CCodeAddressLookup(const std::string& elfPath);
    ~CCodeAddressLookup() override;
    CCodeAddressLookup(const CCodeAddressLookup&) = delete;
    CCodeAddressLookup& operator=(const CCodeAddressLookup&) = delete;

    const Place& Find(uint64_t pc);
    std::string Describe(uint64_t pc, bool withLine) override;

    // The first line of Describe with line information, without its line break.
    static std::string LineText(const Place& place);
    // Units whose code range took part in the index.
    size_t IndexedUnits() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
