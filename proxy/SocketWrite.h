#pragma once

#include <cstddef>
#include <cstdint>

#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include "RelaySocket.h"
#include "platform/Bytes.h"

// Writing to a non-blocking socket so that what the socket takes at once costs no trip through
// the io_context. Runs on the socket's executor, like everything else of the socket's owner.

inline bool WouldBlock(const asio::error_code& AError)
{
    return AError == asio::error::would_block || AError == asio::error::try_again;
}

// Writes ASize bytes at AData to ASocket; AThen(AOwner, error, bytes written) follows. When the
// socket takes every byte at once, or fails at once, AThen runs before WriteAll returns.
// Otherwise the rest is written asynchronously and AThen runs as its completion, inside
// AOwner.Guarded, with AOwner.Self() holding the owner until then. AData must stay valid as long,
// unless AHold is given: then AData need only last the call, since what the socket does not take
// at once is first copied into *AHold, which must stay as long (and may be cleared in AThen).
template <class TOwner, class FThen>
void WriteAll(TOwner& AOwner, TRelaySocket& ASocket, const std::uint8_t* AData, std::size_t ASize, FThen AThen,
              platform::TBytes* AHold = nullptr)
{
    asio::error_code ec;
    const std::size_t written = ASocket.write_some(asio::buffer(AData, ASize), ec);
    if (ec && !WouldBlock(ec)) {
        AThen(AOwner, ec, std::size_t{0});
        return;
    }
    if (!ec && written == ASize) {
        AThen(AOwner, ec, ASize);
        return;
    }
    const std::size_t done = ec ? 0 : written;
    const std::uint8_t* rest = AData + done;
    if (AHold) {
        AHold->assign(rest, AData + ASize);
        rest = AHold->data();
    }
    asio::async_write(ASocket, asio::buffer(rest, ASize - done),
                      [self = AOwner.Self(), done, then = std::move(AThen)](const asio::error_code& AError,
                                                                            std::size_t AWritten) mutable {
                          self->Guarded([&] { then(*self, AError, done + AWritten); });
                      });
}
