/*
 * Reads and edits INI-style profile files and keeps every untouched line byte for byte. TIniText
 * holds the file as lines, each with its original bytes and, for section and key lines, a
 * case-folded name for matching and the unquoted value. Edits replace or insert whole lines, and
 * Bytes joins them again. A file that starts with a UTF-8 byte-order mark is handled as UTF-8, any
 * other in the system's ANSI code page. TIniFile rereads the file for every read, and for every
 * write reads it, changes the text and replaces the file through a temporary file beside it.
 */
#include "IniFile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "FerrolinkError.h"
#include "platform/AnsiCodePage.h"
#include "platform/ErrorText.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
// No '\n' here, because Parse has already split the lines at it; a leftover '\r' counts as a
// blank.
constexpr std::string_view Blanks = " \t\r\v\f";

std::string_view Trim(std::string_view AText)
{
    const auto first = AText.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = AText.find_last_not_of(Blanks);
    return AText.substr(first, last - first + 1);
}

bool IsQuote(char AChar)
{
    return AChar == '"' || AChar == '\'';
}

bool IsQuoted(std::string_view AText)
{
    return AText.size() >= 2 && IsQuote(AText.front()) && AText.front() == AText.back();
}

std::string_view Unquote(std::string_view AText)
{
    return IsQuoted(AText) ? AText.substr(1, AText.size() - 2) : AText;
}

// Lower case of the ASCII and the basic Cyrillic letters (U+0400..U+042F) of UTF-8 text; other
// bytes are kept.
std::string FoldCase(std::string_view AText)
{
    // Each change keeps the byte count, so the result is as long as the input: "Я" (D0 AF) becomes
    // "я" (D1 8F).
    std::string folded(AText);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        auto& c = reinterpret_cast<unsigned char&>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
        } else if (c == 0xD0 && i + 1 < folded.size()) {
            auto& next = reinterpret_cast<unsigned char&>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x8F) { // Ѐ..Џ -> ѐ..џ
                c = 0xD1;
                next = static_cast<unsigned char>(next + 0x10);
            } else if (next >= 0x90 && next <= 0x9F) { // А..П -> а..п
                next = static_cast<unsigned char>(next + 0x20);
            } else if (next >= 0xA0 && next <= 0xAF) { // Р..Я -> р..я
                c = 0xD1;
                next = static_cast<unsigned char>(next - 0x20);
            }
            // A continuation byte is stepped over together with its lead; any other byte after
            // 0xD0 is examined on its own in the next round.
            if ((next & 0xC0) == 0x80)
                ++i;
        }
    }
    return folded;
}

