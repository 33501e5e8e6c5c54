// One read of a document for several handlers: each sees the elements it would see alone, up
// to where it is done, and a broken document ends the read for all.
#include <gtest/gtest.h>
#include <notar2/DocumentScan.h>
#include <xercesc/util/XMLString.hpp>

#include <string>
#include <vector>

#include "ScratchDir.h"

namespace notar2 {
namespace {

// Notes the local name of each element it is given, and is done after `limit` of them.
class CountingHandler final : public ScanHandler {
  public:
    explicit CountingHandler(std::size_t limit) : limit_(limit) {}

    void startElement(const XMLCh* const, const XMLCh* const localName, const XMLCh* const,
                      const xercesc::Attributes&) override {
        char* name = xercesc::XMLString::transcode(localName);
        names.emplace_back(name);
        xercesc::XMLString::release(&name);
    }
    bool done() const override { return names.size() >= limit_; }

    std::vector<std::string> names;

  private:
    std::size_t limit_;
};

std::vector<std::string> firstNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("e" + std::to_string(i));
    }
    return names;
}

TEST(DocumentScanTest, EachHandlerIsFedUntilItIsDone) {
    test::ScratchDir scratch;
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += "<e" + std::to_string(i) + ">";
    }
    for (int i = 49; i >= 0; --i) {
        text += "</e" + std::to_string(i) + ">";
    }
    const std::string document = scratch.write("nested.xml", text).string();
    const std::string broken = scratch.write("broken.xml", "<e0><e1><e2></e1></e0>").string();

    const struct {
        const char* name;
        std::string path;
        std::size_t firstLimit, secondLimit;
        std::size_t firstSeen, secondSeen;
    } kCases[] = {
        {"the first done early", document, 3, 40, 3, 40},
        {"the second done early", document, 40, 3, 40, 3},
        {"both to the end", document, 100, 100, 50, 50},
        {"a broken document ends both", broken, 100, 2, 3, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CountingHandler first(c.firstLimit);
        CountingHandler second(c.secondLimit);
        ASSERT_TRUE(scanDocument(c.path, {&first, &second}));
        EXPECT_EQ(first.names, firstNames(c.firstSeen));
        EXPECT_EQ(second.names, firstNames(c.secondSeen));
        // As each would see the document alone.
        CountingHandler alone(c.firstLimit);
        ASSERT_TRUE(scanDocument(c.path, alone));
        EXPECT_EQ(alone.names, first.names);
    }
    CountingHandler unused(1);
    EXPECT_FALSE(scanDocument(scratch.path().string(), {&unused}));  // a folder
}

}  // namespace
}  // namespace notar2
