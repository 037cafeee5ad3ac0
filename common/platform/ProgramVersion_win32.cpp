#include "platform/ProgramPath.h"
#include "platform/ProgramVersion.h"
#include "platform/WideText_win32.h"

#include <windows.h>

#include <fmt/format.h>

#include <vector>

namespace platform {

namespace {

constexpr const char* NoVersion = "0.0.0.0";

} // namespace

// The fixed file version of the running executable's version resource.
std::string ProgramVersionText()
{
    const std::wstring Path = Utf8ToWide(ExecutablePath());
    if (Path.empty())
        return NoVersion;

    DWORD Ignored = 0;
    const DWORD Size = GetFileVersionInfoSizeW(Path.c_str(), &Ignored);
    if (Size == 0)
        return NoVersion;
    std::vector<unsigned char> Data(Size);
    if (!GetFileVersionInfoW(Path.c_str(), 0, Size, Data.data()))
        return NoVersion;
    VS_FIXEDFILEINFO* Info = nullptr;
    UINT InfoSize = 0;
    if (!VerQueryValueW(Data.data(), L"\\", reinterpret_cast<void**>(&Info), &InfoSize) || !Info ||
        InfoSize < sizeof(VS_FIXEDFILEINFO))
        return NoVersion;
    // Each 32-bit field holds two 16-bit parts, high word first; dwFileVersionMS 0x00010002, for
    // example, gives "1.2".
    return fmt::format("{}.{}.{}.{}", HIWORD(Info->dwFileVersionMS), LOWORD(Info->dwFileVersionMS),
                       HIWORD(Info->dwFileVersionLS), LOWORD(Info->dwFileVersionLS));
}

} // namespace platform
