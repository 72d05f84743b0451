/*
 * Switches the world from one scene to another by copying a scene template's children in as new
 * roots. load and loadAsync only record a request; processPending carries them out, background
 * loads first and the plain request last, so the plain one decides the final scene. Both routes,
 * like the immediate loadNow, end in activate.
 */
#include "engine/core/scenes.h"

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

void SceneManager::load(const std::string& name) {
    // A second request before processPending replaces the first, so only the last name is loaded.
    pending_ = name;
}

std::shared_ptr<SceneLoad> SceneManager::loadAsync(const std::string& name) {
    auto load = std::make_shared<SceneLoad>(name);
    loads_.push_back(load);
    return load;
}

bool SceneManager::loadNow(const std::string& name, std::string& error) {
    if (!source_ || !source_->hasScene(name)) {
        error = fmt::format("no scene named \"{}\"", name);
        return false;
    }
    GameObject* sceneTemplate = source_->sceneTemplate(name, error);
    if (!sceneTemplate) return false;
    activate(name, *sceneTemplate);
    return true;
}

void SceneManager::activate(const std::string& name, GameObject& sceneTemplate) {
    world_.destroySceneObjects();
    // Set after the old objects' destroy callbacks and before the new objects come alive, so each
    // side reads its own scene's name.
    active_ = name;
    // The template's children become the scene's roots, copied together so that references
    // between them follow the copies.
    world_.instantiateChildrenAsRoots(sceneTemplate);
}

void SceneManager::processPending() {
    for (auto it = loads_.begin(); it != loads_.end();) {
        SceneLoad& load = **it;
        if (!load.prepared_ && !load.failed_) {
            std::string error;
            if (source_ && source_->hasScene(load.name_))
                load.prepared_ = source_->sceneTemplate(load.name_, error);
            else
                error = fmt::format("no scene named \"{}\"", load.name_);
            if (!load.prepared_) {
                Log::error(fmt::format("scene \"{}\" not loaded: {}", load.name_, error));
                load.failed_ = true;
                // A failed load also counts as done, so code polling isDone does not wait forever;
                // failed() tells the two outcomes apart.
                load.done_ = true;
                it = loads_.erase(it);
                continue;
            }
            load.progress_ = 0.9f;
        }
        if (load.allowSceneActivation) {
            // A held load activates on a later frame than the one that prepared it at the
            // earliest, as a real background load would.
            activate(load.name_, *load.prepared_);
            load.progress_ = 1.0f;
            load.done_ = true;
            it = loads_.erase(it);
            continue;
        }
        ++it;
    }
    if (pending_) {
        const std::string name = std::move(*pending_);
        // Cleared before loading, so a load requested by a callback during the switch stays queued
        // for the next call.
        pending_.reset();
        std::string error;
        if (!loadNow(name, error))
            Log::error(fmt::format("scene \"{}\" not loaded: {}", name, error));
    }
}

}  // namespace engine
