#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/read.hpp>

#include "SocketWrite.h"
#include "socks_fixture.h"

using namespace sockstest;

namespace {

// What WriteAll asks of its owner: something that keeps it alive and runs the completion.
struct TWriter : std::enable_shared_from_this<TWriter> {
    std::shared_ptr<TWriter> Self() { return shared_from_this(); }
    template <class F>
    void Guarded(F&& AWork)
    {
        AWork();
    }
};

// A connected pair on loopback whose sending side is non-blocking, as the relay's sockets are.
struct TSocketPair {
    asio::io_context Io{1};
    TRelaySocket Sender{Io};
    TRelaySocket Receiver{Io};

    // Buffers set by hand are not grown by the kernel: once the socket is full it stays full,
    // since the receiver reads nothing until the test lets it.
    static constexpr int FixedBufferBytes = 16 * 1024;

    TSocketPair()
    {
        TRelayAcceptor acceptor(Io, {asio::ip::address_v4::loopback(), 0});
        acceptor.set_option(asio::socket_base::receive_buffer_size(FixedBufferBytes));
        Sender.open(asio::ip::tcp::v4());
        Sender.set_option(asio::socket_base::send_buffer_size(FixedBufferBytes));
        Sender.connect(acceptor.local_endpoint());
        Receiver = acceptor.accept();
        Sender.non_blocking(true);
    }

    // Writes until the socket takes nothing more; returns what it took.
    TBytes Fill()
    {
        const TBytes filler = Pattern(std::size_t{64} * 1024, 1);
        TBytes taken;
        for (;;) {
            asio::error_code ec;
            const std::size_t count = Sender.write_some(asio::buffer(filler), ec);
            if (ec) {
                EXPECT_TRUE(WouldBlock(ec)) << ec.message();
                return taken;
            }
            taken.insert(taken.end(), filler.begin(), filler.begin() + static_cast<std::ptrdiff_t>(count));
        }
    }
};

// The relay writes small chunks straight from a buffer that the next read of its thread reuses:
// what the socket does not take at once must be a copy, not a pointer into that buffer.
TEST(SocketWrite, WhatTheSocketDoesNotTakeAtOnceIsHeldAsACopy)
{
    TSocketPair pair;
    const TBytes before = pair.Fill();
    const TBytes chunk = Pattern(300, 2);
    TBytes reused = chunk;
    TBytes held;
    auto writer = std::make_shared<TWriter>();
    std::size_t written = 0;
    asio::error_code result = asio::error::would_block;
    WriteAll(
        *writer, pair.Sender, reused.data(), reused.size(),
        [&](TWriter&, const asio::error_code& AError, std::size_t ASize) {
            result = AError;
            written = ASize;
        },
        &held);
    ASSERT_FALSE(held.empty()) << "the socket took the chunk at once: nothing was left to hold";
    std::fill(reused.begin(), reused.end(), std::uint8_t{0xEE});

    TBytes received(before.size() + chunk.size());
    std::thread reader([&] { asio::read(pair.Receiver, asio::buffer(received)); });
    pair.Io.run_for(HangGuard);
    reader.join();
    EXPECT_FALSE(result) << result.message();
    EXPECT_EQ(written, chunk.size());
    EXPECT_EQ(Digest(TBytes(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(before.size()))),
              Digest(before));
    EXPECT_EQ(TBytes(received.begin() + static_cast<std::ptrdiff_t>(before.size()), received.end()), chunk);
}

// A chunk the socket takes at once is done before WriteAll returns, and nothing of it is copied.
TEST(SocketWrite, WhatTheSocketTakesAtOnceIsDoneBeforeWriteAllReturns)
{
    TSocketPair pair;
    const TBytes chunk = Pattern(300, 3);
    auto writer = std::make_shared<TWriter>();
    bool done = false;
    TBytes held;
    WriteAll(
        *writer, pair.Sender, chunk.data(), chunk.size(),
        [&](TWriter&, const asio::error_code& AError, std::size_t ASize) { done = !AError && ASize == chunk.size(); },
        &held);
    EXPECT_TRUE(done);
    EXPECT_TRUE(held.empty());
    TBytes received(chunk.size());
    asio::read(pair.Receiver, asio::buffer(received));
    EXPECT_EQ(received, chunk);
}

} // namespace
