// libFuzzer target: the input is an audio NVM image. It is loaded from memory as the module
// loads one; an accepted image has every cell type described and is dumped as text, and the
// image written back from it must load again with the same cells. The types mean what the
// sample database's audio enumeration says.
#include "FuzzSampleEnums.h"

#include "core/CNotifierHost.h"
#include "core/CTlvFile.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

const std::map<std::string, uint32_t>& TypeMap()
{
    static const std::map<std::string, uint32_t> members = fuzzsupport::SampleEnum("AtcAudioTypeMap_e");
    return members;
}

void Describe(tlv::CTlvFile& file)
{
    for (const auto& cell : file.GetCells().Cells())
        file.GetTypeDesc(cell->type);
    for (int32_t mode = -1; mode <= 2; ++mode)
        file.GetModeDeviceCells(mode, mode + 1);
    file.FormatText();
}

bool SameCells(tlv::CTlvFile& a, tlv::CTlvFile& b)
{
    const auto& left = a.GetCells().Cells();
    const auto& right = b.GetCells().Cells();
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i]->type != right[i]->type || left[i]->value != right[i]->value)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    // Refusals go to the process's notifier, which only logs them.
    INotifier& notifier = CNotifierHost::Instance();
    tlv::CTlvFile file(notifier);
    file.SetTypeMap(TypeMap());
    if (!file.LoadFromBuffer(data, static_cast<int32_t>(size)))
        return 0;
    Describe(file);
    const std::vector<uint8_t> written = file.SerializeToBuffer();
    tlv::CTlvFile again(notifier);
    if (!again.LoadFromBuffer(written.data(), static_cast<int32_t>(written.size())) || !SameCells(file, again))
        std::abort(); // the image the writer made does not read back as it was
    return 0;
}
