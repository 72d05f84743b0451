#pragma once

#include "engine/core/routine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class World;

// Where scenes come from: the template whose root's children become the scene's roots.
class SceneSource {
  public:
    virtual ~SceneSource() = default;
    virtual bool hasScene(const std::string& name) const = 0;
    // The scene's template, or null with `error` set (file, JSON path and reason).
    virtual GameObject* sceneTemplate(const std::string& name, std::string& error) = 0;
};

// A background scene load. Progress runs 0 to 0.9 while activation is held; once activation is
// allowed the scene switches at the end of a frame and the load is done.
class SceneLoad : public AsyncOperation {
  public:
    explicit SceneLoad(std::string name) : name_(std::move(name)) {}
    bool isDone() const override { return done_; }
    float progress() const override { return progress_; }
    bool allowSceneActivation = false;
    const std::string& sceneName() const { return name_; }
    bool failed() const { return failed_; }

  private:
    friend class SceneManager;
    std::string name_;
    GameObject* prepared_ = nullptr;
    float progress_ = 0.0f;
    bool done_ = false;
    bool failed_ = false;
};

// Scene switching by name. Every switch happens at the end of a frame: objects not marked to
// survive are destroyed and the new scene's objects are copied in.
class SceneManager {
  public:
    explicit SceneManager(World& world) : world_(world) {}

    void setSource(SceneSource* source) { source_ = source; }
    SceneSource* source() const { return source_; }

    // Switch at the end of this frame. An unknown or broken scene logs an error and the current
    // scene stays.
    void load(const std::string& name);
    std::shared_ptr<SceneLoad> loadAsync(const std::string& name);
    // Switch right now (start-up); false with `error` when the scene cannot be built.
    bool loadNow(const std::string& name, std::string& error);

    const std::string& activeSceneName() const { return active_; }
    // Called by the engine at the end of each frame.
    void processPending();

  private:
    void activate(const std::string& name, GameObject& sceneTemplate);

    World& world_;
    SceneSource* source_ = nullptr;
    std::string active_;
    std::optional<std::string> pending_;
    std::vector<std::shared_ptr<SceneLoad>> loads_;
};

}  // namespace engine
