// The messages of the channel between a query runner and its worker: a message is its size
// (4 bytes, little-endian) and its content, a kind (one byte), then numbers (8 bytes,
// little-endian) and texts (a number of bytes, then the UTF-8 bytes); the kinds of the
// conversation, a run's bounds and a failure as the channel carries them, and the writing of bytes
// to it.
//
// The runner asks, the worker answers; the worker never speaks unasked, so neither side waits for
// the other while it writes:
//
//   runner                              worker
//   Open   hand-written, database path, Ok | Failed
//          slot of the totals, bounds
//   Run    values, bounds, SQL          Head (columns, names, length of the statement) | Failed
//   Next   how many rows at most        Row (per cell: null, text)..., then More, End (cut or
//                                       not) or Failed
//   Probe  values, SQL                  Yes | No | Failed
//   Done   (the run ends; no answer)
//   Quit   (the worker ends; no answer)
//
// Failed carries the failure's kind, limit and words (QueryFailure). The SQL ends its message and
// is written from the caller's text (MessageWriter::LastText); the head tells how much of it SQLite
// compiled, not the statement again: hand-written SQL may be megabytes.
#pragma once

#include "lumarc/store/QueryRun.h"

#include "lumarc/text.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {

// The kinds of the messages: the runner's requests, then the worker's answers.
inline constexpr char kOpen = 'O', kRun = 'R', kNext = 'N', kProbe = 'P', kDone = 'D', kQuit = 'Q';
inline constexpr char kOk = 'K', kFailed = 'F', kHead = 'H', kRow = 'W', kMore = 'M', kEnd = 'E',
                      kYes = 'Y', kNo = 'X';

// The most a message's content may hold: what its 4-byte size can say.
inline constexpr uint64_t kLargestMessage = 0xFFFFFFFFu;

// The most an answer of the worker may hold: a row of kLargestRow (or column names as long) and
// each cell's mark and size (9 bytes, for as many columns as SQLite can give). The runner takes a
// larger one for a broken worker rather than make room for it.
inline constexpr uint64_t kLargestAnswer = kLargestRow + (uint64_t{1} << 20);

class Malformed : public std::runtime_error {
public:
    Malformed() : std::runtime_error("the query's process gave an answer that does not read") {}
};

// A message as it is written. A message that would pass kLargestMessage is refused (a
// QueryFailure of the run) before the part that would pass it is copied, or room made for it.
// A message may end with a text that is not copied into it (LastText): the SQL of a run, which
// may be megabytes, is written to the channel from where its caller holds it.
class MessageWriter {
public:
    explicit MessageWriter(char kind) : out_(4, '\0') { out_ += kind; }
    // Makes room for `more` bytes at once, refusing them as any part would be refused.
    MessageWriter &Reserve(uint64_t more) {
        Check(more);
        out_.reserve(out_.size() + static_cast<size_t>(more));
        return *this;
    }
    MessageWriter &Byte(bool value) {
        Check(1);
        out_ += static_cast<char>(value ? 1 : 0);
        return *this;
    }
    MessageWriter &Number(int64_t value) {
        Check(8);
        for (int i = 0; i < 8; ++i)
            out_ += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
        return *this;
    }
    MessageWriter &Text(std::string_view text) {
        Check(8 + static_cast<uint64_t>(text.size()));
        Number(static_cast<int64_t>(text.size()));
        out_.append(text.data(), text.size());
        return *this;
    }
    // The message's last part, read as a Text: Done() counts it, and the message is sent as
    // Done() followed by Last(), which must live until then. Nothing is written after it.
    MessageWriter &LastText(std::string_view text) {
        Check(8 + static_cast<uint64_t>(text.size()));
        Number(static_cast<int64_t>(text.size()));
        last_ = text;
        return *this;
    }
    std::string_view Last() const { return last_; }
    MessageWriter &Values(const std::vector<QueryValue> &values) {
        Number(static_cast<int64_t>(values.size()));
        for (const QueryValue &value : values)
            Byte(value.isNumber).Number(value.number).Text(text::ToUtf8(value.text));
        return *this;
    }
    std::string Done() {
        const uint64_t size = out_.size() - 4 + last_.size();
        for (int i = 0; i < 4; ++i)
            out_[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
        return std::move(out_);
    }

private:
    void Check(uint64_t more) const {
        const uint64_t content = out_.size() - 4 + last_.size();
        if (more > kLargestMessage - content)
            throw QueryFailure(QueryFailure::Kind::Failed, 0,
                               "a message of " + std::to_string(content + more) +
                                   " bytes is more than the channel to its process carries (" +
                                   std::to_string(kLargestMessage) + " bytes)");
    }

    std::string out_;
    std::string_view last_;
};

class MessageReader {
public:
    explicit MessageReader(const std::string &message) : in_(message) {
        if (in_.empty())
            throw Malformed();
    }
    char Kind() const { return in_[0]; }
    bool Byte() {
        Need(1);
        return in_[at_++] != 0;
    }
    int64_t Number() {
        Need(8);
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<uint64_t>(static_cast<unsigned char>(in_[at_++])) << (8 * i);
        return static_cast<int64_t>(value);
    }
    std::string Text() { return std::string(TextView()); }
    // The text where the message holds it, for as long as the message lives.
    std::string_view TextView() {
        const int64_t size = Number();
        if (size < 0)
            throw Malformed();
        Need(static_cast<size_t>(size));
        std::string_view text = std::string_view(in_).substr(at_, static_cast<size_t>(size));
        at_ += static_cast<size_t>(size);
        return text;
    }
    std::vector<QueryValue> Values() {
        const int64_t count = Number();
        if (count < 0 || static_cast<uint64_t>(count) > in_.size())
            throw Malformed();
        std::vector<QueryValue> values(static_cast<size_t>(count));
        for (QueryValue &value : values) {
            value.isNumber = Byte();
            value.number = Number();
            value.text = text::FromUtf8(Text());
        }
        return values;
    }

private:
    void Need(size_t bytes) const {
        if (in_.size() - at_ < bytes)
            throw Malformed();
    }

