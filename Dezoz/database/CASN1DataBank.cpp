/*
 * Picks a suffix for the dump name before storing a payload: "rndis" in the message name wins over
 * "_eth_", and other names get none.
 */
#include "CASN1DataBank.h"

CASN1DataBank& CASN1DataBank::Instance()
{
    static CASN1DataBank bank;
    return bank;
}

void CASN1DataBank::SetData(uint64_t msgNo, const std::string& name, const uint8_t* data, int length,
                            const std::string& msgName)
{
    std::string_view suffix;
    if (msgName.find("rndis") != std::string::npos)
        suffix = "/rndis";
    else if (msgName.find("_eth_") != std::string::npos)
        suffix = "/eth";
    Store(msgNo, name, suffix, data, length);
}
