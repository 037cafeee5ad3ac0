#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::size_t IniMaxStringLength = 2047;

// Key/value pairs of one section, in the order they are written.
using TIniValues = std::vector<std::pair<std::string, std::string>>;

// The text of a profile (INI) file, read with the rules of the Windows profile functions:
// - lines end in CR LF or LF; lines whose first non-blank character is ';' are comments;
// - "[name]" opens a section, "name=value" is a key; blanks around names and values are dropped,
//   and a value enclosed in matching double or single quotes loses them; a ';' after a value is
//   part of the value;
// - section and key names match without regard to case (ASCII and Cyrillic letters); the first
//   section of a name and the first key of a name in it win;
// - values are read up to IniMaxStringLength characters.
// The text is in the system's ANSI code page, unless it begins with a UTF-8 byte-order mark.
// Changes keep every other line as it was; the text is written back with CR LF line ends and in
// the encoding it was read in.
class TIniText {
public:
    TIniText() = default;
    static TIniText Parse(std::string_view AFileBytes);
    std::string Bytes() const;

    // The value of key AKey in section ASection, or nothing when either is missing.
    std::optional<std::string> Value(std::string_view ASection, std::string_view AKey) const;

    // The changes raise EFerrolinkError for names and values that would not read back as given:
    // empty names, line breaks, a ']' in a section name, a '=' in a key name, a key name that
    // starts with '[' or ';', blanks around a name, and (in a text without a byte-order mark)
    // text that is not UTF-8 or that the ANSI code page cannot hold. Values with blanks around them or that are enclosed in quotes are
    // written quoted, so that they read back unchanged.

    // Changes the first key AKey of the section or adds it at the section's end (adding the
    // section at the end of the text when it is missing).
    void SetValue(std::string_view ASection, std::string_view AKey, std::string_view AValue);
    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view ASection);
    // Removes every section of that name and puts one holding AValues where the first one was.
    void ReplaceSection(std::string_view ASection, const TIniValues& AValues);

private:
    enum class TLineKind { lkOther, lkSection, lkKey };
    struct TLine {
        std::string Bytes; // as in the file, without the line end
        TLineKind Kind = TLineKind::lkOther;
        std::string MatchName; // the section's or key's name, folded to lower case
        std::string Value;     // a key's value, trimmed and unquoted
    };

    static TLine ParsedLine(std::string ABytes, std::string_view AUtf8Text);
    TLine NewLine(std::string_view AUtf8Text) const;
    TLine SectionLine(std::string_view ASection) const;
    TLine KeyLine(std::string_view AKey, std::string_view AValue) const;
    std::size_t FindSection(std::string_view AMatchName, std::size_t AFrom = 0) const;
    std::size_t SectionEnd(std::size_t AHeader) const;
    void AppendSection(std::vector<TLine> ABlock);

    std::vector<TLine> FLines;
    bool FUtf8 = false;
};

// A profile (INI) file: TIniText's rules, plus
// - a missing or unreadable file reads as an empty one; reading never fails; the file is read
//   afresh on each read;
// - integers are decimal or hexadecimal with "0x" or "$" (see StrToIntDef); Booleans are
//   integers (0 off, anything else on) and are written as "1" or "0".
// Every change rewrites the file through a temporary file in the same folder that then replaces
// it, so that a failed write leaves the old file as it was.
class TIniFile {
public:
    explicit TIniFile(std::string AFileName);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& ASection, const std::string& AKey, const std::string& ADefault) const;
    std::int32_t ReadInteger(const std::string& ASection, const std::string& AKey, std::int32_t ADefault) const;
    bool ReadBool(const std::string& ASection, const std::string& AKey, bool ADefault) const;

    // Writing raises EFerrolinkError when the file cannot be read back, written or replaced, or
    // is read-only.
    void WriteString(const std::string& ASection, const std::string& AKey, const std::string& AValue);
    void WriteInteger(const std::string& ASection, const std::string& AKey, std::int32_t AValue);
    void WriteBool(const std::string& ASection, const std::string& AKey, bool AValue);
    void EraseSection(const std::string& ASection);
    // EraseSection and a WriteString of each value in one change of the file.
    void WriteSection(const std::string& ASection, const TIniValues& AValues);

    static constexpr std::size_t MaxStringLength = IniMaxStringLength;

private:
    TIniText ReadText() const;
    TIniText ReadTextToChange() const;
    void WriteText(const TIniText& AText) const;

    std::string FFileName;
};

// "123", "-5", "+7", "0x1F", "$1f", "-$10" -> the number; anything else (blank, "12abc", "true",
// " 1", a decimal outside the 32-bit range, more than 32 bits of hexadecimal) -> ADefault.
// Hexadecimal is taken as a 32-bit pattern: "$FFFFFFFF" is -1. Shared by the integer and Boolean
// reads.
std::int32_t StrToIntDef(const std::string& AText, std::int32_t ADefault);
