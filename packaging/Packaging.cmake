# The extension's bundle files: its Info.plist and the two entitlements files,
# rendered from the templates beside this file with the identities of
# extension/KestroStreamContract.h and the build settings. Both builds render
# them (build/packaging/), so the stand-in's simulated install reads the very
# Info.plist a Mac build puts into the bundle. On APPLE the extension becomes
# <extension id>.systemextension and the addon a Node-API module.
include_guard(GLOBAL)

# The identities, read from the contract header so there is one source.
file(READ "${CMAKE_SOURCE_DIR}/extension/KestroStreamContract.h" kestro_contract)
string(REGEX MATCH "#define KESTRO_CAMERA_IDENTIFIER \"([^\"]+)\"" _ "${kestro_contract}")
set(KESTRO_CAMERA_IDENTIFIER "${CMAKE_MATCH_1}")
string(REGEX MATCH "cameraName = \"([^\"]+)\"" _ "${kestro_contract}")
set(KESTRO_CAMERA_NAME "${CMAKE_MATCH_1}")
if(NOT KESTRO_CAMERA_IDENTIFIER OR NOT KESTRO_CAMERA_NAME)
  message(FATAL_ERROR "extension/KestroStreamContract.h: camera identifier or name not found")
endif()
set(KESTRO_EXTENSION_BUNDLE_ID "${KESTRO_CAMERA_IDENTIFIER}-extension")
set(KESTRO_EXTENSION_EXECUTABLE KestroLiveCameraExtension)
# The system refuses an extension whose Mach service is not under an
# application group it belongs to: the group is the team prefix and the
# camera identifier, the service a child of it.
set(KESTRO_APP_GROUP "${KESTRO_TEAM_ID}.${KESTRO_CAMERA_IDENTIFIER}")
set(KESTRO_MACH_SERVICE_NAME "${KESTRO_APP_GROUP}.service")
set(KESTRO_USAGE_DESCRIPTION
    "${KESTRO_CAMERA_NAME} shows the video that Kestro Live produces as a camera in other applications.")
# One version for the npm package and the bundle; the bridge compares
# CFBundleVersion numerically to decide on a replacement.
file(READ "${CMAKE_SOURCE_DIR}/package.json" kestro_package)
string(JSON KESTRO_VERSION GET "${kestro_package}" version)

set(KESTRO_PACKAGING_DIR "${CMAKE_BINARY_DIR}/packaging")
configure_file("${CMAKE_CURRENT_LIST_DIR}/Info.plist.in" "${KESTRO_PACKAGING_DIR}/Info.plist" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/Extension.entitlements.in"
               "${KESTRO_PACKAGING_DIR}/KestroLiveCameraExtension.entitlements" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/Application.entitlements.in"
               "${KESTRO_PACKAGING_DIR}/KestroLive.entitlements" @ONLY)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND NOT APPLE)
  add_test(NAME bundle_files_check
           COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/scripts/check-bundle.py" "${KESTRO_PACKAGING_DIR}"
                   --team "${KESTRO_TEAM_ID}" --app-id "${KESTRO_APP_BUNDLE_ID}")
  add_test(NAME bundle_files_check_tests
           COMMAND Python3::Interpreter -m unittest discover -s "${CMAKE_SOURCE_DIR}/tests/packaging" -p "*_test.py")
endif()

# The Node-API symbols the macOS link leaves undefined, one per line; held
# here to what the built addon calls.
set(KESTRO_NODE_API_IMPORTS "${CMAKE_CURRENT_LIST_DIR}/node-api-imports.txt")
if(NOT APPLE AND CMAKE_NM)
  add_test(NAME addon_node_api_imports
           COMMAND "${CMAKE_COMMAND}" "-DADDON=$<TARGET_FILE:KestroCameraBridge>" "-DLIST=${KESTRO_NODE_API_IMPORTS}"
                   "-DNM=${CMAKE_NM}" -P "${CMAKE_CURRENT_LIST_DIR}/CheckNodeApiImports.cmake")