// Length in bytes of the UTF-8 character at the start of AText; a byte that does not start a
// well-formed sequence counts as a character of its own.
std::size_t CharacterLength(std::string_view AText)
{
    const auto lead = static_cast<unsigned char>(AText.front());
    // Leads 0xC0..0xDF give 2 bytes, 0xE0..0xEF 3 and 0xF0..0xF7 4; a stray continuation byte, a
    // lead of 0xF8 or more, a truncated sequence or a bad follower counts as 1, so every walk
    // advances.
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    if (length > AText.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

std::string CutToCharacters(std::string_view AText, std::size_t AMaxCharacters)
{
    std::size_t bytes = 0;
    // Counts characters, not bytes, and never splits a well-formed sequence: cutting "аб" (4
    // bytes) to 1 character keeps 2 bytes.
    for (std::size_t count = 0; count < AMaxCharacters && bytes < AText.size(); ++count)
        bytes += CharacterLength(AText.substr(bytes));
    return std::string(AText.substr(0, bytes));
}

[[noreturn]] void FailName(std::string_view AWhat, std::string_view AName, std::string_view AReason)
{
    throw EFerrolinkError(fmt::format("Cannot write {} \"{}\" to a profile file: {}", AWhat, AName, AReason));
}

void CheckName(std::string_view AWhat, std::string_view AName, std::string_view AForbidden)
{
    if (AName.empty())
        FailName(AWhat, AName, "the name is empty");
    if (AName.find_first_of("\r\n") != std::string_view::npos)
        FailName(AWhat, AName, "the name contains a line break");
    // Reading trims blanks around names, so a name with blanks at either end would not read back
    // as written.
    if (Trim(AName) != AName)
        FailName(AWhat, AName, "the name begins or ends with a blank");
    if (const auto at = AName.find_first_of(AForbidden); at != std::string_view::npos)
        FailName(AWhat, AName, fmt::format("the name contains '{}'", AName[at]));
}

void CheckSectionName(std::string_view ASection)
{
    CheckName("section", ASection, "]");
}

void CheckKeyName(std::string_view AKey)
{
    CheckName("key", AKey, "=");
    // A key line starting with '[' would read back as a section header, and one starting with ';'
    // as a comment.
    if (AKey.front() == '[' || AKey.front() == ';')
        FailName("key", AKey, fmt::format("the name begins with '{}'", AKey.front()));
}

fs::path PathFromUtf8(const std::string& AName)
{
    // Going through u8string makes the path take the bytes as UTF-8 on every platform, not in the
    // system's narrow encoding.
    return fs::path(std::u8string(AName.begin(), AName.end()));
}

std::error_code LastError()
{
    // Falls back to EIO when the failing call left errno unset, so a failure never reports error
    // code 0.
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

// The whole file, or nothing with AError set.
std::optional<std::string> ReadFileBytes(const fs::path& APath, std::error_code& AError)
{
    errno = 0;
    std::ifstream in(APath, std::ios::binary);
    if (!in) {
        AError = LastError();
        return std::nullopt;
    }
    std::string bytes;
    char chunk[64 * 1024];
    // The last, short read fails the stream but still sets gcount, so its bytes are appended
    // before the loop ends.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Only bad() means an I/O error; eof and fail are the normal end of the loop.
    if (in.bad()) {
        AError = LastError();
        return std::nullopt;
    }
    return bytes;
}

fs::path TempPathBeside(const fs::path& ATarget)
{
    std::random_device random;
    std::error_code error;
    fs::path temp;
    do {
        fs::path name(".");
        name += ATarget.filename();
        // Two random_device draws give 16 hex digits, e.g. "settings.ini" becomes
        // ".settings.ini.0a1b2c3d4e5f6a7b.tmp" in the same directory, so the rename that follows
        // stays in one directory.
        name += fmt::format(".{:08x}{:08x}.tmp", random(), random());
        temp = ATarget.parent_path() / name;
    } while (fs::exists(temp, error));
    return temp;
}

} // namespace

// ---- TIniText -------------------------------------------------------------------------------

TIniText TIniText::Parse(std::string_view AFileBytes)
{
    TIniText text;
    // The byte-order mark marks the file as UTF-8 and is written back by Bytes; without it the
    // file is read in the ANSI code page.
    if (AFileBytes.starts_with(Utf8Bom)) {
        text.FUtf8 = true;
        AFileBytes.remove_prefix(Utf8Bom.size());
    }
    while (!AFileBytes.empty()) {
        const auto end = AFileBytes.find('\n');
        std::string_view line = AFileBytes.substr(0, end);
        // A last line without '\n' is kept, and a final '\n' adds no empty line, because the loop
        // stops once nothing is left.
        AFileBytes.remove_prefix(end == std::string_view::npos ? AFileBytes.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Bytes keep the line exactly as in the file, while matching works on its UTF-8 form.
        text.FLines.push_back(text.FUtf8 ? ParsedLine(std::string(line), line)
                                         : ParsedLine(std::string(line), platform::AnsiToUtf8(line)));
    }
    return text;
}

std::string TIniText::Bytes() const
{
    std::string bytes(FUtf8 ? Utf8Bom : std::string_view{});
    for (const auto& line : FLines) {
        bytes += line.Bytes;
        // Every line, the last one included, is written with CRLF, whatever endings the file had.
        bytes += "\r\n";
    }
    return bytes;
}

TIniText::TLine TIniText::ParsedLine(std::string ABytes, std::string_view AUtf8Text)
{
    TLine line;
    line.Bytes = std::move(ABytes);
    const auto text = Trim(AUtf8Text);
    // Blank and ';' comment lines keep only their bytes and are never matched, as is a line with
    // no '[' at its start and no '='.
    if (text.empty() || text.front() == ';')
        return line;
    if (text.front() == '[') {
        line.Kind = TLineKind::lkSection;
        // Without a ']' the name runs to the end of the line, so "[main" names the section main.
        line.MatchName = FoldCase(Trim(text.substr(1, text.find(']') - 1)));
    } else if (const auto equals = text.find('='); equals != std::string_view::npos) {
        line.Kind = TLineKind::lkKey;
        line.MatchName = FoldCase(Trim(text.substr(0, equals)));
        // Only the first '=' splits, so "Path = 'a=b' " gives the key "path" and the value a=b.
        line.Value = Unquote(Trim(text.substr(equals + 1)));
    }
    return line;
}

TIniText::TLine TIniText::NewLine(std::string_view AUtf8Text) const
{
    if (FUtf8)
        return ParsedLine(std::string(AUtf8Text), AUtf8Text);
    auto bytes = platform::Utf8ToAnsi(AUtf8Text);
    // Text the code page cannot hold does not convert back to itself, so it is refused rather than
    // written altered.
    if (platform::AnsiToUtf8(bytes) != AUtf8Text)
        throw EFerrolinkError(fmt::format("Cannot write \"{}\" to a profile file: it does not fit the code page {}",
                                          AUtf8Text, platform::AnsiCodePageName()));
    return ParsedLine(std::move(bytes), AUtf8Text);
}

TIniText::TLine TIniText::SectionLine(std::string_view ASection) const
{
    CheckSectionName(ASection);
    return NewLine(fmt::format("[{}]", ASection));
}

TIniText::TLine TIniText::KeyLine(std::string_view AKey, std::string_view AValue) const
{
    CheckKeyName(AKey);
    if (AValue.find_first_of("\r\n") != std::string_view::npos)
        throw EFerrolinkError(
            fmt::format("Cannot write the value of key \"{}\" to a profile file: it contains a line break", AKey));
    // Reading drops the blanks around a value and a pair of enclosing quotes; quoting keeps them.
    const bool quote = !AValue.empty() && (Trim(AValue) != AValue || IsQuoted(AValue));
    return NewLine(quote ? fmt::format("{}=\"{}\"", AKey, AValue) : fmt::format("{}={}", AKey, AValue));
}

std::size_t TIniText::FindSection(std::string_view AMatchName, std::size_t AFrom) const
{
    for (auto i = AFrom; i < FLines.size(); ++i)
        if (FLines[i].Kind == TLineKind::lkSection && FLines[i].MatchName == AMatchName)
            return i;
    return std::string_view::npos;
}

std::size_t TIniText::SectionEnd(std::size_t AHeader) const
{
    auto i = AHeader + 1;
    // Runs up to the next header or the end, so blank and comment lines before the next header
    // belong to this section.
    while (i < FLines.size() && FLines[i].Kind != TLineKind::lkSection)
        ++i;
    return i;
}

void TIniText::AppendSection(std::vector<TLine> ABlock)
{
    // A blank line separates the new section from the text before it, unless the text is empty or
    // already ends in a blank line.
    if (!FLines.empty() && !Trim(FLines.back().Bytes).empty())
        FLines.push_back(NewLine(""));
    FLines.insert(FLines.end(), std::make_move_iterator(ABlock.begin()), std::make_move_iterator(ABlock.end()));
}

std::optional<std::string> TIniText::Value(std::string_view ASection, std::string_view AKey) const
{
    const auto header = FindSection(FoldCase(ASection));
    if (header == std::string_view::npos)
        return std::nullopt;
    const auto key = FoldCase(AKey);
    const auto end = SectionEnd(header);
    for (auto i = header + 1; i < end; ++i)
        if (FLines[i].Kind == TLineKind::lkKey && FLines[i].MatchName == key)
            return CutToCharacters(FLines[i].Value, IniMaxStringLength);
    return std::nullopt;
}

void TIniText::SetValue(std::string_view ASection, std::string_view AKey, std::string_view AValue)
{
    // Both lines are built and their names checked before anything changes, so a rejected name or
    // value leaves the text as it was.
    auto section = SectionLine(ASection);
    auto line = KeyLine(AKey, AValue);
    const auto header = FindSection(section.MatchName);
    if (header == std::string_view::npos) {
        AppendSection({std::move(section), std::move(line)});
        return;
    }
    const auto end = SectionEnd(header);
    auto insertAt = header + 1;
    for (auto i = header + 1; i < end; ++i) {
        if (FLines[i].Kind == TLineKind::lkKey && FLines[i].MatchName == line.MatchName) {
            FLines[i] = std::move(line);
            return;
        }
        // Tracks the place after the last non-blank line, so a new key goes before the blank lines
        // that separate this section from the next.
        if (!Trim(FLines[i].Bytes).empty())
            insertAt = i + 1;
    }
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

void TIniText::EraseSection(std::string_view ASection)
{
    const auto name = FoldCase(ASection);
    // Removes every section of the name, duplicates too; the search restarts at header because the
    // lines that followed have moved up to it.
    for (auto header = FindSection(name); header != std::string_view::npos; header = FindSection(name, header))
        FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(header),
                     FLines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
}

void TIniText::ReplaceSection(std::string_view ASection, const TIniValues& AValues)
{
    std::vector<TLine> block{SectionLine(ASection)};
    for (const auto& [key, value] : AValues)
        block.push_back(KeyLine(key, value));

    // The first section of the name fixes where the new block goes; all sections of that name are
    // erased before it is inserted.
    const auto first = FindSection(block.front().MatchName);
    if (first == std::string_view::npos) {
        AppendSection(std::move(block));
        return;
    }
    EraseSection(ASection);
    // When text follows, a blank line brings back the separation that was erased with the old
    // section's trailing lines.
    if (first < FLines.size())
        block.push_back(NewLine(""));
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(block.begin()),
                  std::make_move_iterator(block.end()));
}

// ---- TIniFile -------------------------------------------------------------------------------

TIniFile::TIniFile(std::string AFileName) : FFileName(std::move(AFileName))
{
}

TIniText TIniFile::ReadText() const
{
    // A missing or unreadable file reads as an empty one: reading settings never fails.
    std::error_code error;
    const auto bytes = ReadFileBytes(PathFromUtf8(FFileName), error);
    return bytes ? TIniText::Parse(*bytes) : TIniText{};
}

TIniText TIniFile::ReadTextToChange() const
{
    const auto path = PathFromUtf8(FFileName);
    std::error_code error;
    const auto status = fs::status(path, error);
    // Only a missing file counts as empty; one that exists but cannot be read fails the write, so
    // its contents are never overwritten unread.
    if (status.type() == fs::file_type::not_found)
        return {};
    std::optional<std::string> bytes;
    if (!error)
        bytes = ReadFileBytes(path, error);
    if (!bytes)
        throw EFerrolinkError(fmt::format("Cannot write the file \"{}\": it cannot be read to keep its contents: {}",
                                          FFileName, platform::ErrorText(error)));
    return TIniText::Parse(*bytes);
}

void TIniFile::WriteText(const TIniText& AText) const
{
    const auto fail = [this](const std::string& AReason) {
        throw EFerrolinkError(fmt::format("Cannot write the file \"{}\": {}", FFileName, AReason));
    };
    const auto target = PathFromUtf8(FFileName);
    std::error_code error;
    const auto old = fs::status(target, error);
    const bool replacing = fs::exists(old);
    constexpr auto Writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Read-only means no write bit for owner, group or others, and such a file is refused before
    // any temporary file is made.
    if (replacing && (old.permissions() & Writable) == fs::perms::none)
        fail("the file is read-only");

    // The new contents go to a temporary file that replaces the target by rename, so a failure
    // before the rename leaves the target as it was.
    const auto temp = TempPathBeside(target);
    const auto bytes = AText.Bytes();
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
        fail(platform::ErrorText(LastError()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // close flushes the buffer, so checking after it also catches a failed write of the buffered
    // bytes.
    if (!out) {
        const auto reason = platform::ErrorText(LastError());
        fs::remove(temp, error);
        fail(reason);
    }
    // Failing to copy the old file's permissions leaves the new one with the default permissions
    // of new files; the contents are what counts, so the change goes on.
    if (replacing)
        fs::permissions(temp, old.permissions(), error);
    fs::rename(temp, target, error);
    if (error) {
        // The reason is taken before remove reuses the same error code.
        const auto reason = platform::ErrorText(error);
        fs::remove(temp, error);
        fail(reason);
    }
}

std::string TIniFile::ReadString(const std::string& ASection, const std::string& AKey,
                                 const std::string& ADefault) const
{
    // The whole file is parsed again on every read, so each read sees the latest contents.
    return ReadText().Value(ASection, AKey).value_or(ADefault);
}

std::int32_t TIniFile::ReadInteger(const std::string& ASection, const std::string& AKey, std::int32_t ADefault) const
{
    return StrToIntDef(ReadString(ASection, AKey, ""), ADefault);
}

bool TIniFile::ReadBool(const std::string& ASection, const std::string& AKey, bool ADefault) const
{
    // Any nonzero integer reads as true; text such as "yes" is no integer and gives the default.
    return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& ASection, const std::string& AKey, const std::string& AValue)
{
    // Every write reads, changes and replaces the whole file; nothing is kept between calls.
    auto text = ReadTextToChange();
    text.SetValue(ASection, AKey, AValue);
    WriteText(text);
}

void TIniFile::WriteInteger(const std::string& ASection, const std::string& AKey, std::int32_t AValue)
{
    WriteString(ASection, AKey, std::to_string(AValue));
}

void TIniFile::WriteBool(const std::string& ASection, const std::string& AKey, bool AValue)
{
    WriteString(ASection, AKey, AValue ? "1" : "0");
}

void TIniFile::EraseSection(const std::string& ASection)
{
    auto text = ReadTextToChange();
    text.EraseSection(ASection);
    WriteText(text);
}

void TIniFile::WriteSection(const std::string& ASection, const TIniValues& AValues)
{
    auto text = ReadTextToChange();
    text.ReplaceSection(ASection, AValues);
    WriteText(text);
}

// ---- StrToIntDef ----------------------------------------------------------------------------

std::int32_t StrToIntDef(const std::string& AText, std::int32_t ADefault)
{
    std::string_view text = AText;
    bool negative = false;
    // One sign, then an optional "0x", "0X" or "$" prefix; blanks, a sign after the prefix or no
    // digits give ADefault.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty())
        return ADefault;

    std::uint64_t magnitude = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return ADefault;
        magnitude = magnitude * base + digit;
        // The check after each digit keeps the 64-bit magnitude far from overflow.
        if (magnitude > std::numeric_limits<std::uint32_t>::max())
            return ADefault;
    }

    if (base == 16) {
        const auto pattern = static_cast<std::uint32_t>(magnitude);
        // Hex gives a 32-bit pattern: "0xFFFFFFFF" reads as -1, and so does "-0x1".
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    const auto value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    // Decimal must fit the signed range: "-2147483648" reads as is, while "2147483648" gives
    // ADefault.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return ADefault;
    return static_cast<std::int32_t>(value);
}
