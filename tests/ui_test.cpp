#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/image/image_io.h"
#include "engine/input/input.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/font.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/image.h"
#include "engine/ui/outline.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen_overlay.h"
#include "engine/ui/scroll_list.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace engine {

// Records the pointer events of its object and counts calls of its "Bump" operation.
class UiProbe : public Component {
    // Being a component on the button's own object, it receives the pointer calls directly, while
    // "Bump" is reached through a button's onClick binding. The two paths are recorded apart, so a
    // test can tell a delivered click from a run binding.
    ENGINE_COMPONENT(UiProbe)
  public:
    std::vector<std::string> events;
    int bumps = 0;
    void onPointerDown() override { events.push_back("down"); }
    void onPointerUp() override { events.push_back("up"); }
    void onPointerClick() override { events.push_back("click"); }
};

ENGINE_REGISTER_COMPONENT(UiProbe) {
    type.operation("Bump", [](UiProbe& probe) { ++probe.bumps; });
}

namespace {

using Events = std::vector<std::string>;

// Compares each axis on its own, with the tolerance included, rather than the distance between the
// points.
bool near(Vec2 a, Vec2 b, float tolerance = 0.01f) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

// Total area of the triangles of a vertex list.
float area(const std::vector<UiVertex>& vertices) {
    // The absolute value makes the winding of a triangle irrelevant. Overlapping triangles count
    // twice, so a sum that matches the expected area also shows that pieces do not overlap.
    // Leftover vertices short of a triple are ignored.
    float sum = 0.0f;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const Vec2 a = vertices[i].position, b = vertices[i + 1].position,
                   c = vertices[i + 2].position;
        sum += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return sum;
}

Rect2 bounds(const std::vector<UiVertex>& vertices) {
    // Starts inside out, so the first vertex sets both corners. An empty list returns this
    // inverted rectangle, which fails comparison with a real one.
    Rect2 r{Vec2(1e9f), Vec2(-1e9f)};
    for (const UiVertex& v : vertices) {
        r.min = glm::min(r.min, v.position);
        r.max = glm::max(r.max, v.position);
    }
    return r;
}

class UiTest : public ::testing::Test {
  protected:
    UiTest() {
        input = engine.addSystem(std::make_unique<Input>());
        ui = engine.addSystem(std::make_unique<UiSystem>());
        canvas = engine.world().createObject("Canvas");
        canvas->addComponent<UiCanvas>();
        Log::addSink(log);
    }
    ~UiTest() override { Log::removeSink(log); }

    GameObject* element(const std::string& name, GameObject* parent, Vec2 anchorMin, Vec2 anchorMax,
                        Vec2 pivot, Vec2 sizeDelta, Vec2 position = Vec2(0.0f)) {
        // The parent is passed at creation, and sibling order follows creation order. The draw
        // order and popup tests rely on later siblings lying on top.
        GameObject* object =
            engine.world().createObject(name, parent ? &parent->transform() : &canvas->transform());
        auto* rect = object->addComponent<UiRect>();
        rect->anchorMin = anchorMin;
        rect->anchorMax = anchorMax;
        rect->pivot = pivot;
        rect->sizeDelta = sizeDelta;
        rect->anchoredPosition = position;
        return object;
    }
    // A centred element of `size` canvas units.
    GameObject* box(const std::string& name, Vec2 size, Vec2 position = Vec2(0.0f),
                    GameObject* parent = nullptr) {
        // With both anchors and the pivot at the middle, sizeDelta is the plain size and position
        // is the offset of the centre from the parent's centre, y upward.
        return element(name, parent, Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), size, position);
    }

    // One frame in which the pointer is at `position`, pressed or not.
    void frame(std::optional<bool> pressed = std::nullopt, Vec2 position = Vec2(0.0f)) {
        input->clearEdges();
        if (pressed) input->applyPointer(*pressed, position);
        engine.step(1.0f / 60.0f);
    }
    void tap(Vec2 position) {
        frame(true, position);
        frame(false, position);
    }
    Rect2 rectOf(const GameObject* object) const {
        const Rect2* r = ui->screenRect(*object);
        return r ? *r : Rect2{Vec2(-1.0f), Vec2(-1.0f)};
    }
    // Every vertex drawn this frame from batches sampling `image` (null: plain colour).
    std::vector<UiVertex> drawn(const Image* image = nullptr) const {
        std::vector<UiVertex> out;
        for (const UiBatch& b : ui->drawList().batches)
            if (b.image.get() == image) out.insert(out.end(), b.vertices.begin(), b.vertices.end());
        return out;
    }

    Engine engine;
    Input* input = nullptr;
    UiSystem* ui = nullptr;
    GameObject* canvas = nullptr;
    // Built by its initializer, which runs before the constructor's body, where it is handed to
    // the log.
    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
};

