// Draws the shop's item pictures with the game's own renderer and writes them as RGBA PNG files:
// each bomb skin's model on a transparent background, and each theme's first level seen from
// above its road's start under the theme's sky.
//
//   make_thumbnails [CONTENT_DIR]   (default: the source tree's content/)
//
// The catalogue is the level scene's DataManager; a skin's picture goes where its BombSkin's
// "thumbnail" names, a theme's where its Theme's does. Needs a GL context: run it with
// SDL_VIDEODRIVER=offscreen (set when unset) or under a display.

#include "engine/app/app.h"
#include "engine/app/window.h"
#include "engine/cameras/camera.h"
#include "engine/content/json_file.h"
#include "engine/core/log.h"
#include "engine/image/image_io.h"
#include "engine/render/environment.h"
#include "engine/render/renderer.h"
#include "game/data_manager.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPictureSize = 256;
// Drawn at twice the size and averaged down, for smooth edges.
constexpr int kDrawSize = 2 * kPictureSize;

struct Picture {
    std::string file;                     // content path of the PNG
    engine::GameObject* model = nullptr;  // template to draw
    bool isBombSkin = false;
};

// Content paths of the "thumbnail" pictures named in the object files under `directory` that do
// not exist yet: they are written blank first, so that the catalogue loads on a fresh tree.
std::vector<std::string> missingThumbnails(const fs::path& contentDir,
                                           const std::string& directory) {
    std::vector<std::string> missing;
    for (const auto& entry : fs::directory_iterator(contentDir / directory)) {
        if (entry.path().extension() != ".json") continue;
        std::string error;
        nlohmann::json json;
        if (!engine::readJsonFile(entry.path(), json, error) || !json.contains("components"))
            continue;
        for (const nlohmann::json& component : json["components"]) {
            if (!component.contains("thumbnail") || !component["thumbnail"].is_string()) continue;
            const std::string path = component["thumbnail"];
            if (!fs::exists(contentDir / path)) missing.push_back(path);
        }
    }
    return missing;
}

// The last frame drawn, read back through a temporary PNG.
std::shared_ptr<engine::Image> drawFrame(engine::Engine& engine, engine::Renderer& renderer,
                                         const fs::path& scratch, std::string& error) {
    engine.step(engine::kFixedFrameSeconds);
    if (!renderer.writeScreenshot(scratch, error)) return nullptr;
    return engine::loadImage(scratch, error);
}

// Halves the picture by averaging 2x2 blocks; colours are weighted by their coverage.
engine::Image halved(const engine::Image& image) {
    engine::Image out;
    out.width = image.width / 2;
    out.height = image.height / 2;
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint8_t* p =
                        &image
                             .rgba[(size_t(2 * y + dy) * size_t(image.width) + size_t(2 * x + dx)) *
                                   4];
                    const float alpha = p[3] / 255.0f;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c] * alpha;
                    sum[3] += alpha;
                }
            uint8_t* q = &out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                q[c] = uint8_t(sum[3] > 0 ? std::lround(sum[c] / sum[3]) : 0);
            q[3] = uint8_t(std::lround(sum[3] / 4.0f * 255.0f));
        }
    return out;
}

// A model seen against black and against white: where the two differ the background shows
// through, which gives each pixel's coverage and its colour without the background.
engine::Image keyedOut(const engine::Image& onBlack, const engine::Image& onWhite) {
    engine::Image out = onBlack;
    for (size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
        int seen = 0;
        for (int c = 0; c < 3; ++c)
            seen = std::max(seen, int(onWhite.rgba[i + c]) - int(onBlack.rgba[i + c]));
        const float alpha = 1.0f - std::clamp(seen / 255.0f, 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c)
            out.rgba[i + c] =
                uint8_t(alpha > 0.0f ? std::min(255.0f, onBlack.rgba[i + c] / alpha) : 0.0f);
        out.rgba[i + 3] = uint8_t(std::lround(alpha * 255.0f));
    }
    return out;
}

void setBackground(engine::Environment& environment, float shade) {
    const engine::Color plain{shade, shade, shade, 1.0f};
    environment.skyTopColor = environment.skyHorizonColor = environment.skyBottomColor = plain;
}

// A bomb skin's look, turned a little so its pattern and cap show, in a studio light.
bool drawBombSkin(engine::Engine& engine, engine::Renderer& renderer, const Picture& picture,
                  const fs::path& scratch, engine::Image& out, std::string& error) {
    engine::World& world = engine.world();
    engine::GameObject* stage = world.createObject("Stage");
    auto* environment = stage->addComponent<engine::Environment>();
    environment->shadows = false;
    environment->fog = false;
    environment->lightRotation = engine::eulerToQuat({40.0f, -35.0f, 0.0f});
    environment->ambientColor = {0.5f, 0.52f, 0.58f, 1.0f};
    engine::GameObject* camera = world.createObject("Camera", &stage->transform());
    camera->setTag("MainCamera");
    camera->addComponent<engine::Camera>()->fieldOfView = 30.0f;
    camera->transform().setPosition({0.0f, 0.75f, -2.6f});
    camera->transform().lookAt({0.0f, 0.04f, 0.0f});
    engine::GameObject* model = world.instantiate(*picture.model, &stage->transform());
    model->transform().setLocalEulerAngles({-12.0f, 30.0f, 8.0f});

    setBackground(*environment, 0.0f);
    auto onBlack = drawFrame(engine, renderer, scratch, error);
    setBackground(*environment, 1.0f);
    auto onWhite = onBlack ? drawFrame(engine, renderer, scratch, error) : nullptr;
    world.destroy(*stage);
    engine.step(engine::kFixedFrameSeconds);
    if (!onWhite) return false;
    out = halved(keyedOut(*onBlack, *onWhite));
    return true;
}

