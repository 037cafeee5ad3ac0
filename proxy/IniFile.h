#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A profile (INI) file read and written with the rules of the Windows profile functions:
// section and key names match without regard to case, a missing file, section or key gives the
// default, strings are read up to 2047 characters, integers are decimal or hexadecimal with
// "0x" or "$", Booleans are integers (0 off, anything else on) and are written as "1" or "0".
// Reading never fails; the file is read afresh on each read.
class TIniFile {
public:
    explicit TIniFile(std::string AFileName);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& ASection, const std::string& AKey, const std::string& ADefault) const;
    std::int32_t ReadInteger(const std::string& ASection, const std::string& AKey, std::int32_t ADefault) const;
    bool ReadBool(const std::string& ASection, const std::string& AKey, bool ADefault) const;

    // Writing raises EFerrolinkError when the file cannot be written.
    void WriteString(const std::string& ASection, const std::string& AKey, const std::string& AValue);
    void WriteInteger(const std::string& ASection, const std::string& AKey, std::int32_t AValue);
    void WriteBool(const std::string& ASection, const std::string& AKey, bool AValue);
    void EraseSection(const std::string& ASection);

    static constexpr std::size_t MaxStringLength = 2047;

private:
    std::string FFileName;
};

// "123", "-5", "0x1F", "$1f" -> the number; anything else (blank, "12abc", "true", out of the
// 32-bit range) -> ADefault. Shared by the integer and Boolean reads.
std::int32_t StrToIntDef(const std::string& AText, std::int32_t ADefault);