TEST_F(UiTest, AnchorsPivotsAndScaleFollowTheScreenSize) {
    // Top-left badge, a bottom bar stretched across the screen, and a corner child of a scaled
    // panel (local scale 2 about the panel's centre).
    GameObject* badge = element("Badge", nullptr, {0, 1}, {0, 1}, {0, 1}, {200, 100}, {20, -30});
    badge->addComponent<UiButton>();
    GameObject* bar = element("Bar", nullptr, {0, 0}, {1, 0}, {0.5f, 0}, {-40, 150}, {0, 10});
    GameObject* panel = box("Panel", {200, 200}, {100, 0});
    panel->transform().setLocalScale({2, 2, 1});
    GameObject* corner = element("Corner", panel, {1, 1}, {1, 1}, {1, 1}, {50, 50});

    struct Case {
        int width, height;
        Rect2 badge, bar, corner;
    };
    // 540x960 and 1080x1920 are the reference shape (scale 0.5 and 1); 800x960 is wider, so the
    // whole reference height fits (scale 0.5) and the bar gains width.
    const Case cases[] = {
        {540, 960, {{10, 895}, {110, 945}}, {{10, 5}, {530, 80}}, {{370, 530}, {420, 580}}},
        {1080,
         1920,
         {{20, 1790}, {220, 1890}},
         {{20, 10}, {1060, 160}},
         {{740, 1060}, {840, 1160}}},
        {800, 960, {{10, 895}, {110, 945}}, {{10, 5}, {790, 80}}, {{500, 530}, {550, 580}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        input->setScreenSize(c.width, c.height);
        const Vec2 inside = c.badge.min + Vec2(3.0f);
        const Vec2 outside = c.badge.max + Vec2(3.0f, 0.0f);
        frame(false, inside);
        EXPECT_TRUE(ui->isPointerOverUi());
        EXPECT_TRUE(near(rectOf(badge).min, c.badge.min) && near(rectOf(badge).max, c.badge.max));
        EXPECT_TRUE(near(rectOf(bar).min, c.bar.min) && near(rectOf(bar).max, c.bar.max));
        EXPECT_TRUE(near(rectOf(corner).min, c.corner.min) &&
                    near(rectOf(corner).max, c.corner.max));
        frame(false, outside);
        EXPECT_FALSE(ui->isPointerOverUi());
    }

    // Sizes in canvas units, settable at run time: the stretched bar keeps its width.
    auto* barRect = bar->getComponent<UiRect>();
    input->setScreenSize(540, 960);
    EXPECT_TRUE(near(barRect->size(), {1040, 150}));
    barRect->setSize({barRect->size().x, 300});
    EXPECT_TRUE(near(barRect->sizeDelta, {-40, 300}));
    frame();
    EXPECT_TRUE(near(rectOf(bar).min, {10, 5}) && near(rectOf(bar).max, {530, 155}));
}

TEST_F(UiTest, ElementsKeepClearOfScreenOverlaysOnTheEdgesTheyChoose) {
    // The strip's canvas has its own scale (360 units across 540 pixels) and is laid out after
    // the game's, yet the game's elements make room in the same frame.
    GameObject* overlayCanvas = engine.world().createObject("OverlayCanvas");
    auto* overlayScale = overlayCanvas->addComponent<UiCanvas>();
    overlayScale->referenceResolution = {360, 640};
    overlayScale->sortOrder = 900;
    GameObject* strip = engine.world().createObject("Strip", &overlayCanvas->transform());
    auto* stripRect = strip->addComponent<UiRect>();
    stripRect->sizeDelta = {360, 50};  // 75 pixels high
    auto* overlay = strip->addComponent<UiScreenOverlay>();

    // A top-left button keeping clear of the top, a panel stretched over the screen keeping
    // clear of both edges, a corner child of a full-screen menu keeping clear of the bottom, and
    // a top badge that does not opt in.
    GameObject* button = element("Button", nullptr, {0, 1}, {0, 1}, {0, 1}, {200, 100}, {20, -30});
    button->addComponent<UiKeepClearOfOverlays>()->bottom = false;
    GameObject* panel = element("Panel", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    panel->addComponent<UiKeepClearOfOverlays>();
    GameObject* menu = element("Menu", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    GameObject* corner = element("Corner", menu, {1, 0}, {1, 0}, {1, 0}, {100, 100}, {-10, 10});
    corner->addComponent<UiKeepClearOfOverlays>()->top = false;
    GameObject* badge = element("Badge", nullptr, {1, 1}, {1, 1}, {1, 1}, {100, 100});

    const Rect2 buttonAlone{{10, 895}, {110, 945}};
    const Rect2 cornerAlone{{485, 5}, {535, 55}};
    const Rect2 badgeAlone{{490, 910}, {540, 960}};
    struct Case {
        const char* name;
        std::optional<ScreenEdge> edge;  // none: the strip hidden
        OverlayInsets insets;
        Rect2 button, panel, corner;
    };
    const Case cases[] = {
        {"top",
         ScreenEdge::Top,
         {75, 0},
         {{10, 820}, {110, 870}},
         {{0, 0}, {540, 885}},
         cornerAlone},
        {"bottom",
         ScreenEdge::Bottom,
         {0, 75},
         buttonAlone,
         {{0, 75}, {540, 960}},
         {{485, 80}, {535, 130}}},
        {"hidden", std::nullopt, {0, 0}, buttonAlone, {{0, 0}, {540, 960}}, cornerAlone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        strip->setActive(c.edge.has_value());
        if (c.edge) {
            overlay->edge = *c.edge;
            const float y = *c.edge == ScreenEdge::Top ? 1.0f : 0.0f;
            stripRect->anchorMin = stripRect->anchorMax = stripRect->pivot = {0.5f, y};
        }
        frame();
        EXPECT_EQ(ui->overlayInsets(), c.insets);
        EXPECT_TRUE(near(rectOf(button).min, c.button.min) &&
                    near(rectOf(button).max, c.button.max));
        EXPECT_TRUE(near(rectOf(panel).min, c.panel.min) && near(rectOf(panel).max, c.panel.max));
        EXPECT_TRUE(near(rectOf(corner).min, c.corner.min) &&
                    near(rectOf(corner).max, c.corner.max));
        EXPECT_TRUE(near(rectOf(badge).min, badgeAlone.min) &&
                    near(rectOf(badge).max, badgeAlone.max));
    }

    // The moved button is pressed where it is drawn.
    strip->setActive(true);
    overlay->edge = ScreenEdge::Top;
    stripRect->anchorMin = stripRect->anchorMax = stripRect->pivot = {0.5f, 1.0f};
    auto* probe = button->addComponent<UiProbe>();
    button->addComponent<UiButton>();
    frame();
    tap({60, 930});  // where it sat without the strip: the strip is there now
    EXPECT_TRUE(probe->events.empty());
    tap({60, 845});
    EXPECT_EQ(probe->events, (Events{"down", "up", "click"}));
}

TEST(UiCanvasScale, ModesPickTheRatioThatKeepsThePortraitLayout) {
    struct Case {
        CanvasScaleMode mode;
        float match;
        Vec2 screen;
        float scale;
    };
    // Expand takes the smaller ratio: 1080x2340 gives 1 and about 1.22, 1600x1920 about 1.48 and
    // 1, so both scale by 1. Matching blends the ratios geometrically: 2 and 0.5 at one half make
    // 1, where a plain average would make 1.25.
    const Case cases[] = {
        {CanvasScaleMode::Expand, 0, {1080, 2340}, 1.0f},  // tall phone: width
        {CanvasScaleMode::Expand, 0, {1600, 1920}, 1.0f},  // wide window: height
        {CanvasScaleMode::MatchWidthOrHeight, 0, {800, 960}, 800.0f / 1080},
        {CanvasScaleMode::MatchWidthOrHeight, 1, {800, 960}, 0.5f},
        {CanvasScaleMode::MatchWidthOrHeight, 0.5f, {2160, 960}, 1.0f},  // 2 and 0.5 meet at 1
    };
    for (const Case& c : cases) {
        UiCanvas canvas;
        canvas.scaleMode = c.mode;
        canvas.match = c.match;
        EXPECT_NEAR(canvas.scaleFor(c.screen), c.scale, 1e-4f) << c.screen.x << "x" << c.screen.y;
    }
}

TEST(UiFont, DecodesUtf8AndReplacesMalformedBytes) {
    // Characters of one, two, three and four bytes, so each sequence length is decoded once in a
    // valid form.
    EXPECT_EQ(decodeUtf8("8÷2×3€😀"), U"8÷2×3€😀");
    EXPECT_EQ(decodeUtf8("a\xC3"), U"a\uFFFD");          // cut short
    // The three bytes become one replacement character, not three, and decoding resumes at the z.
    EXPECT_EQ(decodeUtf8("\xE0\x80\x80z"), U"\uFFFDz");  // overlong
    EXPECT_EQ(decodeUtf8("\xED\xA0\x80"), U"\uFFFD");    // surrogate
    // The literal is split because a hex escape takes in as many hex digits as follow, and b is
    // one. The byte cannot start a sequence, so it alone is replaced.
    EXPECT_EQ(decodeUtf8("\xFF"
                         "b"),
              U"\uFFFDb");
}

TEST(UiFont, MeasuresAndAlignsLaidOutText) {
    const std::shared_ptr<Font> font = Font::defaultFont();
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->hasGlyph(U'÷'));
    EXPECT_TRUE(font->hasGlyph(U'×'));

    EXPECT_GT(font->measureWidth("÷", 40), 10.0f);
    EXPECT_GT(font->measureWidth("WWWW", 40), font->measureWidth("iiii", 40));
    EXPECT_GT(font->measureWidth("8÷2", 40), font->measureWidth("82", 40));
    // Widths scale linearly with the size, with no rounding to whole pixels; layouts at different
    // canvas scales depend on that.
    EXPECT_NEAR(font->measureWidth("ab", 80), 2 * font->measureWidth("ab", 40), 1e-3f);
    // Kerning pulls A and V together.
    EXPECT_LT(font->measureWidth("AV", 40),
              font->measureWidth("A", 40) + font->measureWidth("V", 40) - 0.5f);
    // The width of a text with several lines is that of its widest line, not the sum.
    EXPECT_NEAR(font->measureWidth("long line\nab", 40), font->measureWidth("long line", 40),
                1e-3f);

    const Rect2 area{{0, 0}, {1000, 400}};
    const std::string text = "8 ÷ 2";
    const float width = font->measureWidth(text, 40);
    // The height of one line at size 40. The cases expect the same height for a different text, so
    // bounds come from the font's line metrics and not from the ink of the glyphs.
    const float ascentToDescent = font->layout("x", {40}, area).bounds.size().y;
    struct Case {
        TextAlignH h;
        TextAlignV v;
        float left, top;
    };
    // Y points up, so top alignment puts the upper bound at 400. For the bottom case the line
    // stands on 0 and its upper bound is one line height; for the middle case half a line lies
    // above 200.
    const Case cases[] = {
        {TextAlignH::Left, TextAlignV::Top, 0, 400},
        {TextAlignH::Center, TextAlignV::Middle, 500 - width / 2, 200 + ascentToDescent / 2},
        {TextAlignH::Right, TextAlignV::Bottom, 1000 - width, ascentToDescent},
    };
    for (const Case& c : cases) {
        TextStyle style;
        style.size = 40;
        style.alignH = c.h;
        style.alignV = c.v;
        const TextLayout layout = font->layout(text, style, area);
        ASSERT_EQ(layout.glyphs.size(), 3u);  // spaces leave no quad
        EXPECT_NEAR(layout.bounds.min.x, c.left, 1e-3f);
        EXPECT_NEAR(layout.bounds.max.x, c.left + width, 1e-3f);
        EXPECT_NEAR(layout.bounds.max.y, c.top, 1e-3f);
        // The ÷ sits between the digits, inside the lines' bounds.
        const Rect2 divide = layout.glyphs[1].box;
        // The spaces still advance the pen although they have no quad, which leaves clear gaps on
        // both sides of the sign.
        EXPECT_GT(divide.min.x, layout.glyphs[0].box.max.x);
        EXPECT_LT(divide.max.x, layout.glyphs[2].box.min.x);
        EXPECT_GE(divide.min.y, layout.bounds.min.y);
        EXPECT_LE(divide.max.y, layout.bounds.max.y);
    }

    TextStyle wrapped;
    wrapped.size = 40;
    wrapped.wrap = true;
    // One unit more than the longest word: each word fits on a line, but no two of them do, so the
    // text breaks at both spaces.
    const float oneWord = font->measureWidth("three", 40);
    const TextLayout lines = font->layout("one two three", wrapped, {{0, 0}, {oneWord + 1, 400}});
    EXPECT_EQ(lines.lineCount, 3);
    // Three lines are one full line height plus two line advances; the last line adds no spacing
    // below it.
    EXPECT_NEAR(lines.bounds.size().y, ascentToDescent + 2 * font->lineHeight(40), 1e-3f);
}

TEST(UiFont, RasterisesGlyphsIntoTheAtlasOnDemand) {
    const std::shared_ptr<Font> font = Font::defaultFont();
    ASSERT_TRUE(font);
    // The reference stays on the font's atlas, so version can be compared before and after a
    // layout. The version rises when pixels are added, which tells users of the image that it
    // changed.
    const Image& atlas = *font->atlas();
    const uint32_t before = atlas.version;
    // No other test here uses size 77, so a test that ran earlier in the process has not already
    // put this glyph into the atlas at that size.
    const TextLayout layout = font->layout("÷", {77}, {{0, 0}, {100, 100}});
    ASSERT_EQ(layout.glyphs.size(), 1u);
    EXPECT_GT(atlas.version, before);
    // The quad's texels carry coverage; the atlas is white with coverage in alpha.
    const GlyphQuad& g = layout.glyphs[0];
    int covered = 0;
    // uvMax belongs to the upper corner of the quad, and v grows down the rows of the image, so
    // the rows run from uvMax.y to uvMin.y.
    for (int y = int(g.uvMax.y * atlas.height); y < int(g.uvMin.y * atlas.height); ++y)
        for (int x = int(g.uvMin.x * atlas.width); x < int(g.uvMax.x * atlas.width); ++x) {
            const uint8_t* px = &atlas.rgba[(size_t(y) * size_t(atlas.width) + size_t(x)) * 4];
            // The bitwise and of the three channels is 255 just when each of them is 255.
            EXPECT_EQ(px[0] & px[1] & px[2], 255);
            covered += px[3] > 128;
        }
    // Also fails if the texture rectangle is empty and the loops above never run.
    EXPECT_GT(covered, 50);
    // Laying out the same glyph again adds nothing.
    const uint32_t after = atlas.version;
    font->layout("÷÷", {77}, {{0, 0}, {100, 100}});
    EXPECT_EQ(atlas.version, after);

    std::string error;
    // Thirteen bytes with no font in them: the loader has to refuse them, return null and name the
    // given file in the error.
    EXPECT_FALSE(Font::fromBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "bad.ttf", error));
    EXPECT_EQ(error, "bad.ttf: not a TrueType font");
    EXPECT_FALSE(Font::load("/nonexistent/font.ttf", error));
    EXPECT_EQ(error, "/nonexistent/font.ttf: cannot open font file");
}

TEST_F(UiTest, TextLabelsDrawFromTheFontAtlasWithOptionalOutline) {
    GameObject* label = box("Label", {600, 200});
    auto* text = label->addComponent<UiText>();
    text->text = "×2";
    text->fontSize = 80;
    frame();
    const Image* atlas = Font::defaultFont()->atlas().get();
    const std::vector<UiVertex> plain = drawn(atlas);
    // A glyph is a quad of two triangles, six vertices, and text is found by its atlas image,
    // apart from plain colour batches.
    ASSERT_EQ(plain.size(), 12u);  // two glyphs
    const Rect2 drawnBounds = bounds(plain);
    EXPECT_NEAR(drawnBounds.center().x, 270.0f, 3.0f);  // centred in the 540-pixel screen
    EXPECT_LT(drawnBounds.size().y, 80 * 0.5f);         // 80 units at half scale

    text->outline = true;
    frame();
    const std::vector<UiVertex> outlined = drawn(atlas);
    // The outline is eight shifted copies of the text below the text itself: nine times 12
    // vertices, 108 in all.
    ASSERT_EQ(outlined.size(), 9 * 12u);
    EXPECT_EQ(outlined.back().color, text->color);  // the text itself is drawn last, on top
    EXPECT_EQ(outlined.front().color, text->outlineColor);

    label->setActive(false);
    frame();
    EXPECT_TRUE(drawn(atlas).empty());
}

TEST_F(UiTest, FillAmountCoversTheExpectedShare) {
    // 400x200 units: 200x100 pixels centred on (270, 480).
    GameObject* object = box("Fill", {400, 200});
    auto* image = object->addComponent<UiImage>();
    const Rect2 full{{170, 430}, {370, 530}};
    struct Case {
        FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        float share;
        Rect2 covered;  // bounding box of what is drawn
    };
    // Worked in pixels: from the right a quarter covers 370 - 50 = 320 onward, from the top 0.3
    // covers 530 - 30 = 500 upward. Radial sweeps share out area, not true angle: 0.375 from the
    // left is the top left quarter plus an eighth that ends exactly in the corner, although the
    // box is twice as wide as high. A true 45 degrees would stop at x = 320. An amount above 1
    // counts as 1, and None ignores it.
    const Case cases[] = {
        {FillMethod::None, 0, true, 0.3f, 1.0f, full},
        {FillMethod::Horizontal, 0, true, 0.5f, 0.5f, {{170, 430}, {270, 530}}},
        {FillMethod::Horizontal, 1, true, 0.25f, 0.25f, {{320, 430}, {370, 530}}},
        {FillMethod::Vertical, 1, true, 0.3f, 0.3f, {{170, 500}, {370, 530}}},
        {FillMethod::Radial, 0, true, 0.25f, 0.25f, {{170, 430}, {270, 480}}},    // bottom-left
        {FillMethod::Radial, 0, false, 0.25f, 0.25f, {{270, 430}, {370, 480}}},   // bottom-right
        {FillMethod::Radial, 2, true, 0.5f, 0.5f, {{270, 430}, {370, 530}}},      // right half
        {FillMethod::Radial, 3, true, 0.375f, 0.375f, {{170, 480}, {370, 530}}},  // up to top-right
        {FillMethod::Radial, 0, true, 1.0f, 1.0f, full},
        {FillMethod::Horizontal, 0, true, 1.7f, 1.0f, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.method) << " origin " << c.origin << " amount " << c.amount);
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        image->fillClockwise = c.clockwise;
        image->fillAmount = c.amount;
        frame();
        const std::vector<UiVertex> v = drawn();
        // The area is checked besides the bounding box because a radial sweep can have the right
        // box with the wrong shape.
        EXPECT_NEAR(area(v), c.share * 200 * 100, 1.0f);
        const Rect2 b = bounds(v);
        EXPECT_TRUE(near(b.min, c.covered.min, 0.05f) && near(b.max, c.covered.max, 0.05f))
            << b.min.x << "," << b.min.y << " " << b.max.x << "," << b.max.y;
    }

    // Texture coordinates follow the fill: the left half shows the picture's left half.
    image->picture = std::make_shared<Image>();
    image->fillMethod = FillMethod::Horizontal;
    image->fillOrigin = 0;
    image->fillAmount = 0.5f;
    frame();
    // Starts at 0, so a picture that is not drawn at all fails the comparison below as well.
    float maxU = 0.0f;
    for (const UiVertex& v : drawn(image->picture.get()))
        maxU = std::max(maxU, v.uv.x);
    EXPECT_FLOAT_EQ(maxU, 0.5f);

    for (FillMethod method : {FillMethod::Horizontal, FillMethod::Vertical, FillMethod::Radial}) {
        image->fillMethod = method;
        image->fillAmount = 0.0f;
        frame();
        // A zero fill leaves no batch behind, not even an empty one.
        EXPECT_TRUE(ui->drawList().batches.empty()) << int(method);
    }
}

TEST_F(UiTest, SliderShowsItsClampedValueOnTheFill) {
    GameObject* object = box("Slider", {400, 40});
    auto* slider = object->addComponent<UiSlider>();
    // Anchored to all four edges with no extra size, the fill takes the slider's own rectangle:
    // 400x40 units, 200x20 pixels.
    GameObject* fillObject = element("Fill", object, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    slider->fill = fillObject->addComponent<UiImage>();
    slider->fill->fillMethod = FillMethod::Horizontal;

    struct Case {
        float min, max;
        bool whole;
        float set, value, fill;
    };
    // The fill is the value's share of the range: 75 in 50..150 gives 25 / 100 = 0.25. Out of
    // range values are clamped before that. An empty range gives fill 0 instead of dividing by
    // zero.
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f, 0.25f}, {0, 100, false, 150, 100, 1.0f},
        {0, 100, false, -5, 0, 0.0f},       {50, 150, false, 75, 75, 0.25f},
        {0, 10, true, 2.5f, 2, 0.2f},  // halves go to the even neighbour
        {0, 10, true, 3.5f, 4, 0.4f},       {0, 10, true, 6.7f, 7, 0.7f},
        {5, 5, false, 9, 5, 0.0f},  // empty range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " set " << c.set);
        slider->minValue = c.min;
        slider->maxValue = c.max;
        slider->wholeNumbers = c.whole;
        slider->setValue(c.set);
        // The value is right as soon as it is set, while the fill image is read after a frame.
        EXPECT_FLOAT_EQ(slider->value, c.value);
        frame();
        EXPECT_FLOAT_EQ(slider->fill->fillAmount, c.fill);
        // The slider object has no image of its own, so the drawn area is the fill's: 0.25 gives
        // 1000 square pixels.
        EXPECT_NEAR(area(drawn()), c.fill * 200 * 20, 0.5f);
    }
    // A value written straight into the field (as content does) is clamped when shown.
    slider->minValue = 0;
    slider->maxValue = 1;
    slider->wholeNumbers = false;
    slider->value = 3;
    frame();
    EXPECT_FLOAT_EQ(slider->fill->fillAmount, 1.0f);
}

TEST_F(UiTest, ButtonsDeliverDownUpAndClickToTheirComponents) {
    // 200x100 units: pixels (220, 455)-(320, 505).
    GameObject* button = box("Button", {200, 100});
    auto* image = button->addComponent<UiImage>();
    auto* buttonComponent = button->addComponent<UiButton>();
    auto* probe = button->addComponent<UiProbe>();
    buttonComponent->onClick.push_back({probe, "Bump"});
    const Vec2 over{270, 480}, elsewhere{100, 100}, edge{318, 503};

    struct Case {
        const char* name;
        std::vector<std::pair<bool, Vec2>> pointer;  // one frame each
        Events events;
        int bumps;
    };
    const Case cases[] = {
        {"press and release over it", {{true, over}, {false, edge}}, {"down", "up", "click"}, 1},
        {"release elsewhere",
         {{true, over}, {true, elsewhere}, {false, elsewhere}},
         {"down", "up"},
         0},
        {"slide off and back",
         {{true, over}, {true, elsewhere}, {false, over}},
         {"down", "up", "click"},
         1},
        {"press elsewhere, release over it", {{true, elsewhere}, {false, over}}, {}, 0},
        {"hover only", {{false, over}, {false, edge}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe->events.clear();
        probe->bumps = 0;
        for (auto [pressed, position] : c.pointer)
            frame(pressed, position);
        EXPECT_EQ(probe->events, c.events);
        EXPECT_EQ(probe->bumps, c.bumps);
    }

    // Down and up within one frame still make a click.
    probe->events.clear();
    input->clearEdges();
    input->applyPointer(true, over);
    input->applyPointer(false, over);
    engine.step(1.0f / 60.0f);
    EXPECT_EQ(probe->events, (Events{"down", "up", "click"}));

    // The target image shows the pressed tint while held over the button, not once slid off.
    frame(true, over);
    std::vector<UiVertex> v = drawn();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0].color, buttonComponent->pressedTint);
    frame(true, elsewhere);
    EXPECT_EQ(drawn()[0].color, image->color);
    frame(false, elsewhere);

    // Not interactable: greyed, its bindings stay silent, its components still hear the pointer.
    buttonComponent->interactable = false;
    probe->events.clear();
    probe->bumps = 0;
    tap(over);
    EXPECT_EQ(probe->events, (Events{"down", "up", "click"}));
    EXPECT_EQ(probe->bumps, 0);
    EXPECT_EQ(drawn()[0].color, buttonComponent->disabledTint);
    buttonComponent->interactable = true;

    // Hidden: neither drawn nor hit.
    button->setActive(false);
    probe->events.clear();
    frame(true, over);
    EXPECT_FALSE(ui->isPointerOverUi());
    EXPECT_TRUE(ui->drawList().batches.empty());
    frame(false, over);
    EXPECT_TRUE(probe->events.empty());
    button->setActive(true);

    // A binding whose operation does not exist reports it.
    buttonComponent->onClick = {{probe, "Missing"}};
    tap(over);
    EXPECT_TRUE(log->contains("button Button: UiProbe has no operation Missing"));
}

// Over the UI means over anything a pointer can hit: a button, but also a label or a picture
// that handles nothing, so a press on them does not count as a press on the scene.
TEST_F(UiTest, PointerOverUiMeansOverAnythingThePointerCanHit) {
    GameObject* picture = box("Picture", {100, 100}, {-300, -600});  // pixels (95, 155)-(145, 205)
    picture->addComponent<UiImage>();
    GameObject* button = box("Button", {200, 100}, {0, 400});  // pixels (220, 655)-(320, 705)
    button->addComponent<UiImage>();
    button->addComponent<UiButton>();
    auto* probe = button->addComponent<UiProbe>();
    GameObject* label = box("Label", {300, 60}, {0, 0}, button);  // wider than the button
    label->addComponent<UiText>()->raycastTarget = true;
    GameObject* caption = box("Caption", {200, 60}, {0, -400});  // pixels (220, 265)-(320, 295)
    caption->addComponent<UiText>();                             // not a raycast target

    struct Case {
        const char* what;
        Vec2 at;
        bool over;
    };
    for (const Case& c : {Case{"empty scene", {500, 900}, false}, Case{"picture", {120, 180}, true},
                          Case{"button", {270, 680}, true}, Case{"label", {200, 680}, true},
                          Case{"caption", {270, 280}, false}}) {
        SCOPED_TRACE(c.what);
        frame(false, c.at);
        EXPECT_EQ(ui->isPointerOverUi(), c.over);
        EXPECT_EQ(Ui::isPointerOverInteractive(engine), c.over);
    }

    // The label pokes out beside the button; a press there reaches the button.
    tap({200, 680});
    EXPECT_EQ(probe->events, (Events{"down", "up", "click"}));

    // A popup panel drawn over the button catches presses: nothing reaches the button, but the
    // pointer is over the UI.
    probe->events.clear();
    GameObject* popup = box("Popup", {800, 800}, {0, 400});
    popup->addComponent<UiImage>();
    tap({270, 680});
    EXPECT_TRUE(probe->events.empty());
    EXPECT_TRUE(ui->isPointerOverUi());
    // Not a raycast target: presses pass through it.
    popup->getComponent<UiImage>()->raycastTarget = false;
    tap({270, 680});
    EXPECT_EQ(probe->events, (Events{"down", "up", "click"}));
}

TEST_F(UiTest, DrawOrderFollowsTheHierarchyAndCanvasOrder) {
    GameObject* back = box("Back", {100, 100});
    back->addComponent<UiImage>()->color = Color(1, 0, 0, 1);
    GameObject* child = box("Child", {50, 50}, {0, 0}, back);
    child->addComponent<UiImage>()->color = Color(0, 1, 0, 1);
    GameObject* front = box("Front", {100, 100});
    front->addComponent<UiImage>()->color = Color(0, 0, 1, 1);
    // A canvas made later but with a lower sort order goes beneath.
    canvas->getComponent<UiCanvas>()->sortOrder = 1;
    // Its sort order stays at the default, below the 1 just given to the first canvas, so it is
    // drawn first although it was created last.
    GameObject* underlay = engine.world().createObject("Underlay");
    underlay->addComponent<UiCanvas>();
    auto* bottom = underlay->addComponent<UiImage>();
    bottom->color = Color(1, 1, 1, 0.5f);

    frame();
    // A run of vertices of one colour becomes one entry. The four images have different colours,
    // so the list is their order from bottom to top.
    std::vector<Color> order;
    for (const UiVertex& v : drawn())
        if (order.empty() || order.back() != v.color) order.push_back(v.color);
    // Depth first: a parent comes before its child, and the child before the parent's next
    // sibling.
    EXPECT_EQ(order, (std::vector<Color>{bottom->color, back->getComponent<UiImage>()->color,
                                         child->getComponent<UiImage>()->color,
                                         front->getComponent<UiImage>()->color}));
    // Plain colours of one clip rectangle share a batch.
    EXPECT_EQ(ui->drawList().batches.size(), 1u);
}

TEST_F(UiTest, OutlineEffectSwitchesOnAndOff) {
    GameObject* tab = box("Tab", {200, 100});
    tab->addComponent<UiImage>();
    auto* outline = tab->addComponent<UiOutline>();
    outline->effectColor = Color(1, 1, 0, 1);
    outline->effectDistance = {6, 6};
    frame();
    std::vector<UiVertex> v = drawn();
    // As for text, eight shifted copies below the original: nine quads of six vertices.
    ASSERT_EQ(v.size(), 9 * 6u);
    EXPECT_EQ(v.front().color, outline->effectColor);
    // 6 units at half scale each way around the 100x50-pixel image.
    EXPECT_TRUE(near(bounds(v).size(), {106, 56}));
    outline->setEnabled(false);
    frame();
    EXPECT_EQ(drawn().size(), 6u);
}

TEST_F(UiTest, ScrollListDragsClampsAndClips) {
    // Viewport 400x400 units: pixels (170, 380)-(370, 580). Content 1000 units tall, anchored at
    // the top, so it can move up by 600 units (300 pixels).
    GameObject* list = box("List", {400, 400});
    auto* scroll = list->addComponent<UiScrollList>();
    // The content is as wide as the list and hangs from its top edge, with the pivot there too, so
    // a change of height grows it downward.
    GameObject* content = element("Content", list, {0, 1}, {1, 1}, {0.5f, 1}, {0, 1000});
    scroll->content = content->getComponent<UiRect>();
    auto* grid = content->addComponent<UiGridLayout>();
    // Ten items in two columns make five rows of 200 units, just the content's 1000. The grid
    // overrides the items' own size of 10x10, as the rectangle of item 2 shows.
    grid->cellSize = {200, 200};
    grid->columns = 2;
    std::vector<UiProbe*> items;
    for (int i = 0; i < 10; ++i) {
        GameObject* item = box("Item" + std::to_string(i), {10, 10}, {0, 0}, content);
        item->addComponent<UiImage>();
        item->addComponent<UiButton>();
        items.push_back(item->addComponent<UiProbe>());
    }
    auto contentTop = [&] { return rectOf(content).max.y; };

    frame();
    EXPECT_FLOAT_EQ(contentTop(), 580);
    // The grid puts item 2 in the second row, left column: pixels (170, 380)-(270, 480).
    const Rect2 item2 = rectOf(&items[2]->gameObject());
    EXPECT_TRUE(near(item2.min, {170, 380}) && near(item2.max, {270, 480}));
    // Item 4 lies below the viewport: clipped away and not hit.
    const Vec2 item4Centre = rectOf(&items[4]->gameObject()).center();
    // Item 4 is in the third row, pixels (170, 280)-(270, 380), right under the viewport. A
    // clipped item still has a screen rectangle, so its centre (220, 330) can be asked for and
    // tapped.
    tap(item4Centre);
    EXPECT_TRUE(items[4]->events.empty());
    for (const UiBatch& b : ui->drawList().batches)
        EXPECT_EQ(b.clip, Vec4(170, 380, 200, 200));

    // A short wiggle on an item is still a click.
    tap({220, 430});
    // A move of 4 pixels on each axis stays below the distance at which a press turns into a drag;
    // the steps of 50 pixels further down exceed it.
    frame(true, {220, 430});
    frame(true, {224, 434});
    frame(false, {224, 434});
    EXPECT_EQ(items[2]->events, (Events{"down", "up", "click", "down", "up", "click"}));

    // Dragging up by 100 pixels from an item moves the content 100 pixels and cancels the click.
    items[2]->events.clear();
    frame(true, {220, 430});
    frame(true, {220, 480});
    frame(true, {220, 530});
    // The content moves by the full 100 pixels, so the distance covered before the drag was
    // recognised is not lost.
    EXPECT_FLOAT_EQ(contentTop(), 680);
    frame(false, {220, 530});
    // The pressed item still gets its release, so it cannot stay stuck in a pressed state; just
    // the click is dropped.
    EXPECT_EQ(items[2]->events, (Events{"down", "up"}));
    // Item 4 has come into view and takes presses now.
    tap(rectOf(&items[4]->gameObject()).center());
    EXPECT_EQ(items[4]->events, (Events{"down", "up", "click"}));

    // Far up stops with the content's bottom at the viewport's bottom, far down at the top.
    frame(true, {300, 400});
    frame(true, {300, 2000});
    frame(false, {300, 2000});
    // The top stops at 580 + 300 = 880: the content is 500 pixels tall, so its bottom edge then
    // meets the viewport's at 380.
    EXPECT_FLOAT_EQ(contentTop(), 880);
    EXPECT_FLOAT_EQ(rectOf(content).min.y, 380);
    frame(true, {300, 560});
    frame(true, {300, -1000});
    frame(false, {300, -1000});
    EXPECT_FLOAT_EQ(contentTop(), 580);

    // Content shorter than the viewport stays at the top.
    content->getComponent<UiRect>()->setSize({400, 300});
    // 300 units in a viewport of 400 would make the scroll range negative; it counts as zero, so a
    // drag of 100 pixels moves nothing.
    frame(true, {300, 400});
    frame(true, {300, 500});
    frame(false, {300, 500});
    EXPECT_FLOAT_EQ(contentTop(), 580);
}

TEST(UiTextMesh, BuildsGlyphsInLocalSpaceOnlyWhenChanged) {
    Engine engine;
    GameObject* gate = engine.world().createObject("Gate");
    // A text in the world rather than on a canvas: no UI system is added and no frame is stepped,
    // so the mesh has to be built when it is asked for.
    auto* label = gate->addComponent<TextMesh>();
    label->text = "×2";
    label->fontSize = 2.0f;
    const std::vector<UiVertex>& v = label->vertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(label->atlas(), Font::defaultFont()->atlas());
    const Rect2 b = bounds(v);
    EXPECT_NEAR(b.center().x, 0.0f, 0.15f);  // centred on the origin
    // The size is in local units, and the glyphs reach less than one full font size in height.
    EXPECT_LT(b.size().y, 2.0f);
    EXPECT_GT(b.size().x, 1.0f);

    const uint64_t version = label->meshVersion();
    // Asking twice without a change gives the same version, so a user of the mesh can keep its
    // copy. The fields are assigned directly, so a change has to be noticed on the next query.
    EXPECT_EQ(label->meshVersion(), version);
    label->text = "÷2";
    EXPECT_NE(label->meshVersion(), version);
    label->outline = true;
    EXPECT_EQ(label->vertices().size(), 9 * 12u);
    label->text.clear();
    EXPECT_TRUE(label->vertices().empty());

    // Left aligned in an area: the text starts at its left edge.
    label->text = "7";
    label->areaSize = {4, 1};
    label->horizontalAlign = TextAlignH::Left;
    label->outline = false;
    // The area is centred on the origin, so a width of 4 puts its left edge at -2. The tolerance
    // leaves room for the blank space before the digit.
    EXPECT_NEAR(bounds(label->vertices()).min.x, -2.0f, 0.2f);
}

TEST_F(UiTest, ContentBuildsAButtonBoundToAnOperation) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "prefabs");
    std::filesystem::create_directories(dir.path() / "pictures");
    Image dot;
    dot.width = dot.height = 2;
    dot.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    std::string error;
    ASSERT_TRUE(writePng(dir.path() / "pictures" / "dot.png", dot, error)) << error;
    std::ofstream(dir.path() / "prefabs" / "menu.json") << R"({
        "name": "Menu",
        "components": [ { "type": "UiCanvas", "referenceResolution": [1080, 1920] } ],
        "children": [
            { "name": "Logic", "components": [ { "type": "UiProbe" } ] },
            { "name": "Next", "components": [
                { "type": "UiRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0],
                  "sizeDelta": [400, 160], "anchoredPosition": [0, 100] },
                { "type": "UiImage", "picture": "pictures/dot.png", "fillMethod": "Horizontal" },
                { "type": "UiButton", "pressedTint": [0.5, 0.5, 0.5],
                  "onClick": [ { "target": "#Logic:UiProbe", "operation": "Bump" } ] } ] },
            { "name": "Title", "components": [
                { "type": "UiRect", "anchorMin": [0, 1], "anchorMax": [1, 1], "sizeDelta": [0, 200] },
                { "type": "UiText", "text": "Level 3 ÷", "fontSize": 72, "outline": true,
                  "horizontalAlign": "Left", "verticalAlign": "Top" } ] } ]
    })";
    std::ofstream(dir.path() / "prefabs" / "bad.json") << R"({
        "components": [ { "type": "UiButton", "onClick": [ { "target": "#", "op": "Bump" } ] } ]
    })";
    std::ofstream(dir.path() / "prefabs" / "lost.json") << R"({
        "components": [ { "type": "UiImage", "picture": "pictures/lost.png" } ]
    })";

    ContentLibrary library(engine.world(), dir.path());
    GameObject* menuTemplate = library.loadTemplate("prefabs/menu.json", error);
    ASSERT_TRUE(menuTemplate) << error;
    GameObject* menu = engine.world().instantiate(*menuTemplate);
    auto* probe = menu->transform().find("Logic")->gameObject().getComponent<UiProbe>();
    // Pixels (170, 50)-(370, 130) on the 540x960 screen.
    tap({270, 90});
    EXPECT_EQ(probe->bumps, 1);  // the copy's binding points at the copy's Logic
    const auto* picture =
        menu->transform().find("Next")->gameObject().getComponent<UiImage>()->picture.get();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba, dot.rgba);
    EXPECT_EQ(drawn(picture).size(), 6u);

    EXPECT_FALSE(library.loadTemplate("prefabs/bad.json", error));
    EXPECT_NE(error.find("/onClick/0/op: unknown key"), std::string::npos) << error;
    EXPECT_FALSE(library.loadTemplate("prefabs/lost.json", error));
    EXPECT_NE(error.find("lost.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine
