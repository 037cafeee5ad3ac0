// Input: a byte stream on a register link, as either side may receive it, cut into segments. The
// first input byte picks the segment sizes, whether the frames are taken as fitting the questions
// asked, whether requests carry the register's password, and whether the rest is such a stream or
// a list of frames to send whole (command, word, payload length, payload: checksums are what a
// fuzzer finds last, and the payloads are what the two ends read).
//
// Both directions go through the same frame reader: requests reach the emulated register, which
// must answer every one without failing; answers reach the driver, which must take or refuse each
// within its rules, and whose texts must come out as valid UTF-8. Whatever the segments, the
// reader must give the same frames, never hold more than one frame's worth of bytes after it has
// taken what it could, and every frame it gives must encode back to itself.

#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "RegisterModel.h"
#include "driver/KassorEmulatorBackend.h"
#include "driver/KassorLib_TLB.h"
#include "driver/KassorStreamLink.h"
#include "kktlink/LinkProtocol.h"
#include "platform/Utf8Text.h"

namespace {

using namespace kktlink;

void Require(bool ACondition)
{
    if (!ACondition)
        std::abort();
}

constexpr std::size_t LargestFrame = OffsetKind + MinLength + MaxPayload + ChecksumSize;
constexpr std::uint8_t SegmentMask = 0x1F;
constexpr std::uint8_t FramesGiven = 0x20;
constexpr std::uint8_t FitTheQuestions = 0x40;
constexpr std::uint8_t KnownPassword = 0x80;
constexpr std::uint32_t RegisterPassword = 30;

bool SameFrame(const TFrame& A, const TFrame& B)
{
    return A.Kind == B.Kind && A.Sequence == B.Sequence && A.Command == B.Command && A.Word == B.Word &&
           A.Payload == B.Payload;
}

std::vector<TFrame> Decode(std::span<const std::uint8_t> AStream, std::size_t ASegment)
{
    std::vector<TFrame> frames;
    TFrameDecoder decoder;
    for (std::size_t at = 0; at < AStream.size(); at += ASegment) {
        const auto size = std::min(ASegment, AStream.size() - at);
        decoder.Feed(AStream.data() + at, size);
        while (auto frame = decoder.Next())
            frames.push_back(std::move(*frame));
        Require(decoder.Pending() < LargestFrame);
    }
    return frames;
}

// Frames written out as command (one byte, a command's low byte), word (four bytes), payload length
// (one byte) and payload, as far as the bytes go.
std::vector<TFrame> GivenFrames(std::span<const std::uint8_t> ARecords, std::uint8_t AKind)
{
    constexpr std::size_t Head = 6;
    std::vector<TFrame> frames;
    std::size_t at = 0;
    while (at + Head <= ARecords.size()) {
        TFrame frame;
        frame.Kind = AKind;
        frame.Sequence = static_cast<std::uint16_t>(frames.size() + 1);
        frame.Command = ARecords[at];
        frame.Word = static_cast<std::uint32_t>(ARecords[at + 1]) | static_cast<std::uint32_t>(ARecords[at + 2]) << 8 |
                     static_cast<std::uint32_t>(ARecords[at + 3]) << 16 |
                     static_cast<std::uint32_t>(ARecords[at + 4]) << 24;
        const std::size_t size = std::min<std::size_t>(ARecords[at + 5], ARecords.size() - at - Head);
        frame.Payload.assign(ARecords.begin() + static_cast<std::ptrdiff_t>(at + Head),
                             ARecords.begin() + static_cast<std::ptrdiff_t>(at + Head + size));
        frames.push_back(std::move(frame));
        at += Head + size;
    }
    return frames;
}

// The driver's link to a register that answers with the frames of the stream, in turn.
class TReplayLink final : public IKassorLink {
public:
    TReplayLink(std::deque<TFrame>& AFrames, bool AFit) : FFrames(AFrames), FFit(AFit) {}

