#pragma once
#include <cstdint>
#include <memory>

class CZIRKMessage;

// What a viewer hands the renderer instead of a bare message: the message and a flag
// byte, which the viewers always set to 1.
struct MessageAddons {
    std::shared_ptr<CZIRKMessage> m_pMsg;
    uint8_t m_flag = 1;
    // Whether rendering keeps the payloads of dumps for the detail panes (the ASN.1 and NVM
    // stores); a search that only looks at the text keeps none.
    bool m_storePayloads = true;
    // Whether a payload the stores can render again from the log on demand is only counted as
    // let go instead: a bulk reading's payloads would push each other out of the stores.
    bool m_letPayloadsGo = false;
};

// A pointer to a message that its owner holds for as long as the pointer is used: it shares
// no ownership, so copying and dropping it touch no reference count.
inline std::shared_ptr<CZIRKMessage> Unowned(CZIRKMessage* message)
{
    return std::shared_ptr<CZIRKMessage>(std::shared_ptr<CZIRKMessage>(), message);
}
