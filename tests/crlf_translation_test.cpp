// The text-mode translation below the stream's buffer, against devices that take part of a write.
#include "platform/crlf_translation.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace phi::platform {
namespace {

std::string withCrLf(const std::string& text) {
    std::string translated;
    for (const char c : text) {
        if (c == '\n') {
            translated += '\r';
        }
        translated += c;
    }
    return translated;
}

// Hands the text over the way the buffered stream does: the rest again after every partial
// write, to a device that takes at most `limit` bytes a call. Returns what the device received.
std::string deliver(const std::string& text, std::size_t limit) {
    auto translation = std::make_unique<CrLfTranslation>();
    std::string device;
    std::size_t done = 0;
    for (int calls = 0; done < text.size(); ++calls) {
        EXPECT_LT(calls, 100000) << "no progress";
        if (calls >= 100000) {
            break;
        }
        translation->translate(text.data() + done, text.size() - done);
        const std::size_t written = std::min(limit, translation->length());
        device.append(translation->bytes(), written);
        done += translation->delivered(written);
    }
    return device;
}

TEST(CrLfTranslation, EveryLineFeedReachesTheDeviceOnceAsCrLfHoweverTheWritesAreCut) {
    for (const std::string text : {"abc", "\n", "\n\n\n", "a\nb\n", "\n\nx\n\n"}) {
        for (std::size_t limit = 1; limit <= 12; ++limit) {
            EXPECT_EQ(deliver(text, limit), withCrLf(text)) << "limit " << limit;
        }
    }
    // Longer than the translation buffer: cuts next to its end and next to CR LF pairs.
    std::string mixed;
    for (int i = 0; i < 3000; ++i) {
        mixed += i % 7 == 0 ? "\n\n" : "12, \n";
    }
    for (const std::string& text : {std::string(CrLfTranslation::capacity + 3, '\n'), mixed}) {
        for (const std::size_t limit : {4093U, 4096U, 8191U, 8192U, 8193U, 100000U}) {
            EXPECT_TRUE(deliver(text, limit) == withCrLf(text))
                << "limit " << limit << ", text of " << text.size() << " bytes";
        }
    }
}

TEST(CrLfTranslation, TakesOnlyWhatFitsItsBufferTranslated) {
    auto translation = std::make_unique<CrLfTranslation>();
    const std::string newlines(CrLfTranslation::capacity, '\n');
    EXPECT_EQ(translation->translate(newlines.data(), newlines.size()),
              CrLfTranslation::capacity / 2);
    EXPECT_EQ(translation->length(), CrLfTranslation::capacity);
    EXPECT_EQ(translation->delivered(CrLfTranslation::capacity), CrLfTranslation::capacity / 2);
}

TEST(CrLfTranslation, ALineFeedWhoseCrAloneWentOutIsNotDelivered) {
    auto translation = std::make_unique<CrLfTranslation>();
    const std::string text = "a\nb";
    translation->translate(text.data(), text.size());
    EXPECT_EQ(std::string(translation->bytes(), translation->length()), "a\r\nb");
    EXPECT_EQ(translation->delivered(2), 1U); // "a\r": the line feed is still to go
    translation->translate(text.data() + 1, 2);
    EXPECT_EQ(std::string(translation->bytes(), translation->length()), "\nb");
    EXPECT_EQ(translation->delivered(0), 0U); // the device took nothing: the CR stays sent
    translation->translate(text.data() + 1, 2);
    EXPECT_EQ(std::string(translation->bytes(), translation->length()), "\nb");
    EXPECT_EQ(translation->delivered(2), 2U);
    translation->translate("\n", 1);
    EXPECT_EQ(std::string(translation->bytes(), translation->length()), "\r\n");
}

} // namespace
} // namespace phi::platform