    TLinkAnswer Exchange(const TFrame& ARequest, std::uint32_t) override
    {
        if (FFrames.empty())
            return TLinkAnswer::Failure(lrBroken, "closed");
        TLinkAnswer answer;
        answer.Frame = std::move(FFrames.front());
        FFrames.pop_front();
        if (FFit) {
            answer.Frame.Kind = KindAnswer;
            answer.Frame.Sequence = ARequest.Sequence;
            answer.Frame.Command = ARequest.Command;
        }
        return answer;
    }

private:
    std::deque<TFrame>& FFrames;
    bool FFit;
};

// Every text the driver gives is valid UTF-8, whatever the register sent.
template <typename T>
void CheckText(const T& AValue)
{
    if constexpr (std::is_same_v<T, std::string>)
        Require(platform::IsUtf8(AValue));
}

void RunDriver(std::vector<TFrame> AFrames, bool AFit)
{
    // Without an answer every method fails alike; that costs much and shows nothing.
    if (AFrames.empty())
        return;
    std::deque<TFrame> frames(AFrames.begin(), AFrames.end());
    auto opener = [&](const TKassorProperties&, std::uint32_t) {
        TLinkOpenResult opened;
        opened.Link = std::make_unique<TReplayLink>(frames, AFit);
        return opened;
    };
    TKassor driver(std::make_unique<TKassorEmulatorBackend>(TKassorDriverConfig{}, opener));
    driver.SetConnectionType(ctTCP);
    driver.SetCommandRetryCount(1);
#define FUZZ_CALL_METHOD(NAME) driver.NAME();
    KASSOR_METHODS(FUZZ_CALL_METHOD)
#undef FUZZ_CALL_METHOD
#define FUZZ_CHECK_TEXT(NAME, TYPE) CheckText(driver.NAME());
    KASSOR_PROPERTIES(FUZZ_CHECK_TEXT, FUZZ_CHECK_TEXT)
#undef FUZZ_CHECK_TEXT
}

void RunRegister(const std::vector<TFrame>& AFrames, bool AKnownPassword)
{
    if (AFrames.empty())
        return;
    kktemu::TRegisterModel model(kktemu::TRegisterSettings{});
    for (auto request : AFrames) {
        if (AKnownPassword)
            request.Word = RegisterPassword;
        const auto outcome = model.Execute(request);
        Require(outcome.Payload.size() <= MaxPayload);
        EncodeFrame(MakeAnswer(request, outcome.Result, outcome.Payload));
    }
}

// The driver's own reader over a real descriptor: the stream arrives, then the other side closes.
void RunStreamLink(std::span<const std::uint8_t> AStream)
{
    // Without a start byte the reader has nothing to take.
    if (std::find(AStream.begin(), AStream.end(), StartByte) == AStream.end())
        return;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return;
    platform::TFileDescriptor peer(pair[1]);
    TKassorStreamLink link(platform::TFileDescriptor(pair[0]), true);
    if (::send(peer.Get(), AStream.data(), AStream.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(AStream.size()))
        return;
    ::shutdown(peer.Get(), SHUT_WR);
    const auto answer = link.Exchange(MakeRequest(1, TCommand::cmGetDeviceMetrics, RegisterPassword, {}), 1000);
    Require(answer.Code == lrOk || answer.Code == lrBroken || answer.Code == lrBadAnswer || answer.Code == lrNoAnswer);
    if (answer.Code == lrOk)
        Require(answer.Frame.Kind == KindAnswer && answer.Frame.Sequence == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    if (ASize < 1)
        return 0;
    const auto mode = AData[0];
    const std::span<const std::uint8_t> stream(AData + 1, ASize - 1);

    if (mode & FramesGiven) {
        RunRegister(GivenFrames(stream, KindRequest), (mode & KnownPassword) != 0);
        RunDriver(GivenFrames(stream, KindAnswer), true);
        return 0;
    }

    const auto frames = Decode(stream, (mode & SegmentMask) + 1u);
    const auto whole = Decode(stream, stream.size() + 1);
    Require(frames.size() == whole.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Require(SameFrame(frames[i], whole[i]));
        Require(frames[i].Payload.size() <= MaxPayload);
        const auto bytes = EncodeFrame(frames[i]);
        const auto again = Decode(bytes, bytes.size());
        Require(again.size() == 1 && SameFrame(again.front(), frames[i]));
    }

    RunRegister(frames, (mode & KnownPassword) != 0);
    RunDriver(frames, (mode & FitTheQuestions) != 0);
    RunStreamLink(stream);
    return 0;
}
