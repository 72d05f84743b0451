#pragma once

namespace engine {

// Called after a commit to the data directory: makes the committed files survive where the
// platform's file system is not durable by itself. In the browser the data directory lives in
// memory, mirrored into IndexedDB by the page (Module.syncDataFiles); on the desktop SQLite has
// already synced the file and this does nothing.
void syncDataFiles();

}  // namespace engine
