# Node-API addons: kestro_node_addon(<target>) makes a MODULE library load as
# "<target>.node" with Node-API 9, using the headers of the Node installation
# that `node` on PATH belongs to (no download). The host provides the napi_*
# symbols at load time.
include_guard(GLOBAL)

find_program(KESTRO_NODE_EXECUTABLE node REQUIRED)
if(NOT KESTRO_NODE_INCLUDE_DIR)
  execute_process(
    COMMAND "${KESTRO_NODE_EXECUTABLE}" -p
            "require('path').resolve(process.execPath, '..', '..', 'include', 'node')"
    OUTPUT_VARIABLE node_include OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE node_result)
  if(NOT node_result EQUAL 0 OR NOT EXISTS "${node_include}/node_api.h")
    message(FATAL_ERROR "Node-API headers not found (looked in '${node_include}'); install Node.js with its headers")
  endif()
  set(KESTRO_NODE_INCLUDE_DIR "${node_include}" CACHE PATH "Node-API headers of the Node installation")
endif()

# Only the two entry points the host looks up leave the addon.
set(KESTRO_NODE_ADDON_EXPORTS "${CMAKE_BINARY_DIR}/NodeAddonExports.map" CACHE INTERNAL "Export list of the Node addons")
# Written only when its text changes: a newer file would relink the addons on
# every configure, under any test that is loading them.
file(CONFIGURE OUTPUT "${KESTRO_NODE_ADDON_EXPORTS}" CONTENT
     "{\n  global:\n    napi_register_module_v1;\n    node_api_module_get_api_version_v1;\n  local:\n    *;\n};\n")

function(kestro_node_addon target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".node"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} SYSTEM PRIVATE "${KESTRO_NODE_INCLUDE_DIR}")
  target_compile_definitions(${target} PRIVATE NAPI_VERSION=9)
  # Apple's linker has no version scripts: packaging/Packaging.cmake gives it an exported-symbols list.
  if(NOT APPLE)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${KESTRO_NODE_ADDON_EXPORTS}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${KESTRO_NODE_ADDON_EXPORTS}")
  endif()
endfunction()