endif()

# The APPLE branch, in two steps: kestro_extension_bundle from the directory
# that makes the extension (a post-build step belongs to its target's
# directory), kestro_macos_targets once every target exists.

# The extension as <extension id>.systemextension, laid out after each link:
# Contents/MacOS/KestroLiveCameraExtension and the rendered Contents/Info.plist.
set(KESTRO_EXTENSION_BUNDLE "${CMAKE_BINARY_DIR}/${KESTRO_EXTENSION_BUNDLE_ID}.systemextension")
function(kestro_extension_bundle target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${KESTRO_EXTENSION_BUNDLE}/Contents/MacOS"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:${target}>"
            "${KESTRO_EXTENSION_BUNDLE}/Contents/MacOS/${KESTRO_EXTENSION_EXECUTABLE}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${KESTRO_PACKAGING_DIR}/Info.plist" "${KESTRO_EXTENSION_BUNDLE}/Contents/Info.plist"
    VERBATIM)
endfunction()

set(KESTRO_SIGN_IDENTITY "" CACHE STRING "codesign identity, e.g. 'Developer ID Application: Name (TEAMID)'; empty: no signing")

function(kestro_macos_targets)
  # Product sources are Objective-C++ with ARC on macOS, so the lambdas handed
  # to dispatch become blocks and platform objects are retained and released
  # for them.
  foreach(target KestroExtensionCore KestroLiveCameraExtension KestroBridgeLogic KestroActivationLogic
                 KestroActivationPlatform KestroCameraBridge)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-x;objective-c++;-fobjc-arc;-fblocks>")
    endif()
  endforeach()

  # The addon: Node-API 9 (kestro_node_addon), exported symbols by list, as
  # Apple's linker has no version scripts. Only Node's own symbols, by name,
  # are left to be found when Node loads it: any other missing symbol fails
  # the link. (clang's __isPlatformVersionAtLeast, which @available calls,
  # comes from the toolchain's runtime library.)
  set(exports "${CMAKE_SOURCE_DIR}/packaging/exported-symbols.txt")
  target_link_options(KestroCameraBridge PRIVATE "LINKER:-exported_symbols_list,${exports}")
  file(STRINGS "${KESTRO_NODE_API_IMPORTS}" node_api_imports REGEX "^[^#]")
  foreach(symbol IN LISTS node_api_imports)
    target_link_options(KestroCameraBridge PRIVATE "LINKER:-U,_${symbol}")
  endforeach()
  set_property(TARGET KestroCameraBridge APPEND PROPERTY LINK_DEPENDS "${exports}" "${KESTRO_NODE_API_IMPORTS}")
  # Reconfigure when the list changes: the options are read from it.
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTRO_NODE_API_IMPORTS}")

  # The extension exports the image header and the Objective-C classes whose
  # objects it hands the framework as sources, nothing of its C++.
  set(extension_exports "${CMAKE_SOURCE_DIR}/packaging/extension-exported-symbols.txt")
  target_link_options(KestroLiveCameraExtension PRIVATE "LINKER:-exported_symbols_list,${extension_exports}")
  set_property(TARGET KestroLiveCameraExtension APPEND PROPERTY LINK_DEPENDS "${extension_exports}")

  # Signing, when an identity is given: inside out (addon, extension bundle),
  # hardened runtime and a secure time stamp. Notarization is a separate step
  # on the signed application (docs/macos.md).
  if(KESTRO_SIGN_IDENTITY)
    add_custom_target(kestro-sign ALL
      COMMAND "${CMAKE_SOURCE_DIR}/packaging/sign.sh" "${KESTRO_SIGN_IDENTITY}" "${KESTRO_EXTENSION_BUNDLE}"
              "${KESTRO_PACKAGING_DIR}/KestroLiveCameraExtension.entitlements" "$<TARGET_FILE:KestroCameraBridge>"
      DEPENDS KestroLiveCameraExtension KestroCameraBridge
      VERBATIM)
  endif()
endfunction()
