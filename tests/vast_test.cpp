/*
 * Checks how VAST ad responses are parsed and how the parsed data is used afterwards. parse turns
 * XML text into a document or an error with a code; a document holds the usable ads in playing
 * order and the rejected ones beside them. The remaining tests cover the helpers that work on such
 * values: time offsets, the choice of a media file, macros in tracking addresses and relative
 * addresses. They are called separately here, so parsed addresses still contain their macros and
 * are not resolved.
 */
#include "engine/services/vast.h"

#include <gtest/gtest.h>

namespace engine::vast {
namespace {

// A complete inline ad with a linear video and a companion banner. Some addresses are in CDATA and
// some are plain text, and the impression has spaces around it. In the Error element the first of
// the three closing brackets belongs to the macro, and the other two end the CDATA section.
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
    // The spaces inside the CDATA are trimmed, while the macro stays in place for fillMacros.
    EXPECT_EQ(ad.impressions, std::vector<std::string>{"http://t.example/imp?ts=[TIMESTAMP]"});
    EXPECT_EQ(ad.errors, std::vector<std::string>{"http://t.example/err?c=[ERRORCODE]"});
    ASSERT_TRUE(ad.linear);
    EXPECT_DOUBLE_EQ(ad.linear->duration, 15.5);
    ASSERT_TRUE(ad.linear->skipOffset);
    // A clock offset gives the same time whatever duration is passed; only a percentage depends on
    // it.
    EXPECT_DOUBLE_EQ(ad.linear->skipOffset->seconds(15.5), 5.0);
    ASSERT_EQ(ad.linear->tracking.size(), 3u);
    EXPECT_EQ(ad.linear->tracking[1].event, "firstQuartile");
    EXPECT_EQ(ad.linear->tracking[1].url, "http://t.example/q1");
    EXPECT_EQ(ad.linear->clickThrough, "https://shop.example/app");
    EXPECT_EQ(ad.linear->clickTracking, std::vector<std::string>{"http://t.example/click"});
    // Parsing keeps the streaming file too, since filtering is left to chooseMediaFile. Index 1 is
    // the small MP4, the one with a bitrate.
    ASSERT_EQ(ad.linear->mediaFiles.size(), 3u);
    EXPECT_EQ(ad.linear->mediaFiles[1].bitrate, 500);
    // The companion's picture is listed among the ad's images, with its address still relative as
    // written.
    ASSERT_EQ(ad.images.size(), 1u);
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
    // Using at(0) throws on an empty list, so a missing ad fails the test instead of reading out
    // of bounds.
    const Ad& ad = wrapper.document->ads.at(0);
    EXPECT_TRUE(ad.isWrapper);
    EXPECT_EQ(ad.adTagUri, "http://ads.example/next.xml");
    ASSERT_TRUE(ad.linear);  // a wrapper's Linear carries tracking only, no Duration needed
    EXPECT_EQ(ad.linear->tracking.at(0).event, "midpoint");

    // A response without ads is a valid document and not a parse error. Its own Error address is
    // kept on the document, as there is no ad to hold it.
    const ParseResult empty =
        parse(R"(<VAST version="3.0"><Error>http://t.example/e?c=[ERRORCODE]</Error></VAST>)");
    ASSERT_TRUE(empty.document);
    EXPECT_TRUE(empty.document->ads.empty());
    EXPECT_EQ(empty.document->errors.size(), 1u);

