// The channel between a query runner and its process, from the writer's side: a message's size
// travels in 4 bytes, so a message that would not fit is refused before it is built, whatever
// part of it would pass the bound.
#include "QueryMessages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {
namespace {

constexpr uint64_t kFourGiB = uint64_t{1} << 32;

// Address space that reads as zeros and holds no memory until it is read: a text of any length
// that costs nothing unless something copies it.
class ZeroPages {
public:
    explicit ZeroPages(uint64_t size) : size_(size) {
        void *pages =
            mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = pages == MAP_FAILED ? nullptr : static_cast<const char *>(pages);
    }
    ~ZeroPages() {
        if (data_)
            munmap(const_cast<char *>(data_), size_);
    }
    ZeroPages(const ZeroPages &) = delete;
    ZeroPages &operator=(const ZeroPages &) = delete;
    std::string_view View(uint64_t size) const { return {data_, static_cast<size_t>(size)}; }
    bool Mapped() const { return data_ != nullptr; }

private:
    uint64_t size_;
    const char *data_ = nullptr;
};

// The memory the process holds now, in bytes.
uint64_t Resident() {
    unsigned long long pages = 0, resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%llu %llu", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A message's content is its kind (1 byte), and per text its length (8 bytes) and its bytes; the
// content the size can say ends at 4 GiB - 1 bytes. A message one byte past it, or far past it,
// is refused with words that name the size and the channel, and nothing of the text that would
// pass the bound is copied: the process holds no more memory than before. A run's SQL, which ends
// its message without being copied into it, is refused the same.
TEST(QueryChannelTest, AMessageOfFourGiBOrMoreIsRefusedBeforeItIsBuilt) {
    ZeroPages zeros(kFourGiB + 4096);
    ASSERT_TRUE(zeros.Mapped());
    struct Case {
        const char *what;
        std::string_view first;
        uint64_t second;
        uint64_t content;
        bool last; // the second text ends the message (the run's SQL)
    };
    const Case cases[] = {
        {"one text of 4 GiB", {}, kFourGiB, 1 + 8 + 0 + 8 + kFourGiB, false},
        {"a text that passes the bound by one byte", "abc", kFourGiB - (1 + 8 + 3 + 8), kFourGiB,
         false},
        {"SQL of 4 GiB", {}, kFourGiB, 1 + 8 + 0 + 8 + kFourGiB, true},
        {"SQL that passes the bound by one byte", "abc", kFourGiB - (1 + 8 + 3 + 8), kFourGiB,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = Resident();
        MessageWriter message('R');
        message.Text(c.first);
        std::string refusal;
        try {
            if (c.last)
                message.LastText(zeros.View(c.second));
            else
                message.Text(zeros.View(c.second));
        } catch (const QueryFailure &failure) {
            EXPECT_EQ(failure.kind, QueryFailure::Kind::Failed);
            refusal = failure.what();
        }
        EXPECT_EQ(refusal, "a message of " + std::to_string(c.content) +
                               " bytes is more than the channel to its process carries "
                               "(4294967295 bytes)");
        EXPECT_LT(Resident(), before + (uint64_t{256} << 20));
    }
}

// The run's SQL is the last text of its message and is written after the rest as it is held: the
// message's size counts it, the reader finds it where the other parts end, and the part the writer
// built holds none of it.
TEST(QueryChannelTest, TheLastTextOfAMessageIsCountedAndReadButNotCopiedIn) {
    const std::string sql = "SELECT 1 /* " + std::string(1 << 20, 'x') + " */";
    QueryValue text;
    text.text = L"\u00e9t\u00e9";
    QueryValue number;
    number.isNumber = true;
    number.number = -42;
    MessageWriter writer('R');
    writer.Values({text, number}).Number(7).LastText(sql);
    std::string channel = writer.Done();
    // Size, kind, the values (a count; per value its kind, number and text: "\u00e9t\u00e9" is five
    // bytes of UTF-8), the number and the SQL's length: none of the SQL's bytes.
    EXPECT_EQ(channel.size(), size_t{4 + 1 + 8 + (1 + 8 + 8 + 5) + (1 + 8 + 8 + 0) + 8 + 8});
    channel.append(writer.Last());
    channel += "next";

    size_t taken = 0;
    const std::optional<std::string> message = TakeMessage(channel, taken);
    ASSERT_TRUE(message);
    EXPECT_EQ(channel.substr(taken), "next");
    MessageReader reader(*message);
    EXPECT_EQ(reader.Kind(), 'R');
    const std::vector<QueryValue> values = reader.Values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].text, text.text);
    EXPECT_TRUE(values[1].isNumber);
    EXPECT_EQ(values[1].number, -42);
    EXPECT_EQ(reader.Number(), 7);
    EXPECT_EQ(reader.TextView(), sql);
}

// Room asked for at once (a row's cells, measured before any is copied) is refused the same, by
// the same words.
TEST(QueryChannelTest, RoomForAMessageOfFourGiBOrMoreIsRefusedBeforeItIsMade) {
    for (const uint64_t more : {kFourGiB - 1, kFourGiB}) {
        SCOPED_TRACE(more);
        const uint64_t before = Resident();
        MessageWriter message('W');
        std::string refusal;
        try {
            message.Reserve(more);
        } catch (const QueryFailure &failure) {
            refusal = failure.what();
        }
        EXPECT_EQ(refusal, "a message of " + std::to_string(1 + more) +
                               " bytes is more than the channel to its process carries "
                               "(4294967295 bytes)");
        EXPECT_LT(Resident(), before + (uint64_t{256} << 20));
    }
}

// A failure keeps at most 2 KiB of the words it is given, cut between UTF-8 characters, however
// many it is given and wherever they come from (a worker's answer, a path, the system's words):
// a failure costs its caller and the mail that tells it no more.
TEST(QueryChannelTest, AFailureKeepsAtMostTwoKiBOfItsWordsCutBetweenCharacters) {
    auto repeated = [](const std::string &part, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += part;
        return text;
    };
    const struct {
        const char *what;
        std::string words;
        std::string kept;
    } cases[] = {
        {"words at the bound", std::string(2048, 'a'), std::string(2048, 'a')},
        {"a byte past the bound", std::string(2049, 'a'), std::string(2048, 'a')},
        {"a character across the bound", std::string(2047, 'a') + "\u00e9", std::string(2047, 'a')},
        // 682 characters of three bytes are 2046 bytes: the 683rd would pass the bound.
        {"a megabyte of three-byte characters", repeated("\u20ac", (1 << 20) / 3),
         repeated("\u20ac", 682)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QueryFailure failure(QueryFailure::Kind::Failed, 0, c.words);
        const std::string kept = failure.what();
        EXPECT_EQ(kept.size(), c.kept.size());
        EXPECT_TRUE(kept == c.kept) << "not the start of the words, cut between characters";
    }
}

} // namespace
} // namespace lumarc::store
