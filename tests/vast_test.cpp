/*
 * Covers the path of a VAST ad response from XML text to usable values. parse turns the text into
 * a document of ads, or into an error code with a message. The helpers then work on what it leaves
 * raw: parseOffset reads skip times, chooseMediaFile picks a playable file, fillMacros completes
 * tracking addresses and resolveAddress makes relative references absolute. Most tests are tables
 * of input and expected result, so a new case is usually one more row.
 */
#include "engine/services/vast.h"

#include <gtest/gtest.h>

namespace engine::vast {
namespace {

// The padding inside the Impression CDATA must be trimmed. In the Error element the first of the
// three closing brackets belongs to [ERRORCODE] and the other two end the CDATA section.
constexpr const char* kInline = R"(<?xml version="1.0" encoding="UTF-8"?>
<VAST version="4.1">
  <Ad id="a1">
    <InLine>
      <AdSystem>House</AdSystem>
      <AdTitle>Blastline</AdTitle>
      <Impression><![CDATA[ http://t.example/imp?ts=[TIMESTAMP] ]]></Impression>
      <Error><![CDATA[http://t.example/err?c=[ERRORCODE]]]></Error>
      <Creatives>
        <Creative>
          <Linear skipoffset="00:00:05">
            <Duration>00:00:15.500</Duration>
            <TrackingEvents>
              <Tracking event="start"><![CDATA[http://t.example/start]]></Tracking>
              <Tracking event="firstQuartile">http://t.example/q1</Tracking>
              <Tracking event="complete">http://t.example/complete</Tracking>
            </TrackingEvents>
            <VideoClicks>
              <ClickThrough><![CDATA[https://shop.example/app]]></ClickThrough>
              <ClickTracking>http://t.example/click</ClickTracking>
            </VideoClicks>
            <MediaFiles>
              <MediaFile delivery="streaming" type="application/x-mpegURL" width="720" height="1280">http://m.example/a.m3u8</MediaFile>
              <MediaFile delivery="progressive" type="video/mp4" width="360" height="640" bitrate="500">http://m.example/small.mp4</MediaFile>
              <MediaFile delivery="progressive" type="video/webm" width="720" height="1280">http://m.example/large.webm</MediaFile>
            </MediaFiles>
          </Linear>
        </Creative>
        <Creative>
          <CompanionAds>
            <Companion width="320" height="50">
              <StaticResource creativeType="image/png">banner.png</StaticResource>
              <CompanionClickThrough>https://shop.example/banner</CompanionClickThrough>
            </Companion>
          </CompanionAds>
        </Creative>
      </Creatives>
    </InLine>
  </Ad>
</VAST>)";

TEST(VastParse, InlineLinearWithMediaTrackingClicksAndCompanion) {
    const ParseResult result = parse(kInline);
    ASSERT_TRUE(result.document) << result.error;
    const Document& doc = *result.document;
    EXPECT_EQ(doc.version, "4.1");
    ASSERT_EQ(doc.ads.size(), 1u);
    const Ad& ad = doc.ads[0];
    EXPECT_FALSE(ad.isWrapper);
    // Macros come out of parse untouched; filling them is left to fillMacros, when the moment and
    // the error are known.
    EXPECT_EQ(ad.impressions, std::vector<std::string>{"http://t.example/imp?ts=[TIMESTAMP]"});
    EXPECT_EQ(ad.errors, std::vector<std::string>{"http://t.example/err?c=[ERRORCODE]"});
    ASSERT_TRUE(ad.linear);
    EXPECT_DOUBLE_EQ(ad.linear->duration, 15.5);
    ASSERT_TRUE(ad.linear->skipOffset);
    // A clock offset ignores the duration passed in; only a percentage needs it.
    EXPECT_DOUBLE_EQ(ad.linear->skipOffset->seconds(15.5), 5.0);
    ASSERT_EQ(ad.linear->tracking.size(), 3u);
    EXPECT_EQ(ad.linear->tracking[1].event, "firstQuartile");
    EXPECT_EQ(ad.linear->tracking[1].url, "http://t.example/q1");
    EXPECT_EQ(ad.linear->clickThrough, "https://shop.example/app");
    EXPECT_EQ(ad.linear->clickTracking, std::vector<std::string>{"http://t.example/click"});
    // Parsing keeps the streaming entry too, since judging what can be played belongs to
    // chooseMediaFile.
    ASSERT_EQ(ad.linear->mediaFiles.size(), 3u);
    EXPECT_EQ(ad.linear->mediaFiles[1].bitrate, 500);
    ASSERT_EQ(ad.images.size(), 1u);
    // The relative address is kept as written and needs resolveAddress with the address of the
    // response as its base.
    EXPECT_EQ(ad.images[0].url, "banner.png");
    EXPECT_EQ(ad.images[0].type, "image/png");
    EXPECT_EQ(ad.images[0].width, 320);
    EXPECT_EQ(ad.images[0].clickThrough, "https://shop.example/banner");
}

TEST(VastParse, WrappersEmptyResponsesAndNonLinearPictures) {
    const ParseResult wrapper = parse(R"(<VAST version="2.0"><Ad id="w"><Wrapper>
        <VASTAdTagURI><![CDATA[ http://ads.example/next.xml ]]></VASTAdTagURI>
        <Impression>http://t.example/w-imp</Impression>
        <Creatives><Creative><Linear><TrackingEvents>
          <Tracking event="midpoint">http://t.example/w-mid</Tracking>
        </TrackingEvents></Linear></Creative></Creatives>
      </Wrapper></Ad></VAST>)");
    ASSERT_TRUE(wrapper.document) << wrapper.error;
    // at() throws on an empty list, so a missing ad fails the test instead of reading past the
    // end.
    const Ad& ad = wrapper.document->ads.at(0);
    EXPECT_TRUE(ad.isWrapper);
    EXPECT_EQ(ad.adTagUri, "http://ads.example/next.xml");
    ASSERT_TRUE(ad.linear);  // a wrapper's Linear carries tracking only, no Duration needed
    EXPECT_EQ(ad.linear->tracking.at(0).event, "midpoint");

    const ParseResult empty =
        parse(R"(<VAST version="3.0"><Error>http://t.example/e?c=[ERRORCODE]</Error></VAST>)");
    // A response without ads is valid, not a parse error. Its Error address sits directly under
    // the root and so lands in the document's own list.
    ASSERT_TRUE(empty.document);
    EXPECT_TRUE(empty.document->ads.empty());
    EXPECT_EQ(empty.document->errors.size(), 1u);

    const ParseResult picture = parse(R"(<VAST version="3.0"><Ad><InLine><Creatives><Creative>
        <NonLinearAds><NonLinear width="640" height="100">
          <StaticResource creativeType="image/jpeg">http://m.example/b.jpg</StaticResource>
          <NonLinearClickThrough>https://shop.example/</NonLinearClickThrough>
        </NonLinear></NonLinearAds></Creative></Creatives></InLine></Ad></VAST>)");
    ASSERT_TRUE(picture.document) << picture.error;
    EXPECT_FALSE(picture.document->ads.at(0).linear);
    // NonLinear pictures go into the same images list as companions, so code showing pictures need
    // not know which element they came from.
    EXPECT_EQ(picture.document->ads.at(0).images.at(0).url, "http://m.example/b.jpg");
    EXPECT_EQ(picture.document->ads.at(0).images.at(0).height, 100);
}

TEST(VastParse, AdPodsPlayInSequenceOrder) {
    const ParseResult pod = parse(R"(<VAST version="3.0">
        <Ad id="solo"><InLine><Impression>x</Impression></InLine></Ad>
        <Ad id="second" sequence="2"><InLine/></Ad>
        <Ad id="first" sequence="1"><InLine/></Ad></VAST>)");
    ASSERT_TRUE(pod.document) << pod.error;
    // The order in the text is solo, second, first. Numbered ads are sorted by sequence, and the
    // one without a number goes behind them.
    ASSERT_EQ(pod.document->ads.size(), 3u);
    EXPECT_EQ(pod.document->ads[0].id, "first");
    EXPECT_EQ(pod.document->ads[1].id, "second");
    EXPECT_EQ(pod.document->ads[2].id, "solo");
}

TEST(VastParse, BadResponsesAreRefusedWithTheirCode) {
    // The codes separate three stages: text that is not well-formed XML, XML with the wrong
    // structure, and a version that is missing or not supported. Structure errors include an Ad
    // with neither InLine nor Wrapper, a Wrapper without a tag address and an unreadable Duration.
    // An empty InLine is not among them, as the sequence test above parses one.
    const std::pair<const char*, ErrorCode> cases[] = {
        {"", ErrorCode::XmlParsing},
        {"<VAST version=\"3.0\"><Ad>", ErrorCode::XmlParsing},
        {"{\"json\": true}", ErrorCode::XmlParsing},
        {"<html><body>502</body></html>", ErrorCode::SchemaValidation},
        {"<VAST version=\"3.0\"><Ad id=\"x\"/></VAST>", ErrorCode::SchemaValidation},
        {"<VAST version=\"3.0\"><Ad><Wrapper/></Ad></VAST>", ErrorCode::SchemaValidation},
        {"<VAST version=\"3.0\"><Ad><InLine><Creatives><Creative><Linear>"
         "<Duration>soon</Duration></Linear></Creative></Creatives></InLine></Ad></VAST>",
         ErrorCode::SchemaValidation},
        {"<VAST version=\"1.0\"/>", ErrorCode::UnsupportedVersion},
        {"<VAST version=\"5.0\"/>", ErrorCode::UnsupportedVersion},
        {"<VAST/>", ErrorCode::UnsupportedVersion},
    };
    for (const auto& [xml, code] : cases) {
        const ParseResult result = parse(xml);
        EXPECT_FALSE(result.document) << xml;
        EXPECT_EQ(result.code, code) << xml << ": " << result.error;
        EXPECT_FALSE(result.error.empty()) << xml;
    }
}

TEST(VastOffsets, ClockTimesAndPercentages) {
    // Clock times become seconds, so 01:02:03.250 is 3600 + 120 + 3.25 = 3723.25. For percentages
    // the value is the number before the sign, not a time. Minutes above 59, percentages outside 0
    // to 100 and a bare number without colons are refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"00:00:05", 5.0},
        {"01:02:03.250", 3723.25},
        {" 00:00:30 ", 30.0},
        {"25%", 25.0},
        {"100%", 100.0},
        {"101%", std::nullopt},
        {"00:61:00", std::nullopt},
        {"5", std::nullopt},
        {"", std::nullopt},
        {"-1%", std::nullopt},
        {"00:00:aa", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto offset = parseOffset(text);
        // This has to be an ASSERT: it ends the test on a mismatch, so *expected below is read
        // only when it holds a value.
        ASSERT_EQ(offset.has_value(), expected.has_value()) << text;
        if (offset) {
            EXPECT_DOUBLE_EQ(offset->value, *expected) << text;
        }
    }
    // A percentage turns into a time only against a duration: 50% of 20 seconds is 10.
    EXPECT_DOUBLE_EQ(parseOffset("50%")->seconds(20.0), 10.0);
}

TEST(VastMedia, ProgressiveDecodableFileClosestToTheScreen) {
    // The first two entries match a 540x960 screen exactly but are ruled out by delivery and by
    // type, which shows that a fitting size never makes up for a file that cannot be played.
    const std::vector<MediaFile> files = {
        {"hls", "streaming", "video/mp4", "", 540, 960, 0},
        {"flash", "progressive", "video/x-flv", "", 540, 960, 0},
        {"small", "progressive", "video/mp4", "", 270, 480, 0},
        {"large", "progressive", "video/webm", "", 1080, 1920, 0},
    };
    // The screen has 518,400 pixels, small 129,600 and large 2,073,600. As a ratio both are a
    // factor of four away, so any change to the measure of closeness must still put small first.
    EXPECT_EQ(chooseMediaFile(files, 540, 960)->url, "small");  // 1/4 the area beats 4 times
    EXPECT_EQ(chooseMediaFile(files, 1080, 1920)->url, "large");
    // Null is the answer both when no entry is playable and when the list is empty, so callers
    // have to check before using the result.
    EXPECT_EQ(chooseMediaFile({files[0], files[1]}, 540, 960), nullptr);
    EXPECT_EQ(chooseMediaFile({}, 540, 960), nullptr);
}

TEST(VastMacros, ErrorCodeTimestampAndCacheBusterAreFilledIn) {
    // The time is in seconds since 1970 and lies beyond the signed 32-bit limit of 2,147,483,647,
    // so it must be carried in a wider type. Its colons are escaped as %3A for use in a query, the
    // cache buster is padded to eight digits, and an unknown macro stays as it is.
    EXPECT_EQ(fillMacros("http://t/e?c=[ERRORCODE]&t=[TIMESTAMP]&cb=[CACHEBUSTING]&x=[OTHER]",
                         ErrorCode::NoAd, 2'200'000'000, 42),
              "http://t/e?c=303&t=2039-09-18T23%3A06%3A40.000Z&cb=00000042&x=[OTHER]");
    // Without an error code the macro is left in place rather than replaced by an empty text.
    EXPECT_EQ(fillMacros("http://t/s?c=[ERRORCODE]", std::nullopt, 0, 1),
              "http://t/s?c=[ERRORCODE]");
}

TEST(VastAddresses, ReferencesResolveAgainstTheResponse) {
    // Each row holds base, reference and expected result. A plain reference replaces everything
    // after the base's last slash, query included; one starting with a slash keeps only scheme and
    // host; a full address ignores the base.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"file:///opt/content/ads/rewarded.xml", "video.mp4", "file:///opt/content/ads/video.mp4"},
        {"http://a.example/x/tag.xml?u=1", "m/v.mp4", "http://a.example/x/m/v.mp4"},
        {"http://a.example/x/tag.xml", "/root.mp4", "http://a.example/root.mp4"},
        {"http://a.example/x/tag.xml", "https://cdn.example/v.mp4", "https://cdn.example/v.mp4"},
    };
    for (const auto& [base, reference, expected] : cases)
        EXPECT_EQ(resolveAddress(base, reference), expected);
}

}  // namespace
}  // namespace engine::vast
