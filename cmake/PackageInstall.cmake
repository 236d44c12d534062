# What the npm package keeps of its build (`cmake --install`, run by
# lib/nativeBuild.js): the binaries side by side in one folder, which
# node-gyp-build reads, and the rendered bundle files the simulated install
# and the signing read. The build tree itself is not kept.
include_guard(GLOBAL)

if(APPLE)
  install(TARGETS KestroCameraBridge LIBRARY DESTINATION .)
  install(DIRECTORY "${KESTRO_EXTENSION_BUNDLE}" DESTINATION . USE_SOURCE_PERMISSIONS)
else()
  set(kestro_installed KestroCameraBridge KestroPlatform kestro-standin-keeper kestro-standin-runtime-folder
                       KestroLiveCameraExtension)
  if(TARGET kestro-viewer)
    list(APPEND kestro_installed kestro-viewer)
  endif()
  # In the one folder each finds the stand-in library beside itself.
  set_target_properties(${kestro_installed} PROPERTIES INSTALL_RPATH "${KESTRO_ORIGIN}")
  install(TARGETS ${kestro_installed} LIBRARY DESTINATION . RUNTIME DESTINATION .)
endif()
install(DIRECTORY "${KESTRO_PACKAGING_DIR}/" DESTINATION packaging)
install(FILES "${CMAKE_BINARY_DIR}/application-identity.json" DESTINATION .)
