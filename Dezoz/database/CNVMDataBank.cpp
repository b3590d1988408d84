/*
 * Builds the process-wide bank on first use and hands it out.
 */
#include "CNVMDataBank.h"

CNVMDataBank& CNVMDataBank::Instance()
{
    static CNVMDataBank bank;
    return bank;
}
