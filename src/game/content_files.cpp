/*
 * Loads the object files for the content checks and builds the text that names a component's
 * place, where taking its middle part from objectPath.
 */
#include "game/content_files.h"

#include <fmt/format.h>

std::vector<LoadedFile> loadedFiles(engine::ContentLibrary& content,
                                    std::initializer_list<const char*> directories) {
    std::vector<LoadedFile> files;
    for (const char* directory : directories)
        for (const std::string& path : content.listFiles(directory)) {
            // Needed by the call but not read afterwards; a null root alone decides that a file is
            // left out.
            std::vector<std::string> ignored;
            if (engine::GameObject* root = content.loadTemplate(path, ignored))
                files.push_back({path, root});
        }
    return files;
}

std::string objectPath(const engine::GameObject& object) {
    // Grows from the object upwards: Grandchild, then Child/Grandchild, then
    // Root/Child/Grandchild.
    std::string path = object.name();
    for (const engine::Transform* t = object.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

std::string where(const LoadedFile& file, const engine::Component& component) {
    return fmt::format("{}: {}:{}", file.path, objectPath(component.gameObject()),
                       component.typeName());
}
