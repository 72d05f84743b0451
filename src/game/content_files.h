#pragma once

#include "engine/content/content.h"
#include "engine/core/component.h"

#include <initializer_list>
#include <string>
#include <vector>

// What the content checks of --validate-content share: the loaded object files of some content
// folders, the components in them, and how a problem names its place.

struct LoadedFile {
    std::string path;
    engine::GameObject* root;
};

// The object files under `directories` that loaded; the loader reports the others itself.
std::vector<LoadedFile> loadedFiles(engine::ContentLibrary& content,
                                    std::initializer_list<const char*> directories);

template <typename T>
std::vector<T*> componentsIn(const LoadedFile& file) {
    return file.root->getComponentsInChildren<T>(true);
}

// "Root/Child/Grandchild" from the file's root to `object`.
std::string objectPath(const engine::GameObject& object);

// "file: Root/Child:Type", the place of `component` in `file` for a problem line.
std::string where(const LoadedFile& file, const engine::Component& component);