    // A NonLinear picture ends up in the same image list as a companion does, and the ad has no
    // linear part.
    const ParseResult picture = parse(R"(<VAST version="3.0"><Ad><InLine><Creatives><Creative>
        <NonLinearAds><NonLinear width="640" height="100">
          <StaticResource creativeType="image/jpeg">http://m.example/b.jpg</StaticResource>
          <NonLinearClickThrough>https://shop.example/</NonLinearClickThrough>
        </NonLinear></NonLinearAds></Creative></Creatives></InLine></Ad></VAST>)");
    ASSERT_TRUE(picture.document) << picture.error;
    EXPECT_FALSE(picture.document->ads.at(0).linear);
    EXPECT_EQ(picture.document->ads.at(0).images.at(0).url, "http://m.example/b.jpg");
    EXPECT_EQ(picture.document->ads.at(0).images.at(0).height, 100);
}

TEST(VastParse, AdPodsPlayInSequenceOrder) {
    // The ads are deliberately out of order. Those with a sequence number come first, sorted by
    // it, and the one without a number moves from the front to the end.
    const ParseResult pod = parse(R"(<VAST version="3.0">
        <Ad id="solo"><InLine><Impression>x</Impression></InLine></Ad>
        <Ad id="second" sequence="2"><InLine/></Ad>
        <Ad id="first" sequence="1"><InLine/></Ad></VAST>)");
    ASSERT_TRUE(pod.document) << pod.error;
    ASSERT_EQ(pod.document->ads.size(), 3u);
    EXPECT_EQ(pod.document->ads[0].id, "first");
    EXPECT_EQ(pod.document->ads[1].id, "second");
    EXPECT_EQ(pod.document->ads[2].id, "solo");
}

TEST(VastParse, BadResponsesAreRefusedWithTheirCode) {
    // Text that is not well-formed XML, including empty text and JSON, is a parsing error. The
    // HTML page is well-formed but has the wrong root, so it fails the schema check. A VAST root
    // whose version is too old, too new or absent is an unsupported version.
    const std::pair<const char*, ErrorCode> cases[] = {
        {"", ErrorCode::XmlParsing},
        {"<VAST version=\"3.0\"><Ad>", ErrorCode::XmlParsing},
        {"{\"json\": true}", ErrorCode::XmlParsing},
        {"<html><body>502</body></html>", ErrorCode::SchemaValidation},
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

TEST(VastParse, ABrokenAdIsDroppedAloneWithItsErrorAddresses) {
    // The first three ads are unusable: one has neither InLine nor Wrapper, one wrapper has no
    // VASTAdTagURI, and one Duration is not a time. The other two must survive next to them.
    const ParseResult result = parse(R"(<VAST version="4.2">
        <Ad id="empty"/>
        <Ad id="no-tag"><Wrapper><Error>http://t/no-tag</Error></Wrapper></Ad>
        <Ad id="bad-duration"><InLine><Error>http://t/bad</Error><Creatives><Creative><Linear>
          <Duration>soon</Duration></Linear></Creative></Creatives></InLine></Ad>
        <Ad id="good"><InLine><AdServingId>serve-1</AdServingId><Creatives><Creative>
          <NonLinearAds><NonLinear/></NonLinearAds></Creative></Creatives></InLine></Ad>
        <Ad id="w"><Wrapper followAdditionalWrappers="false" allowMultipleAds="true"
          fallbackOnNoAd="true"><VASTAdTagURI>http://a/next</VASTAdTagURI>
          <ViewableImpression><Viewable>http://t/v</Viewable><NotViewable>http://t/nv</NotViewable>
          <ViewUndetermined>http://t/vu</ViewUndetermined></ViewableImpression>
          <Creatives><Creative><Linear><TrackingEvents>
            <Tracking event="progress" offset="00:00:02">http://t/p2</Tracking>
            <Tracking event="progress" offset="10%">http://t/p10</Tracking>
            <Tracking event="progress">http://t/never</Tracking>
          </TrackingEvents></Linear></Creative></Creatives></Wrapper></Ad></VAST>)");
    ASSERT_TRUE(result.document) << result.error;
    const Document& doc = *result.document;
    ASSERT_EQ(doc.rejected.size(), 3u);
    // Rejected ads keep the order of the response. Their Error addresses are retained so that the
    // failure can still be reported; index 0 is the empty ad, which has none.
    EXPECT_EQ(doc.rejected[1].errors, std::vector<std::string>{"http://t/no-tag"});
    EXPECT_EQ(doc.rejected[2].errors, std::vector<std::string>{"http://t/bad"});
    EXPECT_NE(doc.rejected[2].reason.find("Duration"), std::string::npos);
    ASSERT_EQ(doc.ads.size(), 2u);
    // The NonLinear element is empty, without any resource, but its presence is still recorded.
    EXPECT_TRUE(doc.ads[0].hasNonLinear);
    EXPECT_FALSE(doc.ads[0].linear);
    EXPECT_EQ(doc.ads[0].adServingId, "serve-1");
    const Ad& wrapper = doc.ads[1];
    // Each of the three attributes is set to the opposite of its default, which the plain wrapper
    // at the end checks.
    EXPECT_FALSE(wrapper.followAdditionalWrappers);
    EXPECT_TRUE(wrapper.allowMultipleAds);
    EXPECT_TRUE(wrapper.fallbackOnNoAd);
    EXPECT_EQ(wrapper.viewable.viewable, std::vector<std::string>{"http://t/v"});
    EXPECT_EQ(wrapper.viewable.notViewable, std::vector<std::string>{"http://t/nv"});
    EXPECT_EQ(wrapper.viewable.undetermined, std::vector<std::string>{"http://t/vu"});
    ASSERT_EQ(wrapper.linear->tracking.size(), 2u);  // a progress without offset is never due
    EXPECT_DOUBLE_EQ(wrapper.linear->tracking[0].offset->seconds(30.0), 2.0);
    // 10% of a 30 second video is 3 seconds.
    EXPECT_DOUBLE_EQ(wrapper.linear->tracking[1].offset->seconds(30.0), 3.0);
    // The defaults of a wrapper without the attributes.
    const ParseResult plain = parse(
        R"(<VAST version="4.0"><Ad><Wrapper><VASTAdTagURI>x</VASTAdTagURI></Wrapper></Ad></VAST>)");
    ASSERT_TRUE(plain.document);
    EXPECT_TRUE(plain.document->ads[0].followAdditionalWrappers);
    EXPECT_FALSE(plain.document->ads[0].allowMultipleAds);
    EXPECT_FALSE(plain.document->ads[0].fallbackOnNoAd);
}

TEST(VastOffsets, ClockTimesAndPercentages) {
    // Hours, minutes and seconds add up, so 01:02:03.250 is 3600 + 120 + 3.25 = 3723.25.
    // Percentages are kept as written, 25 and not 0.25, and must lie between 0 and 100. Minutes
    // and seconds stop below 60, surrounding spaces are ignored, and a bare number is no offset.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"00:00:05", 5.0},
        {"01:02:03.250", 3723.25},
        {" 00:00:30 ", 30.0},
        {"25%", 25.0},
        {"100%", 100.0},
        {"101%", std::nullopt},
        {"00:61:00", std::nullopt},
        {"00:59:59.999", 3599.999},
        {"00:60:00", std::nullopt},
        {"00:00:60", std::nullopt},
        {"5", std::nullopt},
        {"", std::nullopt},
        {"-1%", std::nullopt},
        {"00:00:aa", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto offset = parseOffset(text);
        // This assertion leaves the test on a mismatch, so expected surely has a value when it is
        // dereferenced below.
        ASSERT_EQ(offset.has_value(), expected.has_value()) << text;
        if (offset) {
            EXPECT_DOUBLE_EQ(offset->value, *expected) << text;
        }
    }
    EXPECT_DOUBLE_EQ(parseOffset("50%")->seconds(20.0), 10.0);
}

TEST(VastMedia, ProgressiveDecodableFileClosestToTheScreen) {
    // The first three files match a 540x960 screen exactly but are ruled out in turn by streaming
    // delivery, the Flash type and the VPAID framework. That leaves small and large, which differ
    // only in size and format.
    const std::vector<MediaFile> files = {
        {"hls", "streaming", "video/mp4", "", "", 540, 960, 0},
        {"flash", "progressive", "video/x-flv", "", "", 540, 960, 0},
        {"vpaid", "progressive", "video/mp4", "", "VPAID", 540, 960, 0},
        {"small", "progressive", "video/mp4", "", "", 270, 480, 0},
        {"large", "progressive", "video/webm", "", "", 1080, 1920, 0},
    };
    // The screen has 518400 pixels, small has 129600 and large 2073600. As a ratio both are off by
    // a factor of 4, but in pixels small is nearer, 388800 away against 1555200.
    EXPECT_EQ(chooseMediaFile(files, 540, 960)->url, "small");  // 1/4 the area beats 4 times
    EXPECT_EQ(chooseMediaFile(files, 1080, 1920)->url, "large");
    // Ad code (VPAID or any other framework) is not plain media, however well it fits.
    EXPECT_EQ(chooseMediaFile({files[0], files[1], files[2]}, 540, 960), nullptr);
    // With no candidates the answer is null, so a caller has to check before using the result.
    EXPECT_EQ(chooseMediaFile({}, 540, 960), nullptr);
}

TEST(VastMacros, ListedMacrosGetTheirValueOrUnknownOrWithheldAndOthersStay) {
    MacroValues macros;
    // The timestamp is in milliseconds. Its 2200000000 seconds exceed a signed 32-bit integer, so
    // the date in 2039 also shows that the conversion uses a wider type.
    macros.set("ERRORCODE", "303").set("TIMESTAMP", macroTimestamp(2'200'000'000'123));
    macros.set("CACHEBUSTING", "00000042").set("LIMITADTRACKING", "0");
    // A macro can hold a list: each entry is percent-encoded on its own, and the commas between
    // them stay plain.
    macros.values["MEDIAMIME"] = {"video/mp4", "video/webm"};
    // An empty list is a known value and becomes empty text, unlike a macro that has no value at
    // all.
    macros.values["APIFRAMEWORKS"] = {};
    macros.withheld = {"IFA"};
    // Covers the remaining outcomes: IFA is withheld and gives -2, DEVICEUA is a listed macro
    // without a value and gives -1, and OTHER is not listed and stays untouched. In the doubled
    // brackets only the inner pair is replaced, and a lone opening bracket at the end is copied as
    // it is.
    EXPECT_EQ(fillMacros("http://t/e?c=[ERRORCODE]&t=[TIMESTAMP]&cb=[CACHEBUSTING]"
                         "&lat=[LIMITADTRACKING]&mime=[MEDIAMIME]&api=[APIFRAMEWORKS]&ifa=[IFA]"
                         "&ua=[DEVICEUA]&x=[OTHER]&y=[[CACHEBUSTING]]&z=[",
                         macros),
              "http://t/e?c=303&t=2039-09-18T23%3A06%3A40.123Z&cb=00000042&lat=0"
              "&mime=video%2Fmp4,video%2Fwebm&api=&ifa=-2&ua=-1&x=[OTHER]&y=[00000042]&z=[");
    // Zero is the epoch itself and shows that the milliseconds are written even when they are
    // zero.
    EXPECT_EQ(macroTimestamp(0), "1970-01-01T00:00:00.000Z");
}

TEST(VastAddresses, ReferencesResolveAgainstTheResponse) {
    // A relative reference replaces the last path segment of the base, and the base's query is
    // dropped. A leading slash keeps only the scheme and host, and a reference with its own scheme
    // is returned unchanged.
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