    const std::string &in_;
    size_t at_ = 1;
};

// A whole message of `received` from `taken` on, if one is there.
inline std::optional<std::string> TakeMessage(std::string &received, size_t &taken) {
    if (received.size() - taken < 4)
        return std::nullopt;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= static_cast<uint32_t>(static_cast<unsigned char>(received[taken + i])) << (8 * i);
    if (received.size() - taken - 4 < size)
        return std::nullopt;
    std::string message = received.substr(taken + 4, size);
    taken += 4 + size;
    // What was taken goes once it is most of what is kept, so reading stays linear.
    if (taken > received.size() / 2) {
        received.erase(0, taken);
        taken = 0;
    }
    return message;
}

// A run's bounds on the channel, in the one order RunBounds::EachField lists them: numbers, and
// a mail's start as the steady clock's count, the machine's monotonic clock, the same in every
// process.
inline int64_t AsNumber(int64_t value) { return value; }
inline int64_t AsNumber(std::chrono::steady_clock::time_point value) {
    return value.time_since_epoch().count();
}
inline void FromNumber(int64_t &field, int64_t number) { field = number; }
inline void FromNumber(std::chrono::steady_clock::time_point &field, int64_t number) {
    field = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(number));
}

inline MessageWriter &WriteBounds(MessageWriter &out, const RunBounds &bounds) {
    RunBounds::EachField(bounds, [&](const auto &field) { out.Number(AsNumber(field)); });
    return out;
}

inline RunBounds ReadBounds(MessageReader &in) {
    RunBounds bounds;
    RunBounds::EachField(bounds, [&](auto &field) { FromNumber(field, in.Number()); });
    return bounds;
}

// A failure as the Failed answer carries it, and the failure that answer tells: a kind the
// table does not hold is no failure of a run, and the answer does not read.
inline std::string FailedMessage(const QueryFailure &failure) {
    return MessageWriter(kFailed)
        .Number(static_cast<int64_t>(failure.kind))
        .Number(failure.limit)
        .Text(failure.what())
        .Done();
}

[[noreturn]] inline void ThrowFailed(MessageReader &in) {
    const int64_t kind = in.Number();
    const int64_t limit = in.Number();
    const std::string detail = in.Text();
    if (kind < 0 || kind >= static_cast<int64_t>(kQueryFailureKindCount))
        throw Malformed();
    throw QueryFailure(static_cast<QueryFailure::Kind>(kind), limit, detail);
}

// Writes all of `bytes`, however many sends it takes.
inline void WriteAll(int channel, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t sent =
            send(channel, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw std::runtime_error(std::strerror(errno));
        written += static_cast<size_t>(sent);
    }
}

} // namespace lumarc::store
