/*
 * Serves one link. It reads bytes, decodes frames, hands each frame to the host's processor, and
 * queues each answer with the time it is due. It then writes the answers one at a time, in order.
 * Every async handler holds a shared_from_this pointer, so the session lives while any operation
 * is pending; Start needs the object to be owned by a shared_ptr already. FBusy keeps a single
 * write or delay wait under way at a time. FRebootQueued stops decoding further frames once a
 * reboot answer is queued, until that answer is written or discarded.
 */
#include "LinkSession.h"

#include <chrono>

#include "platform/Clock.h"

namespace kktemu {

namespace {

std::chrono::milliseconds Until(std::uint64_t ADueMs)
{
    const auto now = platform::Clock().NowMs();
    // Clamped to zero once the due time has passed.
    return std::chrono::milliseconds(ADueMs > now ? ADueMs - now : 0);
}

} // namespace

template <typename AStream>
TLinkSession<AStream>::TLinkSession(AStream AStreamObject, ILinkHost& AHost)
    : FStream(std::move(AStreamObject)), FHost(AHost), FDelayTimer(FStream.get_executor())
{
}

template <typename AStream>
void TLinkSession<AStream>::Start()
{
    // Starts the gap clock here, so the first bytes are measured from Start.
    FLastByteMs = platform::Clock().NowMs();
    Read();
}

template <typename AStream>
void TLinkSession<AStream>::Close()
{
    asio::error_code ec;
    FStream.close(ec);
    Discard();
}

template <typename AStream>
void TLinkSession<AStream>::Discard()
{
    FDelayTimer.cancel();
    FQueue.clear();
    FRebootQueued = false;
}

template <typename AStream>
void TLinkSession<AStream>::End()
{
    Close();
    FHost.Forget(*this);
}

template <typename AStream>
void TLinkSession<AStream>::Read()
{
    FStream.async_read_some(asio::buffer(FBuffer),
                            [self = this->shared_from_this()](const asio::error_code& AError, std::size_t ASize) {
                                if (AError) {
                                    // A read cancelled by Close ends with operation_aborted and
                                    // does not call End, so Forget runs only for the link's own
                                    // failures.
                                    if (AError != asio::error::operation_aborted)
                                        self->End();
                                    return;
                                }
                                self->OnData(ASize);
                            });
}

template <typename AStream>
void TLinkSession<AStream>::OnData(std::size_t ASize)
{
    const auto now = platform::Clock().NowMs();
    // Example: a partial frame with its next bytes 400 ms later (over 300) is thrown away before
    // the new bytes are fed.
    if (FDecoder.Pending() > 0 && now - FLastByteMs > FrameGapMs)
        FDecoder.Clear();
    FLastByteMs = now;
    if (!FHost.Hears()) {
        // Bytes at the wrong line speed, or while the register restarts, are lost.
        FDecoder.Clear();
        // The read is re-armed even though the bytes are lost, so the link keeps listening.
        Read();
        return;
    }
    FDecoder.Feed(FBuffer.data(), ASize);

    // Nothing after a reboot command is carried out: the register is going down.
    while (!FRebootQueued) {
        auto frame = FDecoder.Next();
        if (!frame)
            break;
        auto reply = FHost.Processor().Process(*frame);
        if (reply.Action == TReply::TAction::raDrop) {
            End();
            return;
        }
        if (reply.Action == TReply::TAction::raAnswer) {
            FRebootQueued = reply.Reboot;
            if (reply.Reboot)
                FHost.BeginReboot(*this);
            // Due time = arrival + delay: bytes arriving at 1000 with DelayMs 250 are due at 1250.
            FQueue.push_back(TPending{now + reply.DelayMs, std::move(reply.Bytes), reply.Reboot});
        }
    }
    WriteNext();
    // Reading goes on while writes are pending, so new requests queue behind earlier answers.
    Read();
}

template <typename AStream>
void TLinkSession<AStream>::WriteNext()
{
    if (FBusy || FQueue.empty() || !FStream.is_open())
        return;
    FBusy = true;
    const auto wait = Until(FQueue.front().DueMs);
    if (wait.count() > 0) {
        FDelayTimer.expires_after(wait);
        FDelayTimer.async_wait([self = this->shared_from_this()](const asio::error_code& AError) {
            // A wait cancelled by Discard clears FBusy but does not write; the next OnData starts
            // writing again.
            self->FBusy = false;
            if (!AError)
                self->WriteNext();
        });
        return;
    }
    asio::async_write(FStream, asio::buffer(FQueue.front().Bytes),
                      [self = this->shared_from_this()](const asio::error_code& AError, std::size_t) {
                          self->FBusy = false;
                          // An empty queue means Discard ran during this write, so there is
                          // nothing to pop.
                          if (self->FQueue.empty())
                              return;
                          if (AError) {
                              self->End();
                              return;
                          }
                          const bool reboot = self->FQueue.front().Reboot;
                          self->FQueue.pop_front();
                          if (reboot) {
                              // Clearing the flag lets frames arriving later be carried out again
                              // on a link that stays up, as a serial line does.
                              self->FRebootQueued = false;
                              if (self->FHost.LinkEndsWithReboot())
                                  self->End();
                              return;
                          }
                          self->WriteNext();
                      });
}

// Explicit instantiations for the two stream types; the header declares them extern.
template class TLinkSession<asio::ip::tcp::socket>;
template class TLinkSession<asio::posix::stream_descriptor>;

} // namespace kktemu
