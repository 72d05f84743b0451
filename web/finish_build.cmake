# Run after linking (cmake -P): puts the page, its manifest and icons beside blastline.js and
# writes the service worker with this build's digest, so an installed game updates as a whole.
# Needs SOURCE (the repository root) and OUT (the build folder).
file(COPY ${SOURCE}/web/index.html ${SOURCE}/web/manifest.webmanifest DESTINATION ${OUT})
set(digest "")
foreach(name index.html blastline.js blastline.wasm blastline.data)
  file(SHA256 ${OUT}/${name} part)
  string(APPEND digest ${part})
endforeach()
string(SHA256 digest "${digest}")
string(SUBSTRING ${digest} 0 16 BLASTLINE_WEB_BUILD)
configure_file(${SOURCE}/web/service-worker.js ${OUT}/service-worker.js @ONLY)