// A theme's first level under its own sky, from above the road's start looking along it.
bool drawTheme(engine::Engine& engine, engine::Renderer& renderer, const Picture& picture,
               const fs::path& scratch, engine::Image& out, std::string& error) {
    engine::World& world = engine.world();
    engine::GameObject* stage = world.createObject("Stage");
    engine::GameObject* camera = world.createObject("Camera", &stage->transform());
    camera->setTag("MainCamera");
    auto* lens = camera->addComponent<engine::Camera>();
    lens->fieldOfView = 55.0f;
    lens->farClip = 400.0f;
    camera->transform().setPosition({-4.0f, 13.0f, -10.0f});
    camera->transform().lookAt({2.0f, 0.0f, 26.0f});
    world.instantiate(*picture.model, &stage->transform());

    // A few frames let the level's objects settle where they start.
    for (int i = 0; i < 3; ++i)
        engine.step(engine::kFixedFrameSeconds);
    auto frame = drawFrame(engine, renderer, scratch, error);
    world.destroy(*stage);
    engine.step(engine::kFixedFrameSeconds);
    if (!frame) return false;
    out = halved(*frame);
    return true;
}

int run(const fs::path& contentDir) {
    for (const char* directory : {"prefabs/skins", "prefabs/themes"})
        for (const std::string& path : missingThumbnails(contentDir, directory)) {
            engine::Image blank;
            blank.width = blank.height = 1;
            blank.rgba = {0, 0, 0, 0};
            std::string error;
            fs::create_directories((contentDir / path).parent_path());
            if (!engine::writePng(contentDir / path, blank, error)) {
                fmt::print(stderr, "make_thumbnails: {}\n", error);
                return 1;
            }
        }

    char scratchPattern[] = "/tmp/make_thumbnails-XXXXXX";
    const char* scratchDir = mkdtemp(scratchPattern);
    if (!scratchDir) {
        fmt::print(stderr, "make_thumbnails: cannot make a scratch directory\n");
        return 1;
    }
    const fs::path scratch = fs::path(scratchDir) / "frame.png";

    int status = 0;
    {
        engine::AppOptions appOptions;
        appOptions.contentDir = contentDir;
        appOptions.dataDir = scratchDir;
        appOptions.consoleLog = false;
        std::string error;
        auto app = engine::AppSetup::create(appOptions, error);
        engine::PresentationOptions options;
        options.window.width = options.window.height = kDrawSize;
        options.window.vsync = false;
        std::unique_ptr<engine::Presentation> presentation;
        if (app) presentation = engine::Presentation::start(app->engine(), options, error);
        if (!presentation || !engine::installGameSystems(app->engine(), true, error)) {
            fmt::print(stderr, "make_thumbnails: {}\n", error);
            fs::remove_all(scratchDir);
            return 1;
        }

        engine::GameObject* levelScene = app->content().sceneTemplate("MyLevel", error);
        const DataManager* data =
            levelScene ? levelScene->getComponentInChildren<DataManager>(true) : nullptr;
        if (!data) {
            fmt::print(stderr, "make_thumbnails: no catalogue: {}\n",
                       levelScene ? "the level scene has no DataManager" : error);
            fs::remove_all(scratchDir);
            return 1;
        }
        std::vector<Picture> pictures;
        for (const engine::Ref<BombSkin>& skin : data->BombSkinList)
            if (skin)
                pictures.push_back({fmt::format("textures/shop/skin_{}.png", skin->bombSkinId),
                                    &skin->gameObject(), true});
        for (const engine::Ref<Theme>& theme : data->ThemeList) {
            if (!theme) continue;
            const auto first = std::find_if(data->LevelList.begin(), data->LevelList.end(),
                                            [&](const engine::Ref<Level>& level) {
                                                return level && level->ThemeId == theme->ThemeId &&
                                                       level->LevelId == 1;
                                            });
            if (first == data->LevelList.end()) {
                fmt::print(stderr, "make_thumbnails: theme {} has no level 1 to draw\n",
                           theme->ThemeId);
                status = 1;
                continue;
            }
            pictures.push_back({fmt::format("textures/shop/theme_{}.png", theme->ThemeId),
                                &(*first)->gameObject(), false});
        }
        fs::create_directories(contentDir / "textures/shop");
        for (const Picture& picture : pictures) {
            engine::Image image;
            const bool drawn = picture.isBombSkin
                                   ? drawBombSkin(app->engine(), presentation->renderer(), picture,
                                                  scratch, image, error)
                                   : drawTheme(app->engine(), presentation->renderer(), picture,
                                               scratch, image, error);
            if (!drawn || !engine::writePng(contentDir / picture.file, image, error)) {
                fmt::print(stderr, "make_thumbnails: {}: {}\n", picture.file, error);
                status = 1;
                continue;
            }
            fmt::print("{}\n", (contentDir / picture.file).string());
        }
    }
    fs::remove_all(scratchDir);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [CONTENT_DIR]\n", argv[0]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return run(argc == 2 ? argv[1] : BLASTLINE_DEFAULT_CONTENT);
}
